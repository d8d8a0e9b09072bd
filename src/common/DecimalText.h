#pragma once
// The shortest decimal text that reads back as the same floating-point number, laid out as the log
// and diagnostic lines show numbers: whole numbers keep a decimal point and one zero ("0.0",
// "1.0", "24000.0"), "-0.0" keeps its sign, and "nan", "inf", "-inf" name the special values.
// Nonzero magnitudes below 0.0001, and above a type's plain range, are written in exponent form:
// the shortest digits with a point after the first where there are several, "e", the exponent's
// sign and at least two exponent digits ("1e-05", "1.6777218e+07").

#include <string>

// Single precision: exponent form above 16777216 (2^24, written out as "16777216.0").
// [any thread]
std::string shortestDecimalText(float value);
// Double precision: exponent form from 1e16 up. [any thread]
std::string shortestDecimalText(double value);
