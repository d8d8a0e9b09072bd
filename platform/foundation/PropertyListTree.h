#pragma once
// Turns the tree the parser underneath (libplist) builds into a PropertyList. The walk keeps its
// own stack and holds the depth limit itself, so no tree, however the bytes before it were
// checked, makes it recurse; a tree it refuses is freed one node at a time for the same reason
// (the parser's own free recurses once per level). Integers and dates are taken only where the
// value is the one the file holds: the parser keeps 64 bits of an integer and gives dates through
// a call that cuts them to 32-bit seconds.
//
// Threads: any thread; no shared state.

#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::propertylist {

enum class Encoding { xml, binary };

// The value of the tree at `root`, which this takes over and frees; nullopt with `problem` saying
// why when the tree holds containers nested more than `maxDepth` deep, an XML integer outside 64
// bits or a date outside what the format holds, or (`problem` empty) a node that is no
// property-list value.
// A binary integer's upper half, which the parser drops, is the structure check's to read.
// For a tree the parser built from what the structure check gave it to read in place of an XML
// list, `dictionaries` are the check's XmlForParser::dictionaries: the arrays that were dict
// elements become dictionaries here, of their keys and values in turn (a key that comes again
// replaces the value before in its place, a last key without a value is dropped, as the parser
// does with a dict element). Linear in the size of the tree.
// [any thread]
std::optional<PropertyList> takeValueOfTree(plist_t root, Encoding encoding, int maxDepth, std::string& problem,
                                            const std::vector<bool>* dictionaries = nullptr);

// Frees a tree of any depth without recursing. [any thread]
void freeTree(plist_t root);

} // namespace platform::propertylist
