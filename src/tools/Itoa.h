#pragma once
// Decimal text of an integer, as the base library prints numbers.

namespace Qvt {

// Prints `value` in decimal into `buffer` (at most 128 bytes, terminator included) and returns it.
// A null `buffer` uses one shared static buffer of 128 bytes, which the next such call
// overwrites. When printing fails the result is the static text " ". `base` is accepted for
// the familiar signature but not used: the text is always decimal. [any thread; with a null
// buffer, one thread at a time]
char* itoa(int value, char* buffer, int base);

} // namespace Qvt
