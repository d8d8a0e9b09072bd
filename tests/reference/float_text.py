"""Independent reference for the platform's description of a single-precision number.

float_text.py <file>
    <file> holds little-endian float32 values. Prints, one per line, the text the platform gives
    each: the shortest digits that read back as the same float32 (numpy's Dragon4 in unique mode),
    written plainly with at least one decimal, or in exponent form with a signed two-digit exponent
    when the shortest digits start below 1e-4 or the magnitude exceeds 2**24.
"""
import math
import sys

import numpy as np


def describe(value):
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "-inf" if value < 0 else "inf"
    if value == 0:
        return "-0.0" if math.copysign(1.0, value) < 0 else "0.0"
    scientific = np.format_float_scientific(np.float32(value), unique=True, trim="-")
    mantissa, exponent_text = scientific.split("e")
    exponent = int(exponent_text)
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "")
    if exponent < -4 or abs(float(value)) > 2.0**24:
        body = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return "%s%se%s%02d" % (sign, body, "-" if exponent < 0 else "+", abs(exponent))
    if exponent < 0:
        return sign + "0." + "0" * (-exponent - 1) + digits
    whole = exponent + 1
    if len(digits) <= whole:
        return sign + digits + "0" * (whole - len(digits)) + ".0"
    return sign + digits[:whole] + "." + digits[whole:]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: float_text.py <file>")
    for value in np.fromfile(sys.argv[1], dtype="<f4"):
        # Round-trip check of the digits, independent of how they were found.
        text = describe(float(value))
        if not math.isnan(value) and np.float32(float(text)) != value:
            sys.exit("digits do not read back for %r" % float(value))
        print(text)


if __name__ == "__main__":
    main()
