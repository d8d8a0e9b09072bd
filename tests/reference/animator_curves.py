"""Independent single-precision reference for the Animator's 41 easing curves.

Every + - * / is one numpy float32 operation (exactly rounded, as the C++ code's). The
transcendental functions (sin, cos, 2^x) are evaluated in double precision and rounded to float32,
i.e. correctly rounded; sqrt is exact in both.

Prints one line per case: curve raw value, b, c, d, t and the float32 result's bit pattern.
"""
import math
import struct

import numpy as np

F = np.float32
PI = F(3.1415925)


def f(x):
    return F(x)


def sin(x):
    return F(math.sin(float(x)))


def cos(x):
    return F(math.cos(float(x)))


def pow2(x):
    return F(2.0 ** float(x))


def sqrt(x):
    return np.sqrt(F(x))


def whole(x):
    return int(math.trunc(float(x)))


def none(t, b, c, d):
    t, d = f(t), f(d)
    return c * t / d + b


def in_quad(t, b, c, d):
    u = f(t) / f(d)
    return c * u * u + b


def out_quad(t, b, c, d):
    u = f(t) / f(d)
    return (-c) * u * (u - F(2)) + b


def inout_quad(t, b, c, d):
    u = f(t) / (f(d) / F(2))
    if u < F(1):
        return c / F(2) * u * u + b
    v = u - F(1)
    return (-c) / F(2) * (v * (v - F(2)) - F(1)) + b


def in_cubic(t, b, c, d):
    u = f(t) / f(d)
    return c * u * u * u + b


def out_cubic(t, b, c, d):
    v = f(t) / f(d) - F(1)
    return c * (v * v * v + F(1)) + b


def inout_cubic(t, b, c, d):
    u = f(t) / (f(d) / F(2))
    if u < F(1):
        return c / F(2) * u * u * u + b
    v = u - F(2)
    return c / F(2) * (v * v * v + F(2)) + b


def in_quart(t, b, c, d):
    u = f(t) / f(d)
    return c * u * u * u * u + b


def out_quart(t, b, c, d):
    v = f(t) / f(d) - F(1)
    return (-c) * (v * v * v * v - F(1)) + b


def inout_quart(t, b, c, d):
    u = f(t) / (f(d) / F(2))
    if u < F(1):
        return c / F(2) * u * u * u * u + b
    v = u - F(2)
    return (-c) / F(2) * (v * v * v * v - F(2)) + b


def in_quint(t, b, c, d):
    u = f(t) / f(d)
    return c * u * u * u * u * u + b


def out_quint(t, b, c, d):
    v = f(t) / f(d) - F(1)
    return c * (v * v * v * v * v + F(1)) + b


def inout_quint(t, b, c, d):
    u = f(t) / (f(d) / F(2))
    if u < F(1):
        return c / F(2) * u * u * u * u * u + b
    v = u - F(2)
    return c / F(2) * (v * v * v * v * v + F(2)) + b


def in_sine(t, b, c, d):
    t, d = f(t), f(d)
    return (-c) * cos(t / d * PI / F(2)) + c + b


def out_sine(t, b, c, d):
    t, d = f(t), f(d)
    return c * sin(t / d * PI / F(2)) + b


def inout_sine(t, b, c, d):
    t, d = f(t), f(d)
    return (-c) / F(2) * (cos(PI * t / d) - F(1)) + b


def in_expo(t, b, c, d):
    t, d = f(t), f(d)
    if t == F(0):
        return b
    return c * pow2(F(10) * (t / d - F(1))) + b


def out_expo(t, b, c, d):
    t, d = f(t), f(d)
    if t == d:
        return b + c
    return c * (-pow2(F(-10) * t / d) + F(1)) + b


def inout_expo(t, b, c, d):
    t, d = f(t), f(d)
    if t == F(0):
        return b
    if t == d:
        return b + c
    u = t / (d / F(2))
    if u < F(1):
        return c / F(2) * pow2(F(10) * (u - F(1))) + b
    return c / F(2) * (-pow2(F(-10) * (u - F(1))) + F(2)) + b


def in_circ(t, b, c, d):
    u = f(t) / f(d)
    return (-c) * (sqrt(F(1) - u * u) - F(1)) + b


def out_circ(t, b, c, d):
    v = f(t) / f(d) - F(1)
    return c * sqrt(F(1) - v * v) + b


def inout_circ(t, b, c, d):
    u = f(t) / (f(d) / F(2))
    if u < F(1):
        return (-c) / F(2) * (sqrt(F(1) - u * u) - F(1)) + b
    v = u - F(2)
    return c / F(2) * (sqrt(F(1) - v * v) + F(1)) + b


TWO_PI = F(2) * PI


def in_elastic(t, b, c, d):
    t, d = f(t), f(d)
    if t == F(0):
        return b
    u = t / d
    if u == F(1):
        return b + c
    p = d * F(0.3)
    s = p / F(4)
    v = u - F(1)
    return -(c * pow2(F(10) * v) * sin((v * d - s) * TWO_PI / p)) + b


def out_elastic(t, b, c, d):
    t, d = f(t), f(d)
    if t == F(0):
        return b
    u = t / d
    if u == F(1):
        return b + c
    p = d * F(0.3)
    s = p / F(4)
    return c * pow2(F(-10) * u) * sin((u * d - s) * TWO_PI / p) + c + b


def inout_elastic(t, b, c, d):
    t, d = f(t), f(d)
    if t == F(0):
        return b
    u = t / (d / F(2))
    if u == F(2):
        return b + c
    p = d * (F(0.3) * F(1.5))
    s = p / F(4)
    v = u - F(1)
    if u < F(1):
        return F(-0.5) * (c * pow2(F(10) * v) * sin((v * d - s) * F(2) * PI / p)) + b
    return c * pow2(F(-10) * v) * sin((v * d - s) * F(2) * PI / p) * F(0.5) + c + b


S = F(1.70158)
S1 = F(2.70158)
S2 = S * F(1.525)
S21 = S2 + F(1)


def in_back(t, b, c, d):
    u = f(t) / f(d)
    return c * u * u * (S1 * u - S) + b


def out_back(t, b, c, d):
    v = f(t) / f(d) - F(1)
    return c * (v * v * (S1 * v + S) + F(1)) + b


def inout_back(t, b, c, d):
    u = f(t) / (f(d) / F(2))
    if u < F(1):
        return c / F(2) * u * u * (S21 * u - S2) + b
    v = u - F(2)
    return c / F(2) * (v * v * (S21 * v + S2) + F(2)) + b


def out_bounce(t, b, c, d):
    u = f(t) / f(d)
    k = F(7.5625)
    if u < F(1) / F(2.75):
        return c * (k * u * u) + b
    if u < F(2) / F(2.75):
        v = u - F(1.5) / F(2.75)
        return c * (k * v * v + F(0.75)) + b
    if u < F(2.5) / F(2.75):
        v = u - F(2.25) / F(2.75)
        return c * (k * v * v + F(0.9375)) + b
    v = u - F(2.625) / F(2.75)
    return c * (k * v * v + F(0.984375)) + b


def in_bounce(t, b, c, d):
    tf, df = f(t), f(d)
    return c - out_bounce(whole(df - tf), F(0), c, whole(df)) + b


def inout_bounce(t, b, c, d):
    tf, df = f(t), f(d)
    if tf < df / F(2):
        return in_bounce(whole(tf * F(2)), F(0), c, whole(df)) * F(0.5) + b
    return out_bounce(whole(tf * F(2) - df), F(0), c, whole(df)) * F(0.5) + c * F(0.5) + b


def out_in(out_curve, in_curve):
    def curve(t, b, c, d):
        # Whole-number halving, truncating toward zero.
        if t < int(d / 2):
            return out_curve(t * 2, b, c / F(2), d)
        return in_curve(t * 2 - d, b + c / F(2), c / F(2), d)
    return curve


FAMILIES = [
    (in_quad, out_quad, inout_quad),
    (in_cubic, out_cubic, inout_cubic),
    (in_quart, out_quart, inout_quart),
    (in_quint, out_quint, inout_quint),
    (in_sine, out_sine, inout_sine),
    (in_expo, out_expo, inout_expo),
    (in_circ, out_circ, inout_circ),
    (in_elastic, out_elastic, inout_elastic),
    (in_back, out_back, inout_back),
    (in_bounce, out_bounce, inout_bounce),
]

CURVES = [none]
for i, o, io in FAMILIES:
    CURVES += [i, o, io, out_in(o, i)]
assert len(CURVES) == 41


def bits(x):
    return struct.unpack("<I", struct.pack("<f", float(F(x))))[0]


def main():
    ends = [(F(10), F(20)), (F(-5), F(-40)), (F(0.25), F(1000))]
    for k, curve in enumerate(CURVES):
        for b, c in ends:
            for d in (1, 2, 5, 7, 100, 320):
                frames = range(0, d + 1) if d <= 100 else range(0, d + 1, 7)
                for t in frames:
                    r = curve(t, b, c, d)
                    print(k, repr(float(b)), repr(float(c)), d, t, bits(r))


if __name__ == "__main__":
    main()
