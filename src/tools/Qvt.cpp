/*
 * Function-local statics build each shared string once, on first call.
 */
#include "src/tools/Qvt.h"

namespace Qvt {

const CString& invalid()
{
    static const CString text("null");
    return text;
}

const CString& empty()
{
    static const CString text(" ");
    return text;
}

} // namespace Qvt
