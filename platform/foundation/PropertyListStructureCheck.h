#pragma once
// Looks over the bytes of a property list before the parser gets them. The parser underneath
// recurses once per nesting level (reading binary lists, and freeing what it built), unfolds
// shared references of a binary list into copies, and stops the process on a string or key that
// holds a NUL character; so anything deeper than the depth limit, anything that unfolds to more
// values than the value limit or to more bytes of strings and data than the text limit (a string
// a megabyte long, referred to a thousand times, is a gigabyte of copies), reference loops and NUL
// characters in strings and keys are refused here, in one pass over the bytes. The XML form is
// read as that parser reads it (quotes, the ends of instructions and declarations), or refused
// where it would not read it at all, so the nesting counted here is the nesting it builds; it
// shares nothing, so its texts are never longer than the bytes that hold them. Integers the
// parser would wrap or cut to 64 bits, date texts it would read as another date, and a second
// value after the first (which the parser drops, or after an empty array or dict reads into it)
// are refused too, and so is a NUL byte anywhere in an XML list, which the parser reads past
// outside strings and keys.
//
// Threads: any thread; no shared state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::propertylist {

struct StructureLimits {
    int maxDepth;
    std::size_t maxValues;
    // The bytes of all strings (in UTF-8) and data, each counted once per reference to it.
    std::size_t maxTextBytes;
};

// What the parser is given to read in place of an XML list: the same document with every dict
// element written as an array (its keys then strings, each before its value) and every piece of a
// string's or key's text that holds references written as a character data section of the text
// they stand for, so that the parser builds no dictionary and resolves no reference itself. It
// hashes the keys of a dictionary into a few thousand buckets and moves the rest of a text once per
// reference: lists made to that end took time that grows with the square of their size (minutes
// for a few megabytes).
struct XmlForParser {
    std::string text;
    // For each array and dict element, in the order they open (the order of the containers in the
    // parser's tree): whether it was a dict.
    std::vector<bool> dictionaries;
};

// Nothing when the bytes may go to the parser; otherwise why not (empty for markup the parser
// refuses too, which needs no reason of its own). For an XML list that may go to the parser,
// `forParser` (when given) is filled with what it is to read instead. [any thread]
std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes, const StructureLimits& limits,
                                            XmlForParser* forParser = nullptr);

} // namespace platform::propertylist
