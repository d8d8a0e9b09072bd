"""Float64 reference for the five-band crossover.

usage: band_split_filter5.py INPUT S1 S2 S3 S4 [S1 S2 S3 S4 ...]
INPUT holds float64 samples of one channel; each S1..S4 is a set of ordered split points. With Li / Hi the
low-pass / high-pass form of the filter at split point i (see sv_filter4pole1.py):
  HP  = H4 x
  LP  = L1 (x - HP)
  BPH = H3 (x - HP - LP)
  BPL = L2 (x - HP - LP - BPH)
  BP  = x - HP - LP - BPH - BPL
For each set in turn, prints the bands LP, BPL, BP, BPH, HP one after another, one number a line.
"""
import sys

import numpy as np

from sv_filter4pole1 import responses

x = np.fromfile(sys.argv[1], dtype="<f8")
points = [float(v) for v in sys.argv[2:]]
for k in range(0, len(points) - 3, 4):
    s1, s2, s3, s4 = points[k:k + 4]
    hp = responses(x, s4)[1]
    rest = x - hp
    lp = responses(rest, s1)[0]
    rest = rest - lp
    bph = responses(rest, s3)[1]
    rest = rest - bph
    bpl = responses(rest, s2)[0]
    bp = rest - bpl
    print("\n".join(repr(float(v)) for v in np.concatenate([lp, bpl, bp, bph, hp])))
