#pragma once
// Looks over the bytes of a property list before the parser gets them. The parser underneath
// recurses once per nesting level, unfolds shared references of a binary list into copies, and
// stops the process on a string or key that holds a NUL character; so anything deeper than the
// depth limit, anything that unfolds to more values than the value limit, reference loops and
// NUL characters in strings and keys are refused here, in one pass over the bytes.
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

// Nothing when the bytes may go to the parser; otherwise why not. [any thread]
std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes, const StructureLimits& limits);

} // namespace platform::propertylist
