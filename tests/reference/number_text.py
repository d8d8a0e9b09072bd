"""Independent reference for the console text of a double-precision number.

number_text.py <file>
    <file> holds little-endian float64 values. Prints, one per line, Python's repr of each: the
    shortest text that reads back as the same double, plain with at least one decimal for
    magnitudes from 1e-4 up to 1e16, with a two-digit signed exponent otherwise.
"""
import sys

import numpy as np


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: number_text.py <file>")
    for value in np.fromfile(sys.argv[1], dtype="<f8"):
        print(repr(float(value)))


if __name__ == "__main__":
    main()
