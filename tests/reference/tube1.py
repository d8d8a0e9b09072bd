"""Single-precision reference for the tube stage's derived coefficients.

usage: tube1.py DRIVE BLEND RATE
Prints pwrq kpa kpb kna knb ap an srct for the given settings (drive and blend 0 … 1).
"""
import sys

import numpy as np

f32 = np.float32


def D(x):
    if x > f32(1e-9):
        return f32(np.sqrt(x))
    if x < f32(-1e-9):
        return f32(np.sqrt(-x))
    return f32(0)


drive, blend, rate = (f32(float(v)) for v in sys.argv[1:4])
drive_ = f32(f32(drive * f32(9.9)) + f32(0.1))
blend_ = f32(f32(f32(blend * f32(2)) - f32(1)) * f32(10))

t = f32(f32(12) / drive_)
g = f32(f32(f32(t / f32(f32(10.5) - blend_)) * f32(780)) / f32(33))
tt2 = f32(f32(f32(2) * t) * t)
kpa = f32(D(f32(tt2 - f32(1))) + f32(1))
kpb = f32(f32(f32(2) - kpa) / f32(2))
ap = f32(f32(f32(f32(t * t) - kpa) + f32(1)) / f32(2))
q = f32(kpa / D(f32(f32(f32(2) * D(f32(tt2 - f32(1)))) - tt2)))
srct = f32(f32(f32(0.1) * rate) / f32(f32(f32(0.1) * rate) + f32(1)))
m = f32(f32(q * q) + f32(1))
knb = f32(-g / D(m))
kna = f32(f32(f32(f32(2) * q) * g) / D(m))
an = f32(f32(g * g) / m)
pwrq = f32(f32(2) / f32(f32(f32(f32(2) * knb) + D(f32(f32(f32(f32(2) * kna) + f32(f32(4) * an)) - f32(1)))) + f32(1)))
print(" ".join(repr(float(v)) for v in (pwrq, kpa, kpb, kna, knb, ap, an, srct)))
