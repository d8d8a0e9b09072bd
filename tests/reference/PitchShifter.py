"""Independent numpy reference for the pitch-shifting and cross-modulating processors.

<file> <samplerate> <start> <frequency> <halfwidth>
    Looks at the mono signal (float64) from sample <start> on through a Hann-windowed, zero-padded
    spectrum and prints three numbers: the frequency of the strongest component (Hz, refined by a
    parabola through the three largest points), the share of the signal's energy that lies within
    <frequency> +- <halfwidth> Hz, and the signal's RMS.
"""
import sys

import numpy as np


def tone(path, samplerate, start, frequency, halfwidth):
    x = np.fromfile(path, dtype="<f8")[start:]
    window = np.hanning(len(x))
    size = 8 * len(x)
    power = np.abs(np.fft.rfft(x * window, size)) ** 2
    bins = np.fft.rfftfreq(size, 1.0 / samplerate)
    k = int(np.argmax(power))
    peak = bins[k]
    if 0 < k < len(power) - 1:
        a, b, c = np.log(power[k - 1: k + 2] + 1e-300)
        peak += 0.5 * (a - c) / (a - 2 * b + c) * (bins[1] - bins[0])
    near = np.abs(bins - frequency) <= halfwidth
    share = float(np.sum(power[near]) / np.sum(power)) if np.sum(power) > 0 else 0.0
    rms = float(np.sqrt(np.mean(x ** 2)))
    print(repr(float(peak)), repr(share), repr(rms))


if __name__ == "__main__":
    tone(sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
