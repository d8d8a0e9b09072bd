#include "src/tools/Itoa.h"

#include <cstdio>

namespace Qvt {

char* itoa(int value, char* buffer, int /*base*/)
{
    static char shared[128];
    static char failed[] = " ";
    char* target = buffer != nullptr ? buffer : shared;
    if (std::snprintf(target, 128, "%d", value) < 0)
        return failed;
    return target;
}

} // namespace Qvt
