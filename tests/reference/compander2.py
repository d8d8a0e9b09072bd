"""Single-precision reference for the stereo band compander.

usage: compander2.py LEFT RIGHT MODE ATTACK RELEASE THRESHOLD MULTIPLIER GAIN MIX
LEFT and RIGHT hold float64 samples (single-precision values); MODE is linked, independent or
linked2; THRESHOLD and GAIN are the 0 … 1 settings (input scale 0.05 + (1 − t)·1.9, at least 0.01;
output gain 2g). Prints, for every sample, the left and right output and the two gain factors.

Per sample: l = L·T, r = R·T; the followers see (l + r)/2 and (l − r)/2 (linked) or l and r; the
factor of a follower with peak p (as float) is 1 at p = 1, 1/p above, 1 + (1 − p)·M below;
linked and linked2 use the first follower's factor on both channels; wet = l·F·(1/T·2g);
out = wet·mix + L·(1 − mix).
"""
import sys

import numpy as np

f32 = np.float32
left = np.fromfile(sys.argv[1], dtype="<f8").astype(np.float32)
right = np.fromfile(sys.argv[2], dtype="<f8").astype(np.float32)
mode = sys.argv[3]
attack, release, threshold, multiplier, gain, mix = (f32(float(v)) for v in sys.argv[4:10])
rate = f32(48000)


class Follower:
    def __init__(self, attack, release):
        self.increase = 1.0 / float(max(f32(16), f32(attack * rate)))
        self.decrease = 1.0 / float(max(f32(16), f32(release * rate)))
        self.reload = int(f32(f32(0.0001) * rate))
        self.hold = self.reload
        self.peak = 0.0

    def feed(self, sample):
        magnitude = float(abs(f32(sample)))
        if magnitude > self.peak:
            self.peak += self.increase
            self.hold = self.reload
        elif magnitude < self.peak:
            if self.hold > 0:
                self.hold -= 1
            else:
                self.hold = 0
                self.peak = max(0.0, self.peak - self.decrease)

    def factor(self):
        p = f32(self.peak)
        if p == f32(1):
            return f32(1)
        if p > f32(1):
            return f32(f32(1) / p)
        limited = f32(min(max(self.peak, 0.0), 1.0))
        return f32(f32(1) + f32(f32(1) - limited) * multiplier)


scale = f32(f32(0.05) + f32(f32(1) - threshold) * f32(1.9))
if scale < f32(0.01):
    scale = f32(0.01)
scale_inv = f32(f32(1) / scale)
output_gain = f32(f32(2) * gain)
followers = [Follower(attack, release), Follower(attack, release)]

out = []
for L, R in zip(left, right):
    l = f32(L * scale)
    r = f32(R * scale)
    if mode == "linked":
        followers[0].feed(f32(f32(l + r) * f32(0.5)))
        followers[1].feed(f32(f32(l - r) * f32(0.5)))
    else:
        followers[0].feed(l)
        followers[1].feed(r)
    f0 = followers[0].factor()
    f1 = followers[1].factor() if mode == "independent" else f0
    outscale = f32(scale_inv * output_gain)
    l = f32(f32(l * f0) * outscale)
    r = f32(f32(r * f1) * outscale)
    dry = f32(f32(1) - mix)
    out_l = f32(f32(l * mix) + f32(L * dry))
    out_r = f32(f32(r * mix) + f32(R * dry))
    out.append(f"{float(out_l)!r} {float(out_r)!r} {float(f0)!r} {float(f1)!r}")
print("\n".join(out))
