/*
 * Formats an integer as decimal text, into the caller's buffer or a shared static one.
 */
#include "src/tools/Itoa.h"

#include <cstdio>

namespace Qvt {

char* itoa(int value, char* buffer, int /*base*/)
{
    constexpr int kBufferSize = 128;
    static char shared[kBufferSize];
    static char failed[] = " ";
    char* out = buffer != nullptr ? buffer : shared;
    // Truncation past 128 bytes is not reported as failure.
    if (std::snprintf(out, kBufferSize, "%d", value) < 0)
        return failed;
    return out;
}

} // namespace Qvt
