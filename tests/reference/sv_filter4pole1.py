"""Reference for the state-variable filter as a pair of second-order transfer functions.

usage: sv_filter4pole1.py INPUT CUTOFF...
INPUT holds float64 samples. For each cutoff in turn, prints the low-pass output, then the
high-pass output, one number a line. The coefficient is taken from the logarithmic ramp 2^(10x - 10) * x at x = floor(|u| * 4096)
/ 4096, floored at 0.0012 and capped at 1; the damping is 1 / (25 * 0.05 * (2 - c)) and the output
gain 1.65 applies to half the input. With D(z) = 1 + (cf^2 + cf*cq - 2) z^-1 + (1 - cf*cq) z^-2:
  low-pass  H(z) = g * cf^2 * z^-1 / D(z)
  high-pass H(z) = g * (1 - z^-1)^2 / D(z),   g = 0.5 * 1.65
"""
import sys

import numpy as np
from scipy.signal import lfilter


def coefficient(u):
    index = int(abs(u) * 4096)
    if index >= 4096:
        c = 1.0
    else:
        x = index / 4096.0
        c = 2.0 ** (10.0 * x - 10.0) * x
    return min(max(c, 0.0012), 1.0)


def responses(signal, u):
    cf = coefficient(u)
    cq = 1.0 / (25.0 * 0.05 * (2.0 - cf))
    g = 0.5 * 1.65
    a = [1.0, cf * cf + cf * cq - 2.0, 1.0 - cf * cq]
    low = lfilter([0.0, g * cf * cf], a, signal)
    high = lfilter([g, -2.0 * g, g], a, signal)
    return low, high


if __name__ == "__main__":
    signal = np.fromfile(sys.argv[1], dtype="<f8")
    for cutoff in sys.argv[2:]:
        low, high = responses(signal, float(cutoff))
        print("\n".join(repr(float(v)) for v in np.concatenate([low, high])))
