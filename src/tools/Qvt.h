#pragma once
// The base library in one include, with the objects it shares program-wide: the table of
// printable character names and the strings "null" and " ". The table is constant data; the two
// strings are made on first use, so no start-up object depends on the order in which start-up
// code runs, and they are destroyed at exit.

#include "src/tools/CData.h"
#include "src/tools/CPrinTable.h"
#include "src/tools/CString.h"
#include "src/tools/CStringList.h"
#include "src/tools/Itoa.h"
#include "src/tools/Storage.h"

namespace Qvt {

inline constexpr CPrinTable PrinTable{};

// The text "null". [any thread]
const CString& invalid();
// The text " " (one space). [any thread]
const CString& empty();

} // namespace Qvt
