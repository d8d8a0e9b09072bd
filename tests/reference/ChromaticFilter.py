"""Independent numpy references for the spectral processors that resynthesise a frame.

<file> overlap_add <n> <overlap>
    <file> holds a mono signal (float64). Prints what a resynthesising processor that leaves every
    spectrum unchanged puts out for it, one value per input sample: frames of n samples complete
    every hop = n/overlap samples (the FIFO starts with n - hop zeros of history); each frame is
    windowed with 0.5 - 0.5 cos(2 pi i/n), transformed forward and back with numpy (the inverse
    unscaled, i.e. n times numpy's ifft), and its real part, windowed again and scaled by
    2/(n/2 * overlap), is added into an accumulator; after each frame the first hop samples of the
    accumulator are the output of the next hop input samples, and the accumulator moves on by
    hop. Output before the first frame completes is 0.

<file> levels <samplerate> <start> <f1> [<f2> ...]
    Amplitude of each sinusoid f1, f2, ... in the signal from sample <start> on: the largest
    magnitude within 2 % of each frequency in a Hann-windowed, zero-padded spectrum, scaled so
    that a sinusoid of amplitude A reads A.
"""
import sys

import numpy as np


def overlap_add(path, n, overlap):
    x = np.fromfile(path, dtype="<f8")
    hop = n // overlap
    latency = n - hop
    padded = np.concatenate([np.zeros(latency), x])
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)
    accumulator = np.zeros(2 * n)
    y = np.zeros(len(x))
    frame = 0
    while frame * hop + n <= len(padded):
        samples = padded[frame * hop: frame * hop + n]
        back = np.real(np.fft.ifft(np.fft.fft(samples * window))) * n
        accumulator[:n] += 2 * window * back / (n // 2 * overlap)
        first = (frame + 1) * hop
        y[first: first + hop] = accumulator[:hop][: max(0, min(hop, len(x) - first))]
        accumulator = np.concatenate([accumulator[hop:], np.zeros(hop)])
        frame += 1
    print(" ".join(repr(float(v)) for v in y))


def levels(path, samplerate, start, frequencies):
    x = np.fromfile(path, dtype="<f8")[start:]
    window = np.hanning(len(x))
    size = 8 * len(x)
    spectrum = np.abs(np.fft.rfft(x * window, size)) * 2 / np.sum(window)
    bins = np.fft.rfftfreq(size, 1.0 / samplerate)
    out = []
    for f in frequencies:
        near = (bins >= 0.98 * f) & (bins <= 1.02 * f)
        out.append(float(np.max(spectrum[near])))
    print(" ".join(repr(v) for v in out))


if __name__ == "__main__":
    path, command = sys.argv[1], sys.argv[2]
    if command == "overlap_add":
        overlap_add(path, int(sys.argv[3]), int(sys.argv[4]))
    elif command == "levels":
        levels(path, float(sys.argv[3]), int(sys.argv[4]), [float(v) for v in sys.argv[5:]])
    else:
        sys.exit("unknown command " + command)
