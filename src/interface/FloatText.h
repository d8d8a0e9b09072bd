#pragma once
// How the editor's log lines show a single-precision value.

#include <string>

// The shortest decimal text that reads back as the same float, always with a digit after the
// point in plain notation: 0.5 -> "0.5", 1 -> "1.0", 24000 -> "24000.0". Values from 2^24 up and
// below 1e-4 use exponent notation ("1.6777218e+07", "1e-05"); "nan", "inf", "-inf". [any thread]
std::string shortestFloatText(float value);
