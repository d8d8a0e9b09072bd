#pragma once
// itoa: the decimal text of an integer, as the note names print their octave numbers.

namespace Qvt {

// Prints `value` in decimal ("%d") into `buffer`, writing at most 128 bytes, and returns the
// buffer; with a null buffer it prints into a static buffer of 128 bytes shared by all callers.
// Returns the static text " " when printing fails. `base` is not used: the text is always decimal.
// [any thread] With a null buffer, one thread at a time (the static buffer is shared).
char* itoa(int value, char* buffer, int base);

} // namespace Qvt

using Qvt::itoa;
