"""Independent numpy references for the FFT frame engine.

fft <file> <n>
    <file> holds n complex values as interleaved little-endian float64 (re, im, ...).
    Prints numpy.fft.fft of them as interleaved re im pairs.

analysis <file> <n> <overlap> <samplerate>
    <file> holds a mono signal (float64). The frames are the ones a FIFO that starts with
    n - n/overlap zeros of history completes every n/overlap samples. For every complete frame,
    prints the frame's magnitudes (n/2+1 values) and then its true bin frequencies (n/2+1 values):
    Hann window 0.5 - 0.5 cos(2 pi i/n), forward DFT, magnitude 2|X|, phase advance against the
    previous frame (zero phases before the first), minus the expected advance, wrapped into
    (-pi, pi] and turned into a frequency offset of overlap * d / (2 pi) bins.
"""
import sys

import numpy as np


def fft(path, n):
    values = np.fromfile(path, dtype="<f8")
    x = values[0::2] + 1j * values[1::2]
    assert len(x) == n
    spectrum = np.fft.fft(x)
    out = np.empty(2 * n)
    out[0::2] = spectrum.real
    out[1::2] = spectrum.imag
    print(" ".join(repr(float(v)) for v in out))


def analysis(path, n, overlap, samplerate):
    signal = np.fromfile(path, dtype="<f8")
    hop = n // overlap
    padded = np.concatenate([np.zeros(n - hop), signal])
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)
    bins = np.arange(n // 2 + 1)
    bin_width = samplerate / n
    expected = 2 * np.pi * hop / n * bins
    previous = np.zeros(n // 2 + 1)
    lines = []
    start = 0
    while start + n <= len(padded):
        spectrum = np.fft.fft(padded[start:start + n] * window)[: n // 2 + 1]
        phase = np.angle(spectrum)
        deviation = np.angle(np.exp(1j * (phase - previous - expected)))
        previous = phase
        frequencies = (bins + overlap * deviation / (2 * np.pi)) * bin_width
        lines.append(" ".join(repr(float(v)) for v in 2 * np.abs(spectrum)))
        lines.append(" ".join(repr(float(v)) for v in frequencies))
        start += hop
    print("\n".join(lines))


if __name__ == "__main__":
    if sys.argv[1] == "fft":
        fft(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "analysis":
        analysis(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit("unknown mode " + sys.argv[1])
