"""Sample-by-sample reference for the peak envelope follower.

usage: follower.py INPUT ATTACK RELEASE DECAY RATE
INPUT holds float64 samples (single-precision values). The times in samples are single-precision
products of seconds and rate, at least 16; the steps per sample are their reciprocals in double
precision; the hold is the single-precision product of hold time and rate, truncated. The peak is
kept in double precision. Prints the peak after every sample, one number a line.
"""
import sys

import numpy as np

f32 = np.float32
x = np.fromfile(sys.argv[1], dtype="<f8").astype(np.float32)
attack, release, decay, rate = (f32(float(v)) for v in sys.argv[2:6])

attack_samples = max(f32(16), f32(attack * rate))
release_samples = max(f32(16), f32(release * rate))
increase = 1.0 / float(attack_samples)
decrease = 1.0 / float(release_samples)
hold_reload = int(f32(decay * rate))

peak = 0.0
hold = hold_reload
out = []
for sample in x:
    magnitude = float(abs(sample))
    if magnitude > peak:
        peak += increase
        hold = hold_reload
    elif magnitude < peak:
        if hold > 0:
            hold -= 1
        else:
            hold = 0
            peak = max(0.0, peak - decrease)
    out.append(repr(peak))
print("\n".join(out))
