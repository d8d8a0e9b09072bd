#pragma once
// Looks over the bytes of a property list before the parser gets them. The parser underneath
// recurses once per nesting level (reading binary lists, and freeing what it built), unfolds
// shared references of a binary list into copies, and stops the process on a string or key that
// holds a NUL character; so anything deeper than the depth limit, anything that unfolds to more
// values than the value limit, reference loops and NUL characters in strings and keys are refused
// here, in one pass over the bytes. The XML form is read as that parser reads it (quotes, the ends
// of instructions and declarations), or refused where it would not read it at all, so the nesting
// counted here is the nesting it builds. Integers the parser would wrap or cut to 64 bits, date
// texts it would read as another date, and a second value after the first (which it drops), are
// refused too.
//
// Threads: any thread; no shared state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::propertylist {

struct StructureLimits {
    int maxDepth;
    std::size_t maxValues;
};

// Nothing when the bytes may go to the parser; otherwise why not (empty for markup the parser
// refuses too, which needs no reason of its own). [any thread]
std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes, const StructureLimits& limits);

} // namespace platform::propertylist
