/*
 * Helpers for sizing, allocating and measuring zero-terminated texts with 32-bit lengths.
 */
#include "src/tools/Storage.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Qvt {

std::int32_t Padding(std::int32_t n)
{
    if (n < 1)
        return 0;
    // Example: n = 5 gives (5 + 1 + 3) / 4 * 4 = 8; the 64-bit sum cannot overflow near the int32
    // maximum.
    const std::int64_t padded = (std::int64_t(n) + 1 + 3) / 4 * 4;
    if (padded > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(padded);
}

void* CAlloc(std::size_t count, std::size_t size)
{
    if (count == 0 || size == 0)
        return nullptr;
    return std::calloc(count, size);
}

std::int32_t StrLen(const char* text)
{
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    // Lengths beyond the int32 range are clamped rather than wrapping negative.
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(length < largest ? length : largest);
}

} // namespace Qvt
