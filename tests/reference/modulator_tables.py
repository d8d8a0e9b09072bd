"""Independent copy of the shared lookup tables.

Prints, one number a line, in this order: freqTable (128), freqFactors (128), waveSine, waveSaw,
waveSineSquar, waveSineQuad, waveRampLinUp, waveRampLinDown, waveRampExponUp, waveRampExponDown
(4096 each), maxFrequency (1), wave100, waveRampLogUp, waveRampLogDown (4096 each).

Every entry is a single-precision value. Sines and powers are taken in double precision of the
single-precision argument and rounded once, which is what a correctly rounded sinf/powf gives.
"""
import numpy as np

f32 = np.float32
N = 4096

r = 1.059463094359
note = 6.875 * r * r * r
freq = []
for _ in range(128):
    freq.append(f32(note))
    note *= r
freq = np.array(freq, dtype=np.float32)
factors = (freq / freq[60]).astype(np.float32)

x = np.arange(N, dtype=np.float32) * f32(1.0 / 4096.0)
s = np.sin((f32(6.2831855) * x).astype(np.float64)).astype(np.float32)
sine = ((s + f32(1)) * f32(0.5)).astype(np.float32)
saw = (f32(1) - x).astype(np.float32)
root = np.sqrt(np.sqrt(np.sqrt(np.abs(s)))).astype(np.float32)
squar = np.where(np.arange(N) < N // 2, (root + f32(1)) * f32(0.5), -(root + f32(1)) * f32(0.5)).astype(np.float32)
quad = ((s * s * s + f32(1)) * f32(0.5)).astype(np.float32)
lin_up = x.copy()
lin_down = (f32(1) - x).astype(np.float32)
expon_up = (x * x * x).astype(np.float32)
expon_down = expon_up[::-1].copy()
max_frequency = f32(14080)
power = np.power(2.0, (x * f32(10) - f32(5)).astype(np.float32).astype(np.float64)).astype(np.float32)
wave100 = (f32(440) * power).astype(np.float32)
log_up = (wave100 / max_frequency * x).astype(np.float32)
log_down = log_up[::-1].copy()

out = []
for table in (freq, factors, sine, saw, squar, quad, lin_up, lin_down, expon_up, expon_down):
    out.extend(repr(float(v)) for v in table)
out.append(repr(float(max_frequency)))
for table in (wave100, log_up, log_down):
    out.extend(repr(float(v)) for v in table)
print("\n".join(out))
