#pragma once
// Storage rules of the base library: every text lives in a zeroed block a little larger than the
// text, so it is always followed by at least one zero byte and can be handed to C functions as it is.

#include <cstddef>
#include <cstdint>

namespace Qvt {

// The block size for a text of `n` bytes: 0 for n < 1, otherwise n + 1 rounded up to a multiple of
// 4. Sizes too large for such a block give 0, so they fail the way a refused allocation does.
// [any thread]
std::int32_t Padding(std::int32_t n);

// A zeroed block of count × size bytes, or null when either is 0 or the block cannot be had.
// Release it with std::free. [any thread]
void* CAlloc(std::size_t count, std::size_t size);

// 0 for a null pointer, otherwise the number of bytes before the first zero byte (at most the
// largest int32). [any thread]
std::int32_t StrLen(const char* text);

} // namespace Qvt
