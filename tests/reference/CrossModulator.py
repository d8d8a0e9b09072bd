"""Independent numpy reference for the cross-modulator.

<modulator file> <carrier file> <n> <overlap> <samplerate> <amount> <from> <to>
    Both files hold mono signals (float64) of the same length. Prints the output, one value per
    input sample.

Frames of n samples complete every hop = n/overlap samples (each FIFO starts with n - hop zeros).
Per frame: both frames are Hann-windowed (0.5 - 0.5 cos(2 pi i/n)) and transformed with numpy.
The modulator's bins 0 ... n/2 are analysed (magnitude 2|X|, true frequency from the phase
advance against the previous frame, wrapped into -pi ... pi). On the analysed frames 0, 8, 16, ...
every bin is assigned a semitone tone by a cursor walk over the tones' bands (tone t is MIDI note
t - 3, centre 440 * 2^((note - 69)/12), band from a quarter tone below to a quarter tone above;
a bin at or below the cursor tone's lower edge goes to the tone under the cursor, one inside the
band to the cursor tone, which then moves up, one above moves the cursor up and is tried again),
and the note sums (magnitudes per tone, for notes from ... to-1) replace the previous ones. Each
frame the sums are turned into levels: divided by the number of summings since the sums were
last replaced and, when the largest of notes 0 ... 136 exceeds 1, divided by it. Every bin k of
the carrier's spectrum, as interleaved floats, is multiplied part by part with the modulator's
spectrum and with amount * (level of the note of bin k's tone), and so are the two floats at
2n-1-2k and 2n-2-2k. The real part of the unscaled inverse transform, windowed again and scaled by
2/(n/2 * overlap), is overlap-added; each frame hands out one hop of output.
"""
import sys

import numpy as np

TONES = 140


def tone_table():
    k = np.arange(TONES, dtype=np.float64)
    upper = np.float32(440.0 * 2.0 ** ((k - 3 - 69) / 12.0 + 1.0 / 24.0)).astype(np.float64)
    lower = np.concatenate([[0.0], upper[:-1]])
    return lower, upper


def walk(frequencies, lower, upper):
    index = np.zeros(len(frequencies), dtype=int)
    t = 0
    k = 0
    while k < len(frequencies):
        f = frequencies[k]
        if f <= lower[t]:
            index[k] = max(t - 1, 0)
        elif f <= upper[t]:
            index[k] = t
            t = min(t + 1, TONES - 1)
        elif t < TONES - 1:
            t += 1
            continue
        else:
            index[k] = TONES - 1
        k += 1
    return index


def main(modulator_path, carrier_path, n, overlap, samplerate, amount, first, last):
    modulator = np.fromfile(modulator_path, dtype="<f8")
    carrier = np.fromfile(carrier_path, dtype="<f8")
    hop = n // overlap
    latency = n - hop
    bins = n // 2 + 1
    k = np.arange(bins)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)
    bin_width = samplerate / n
    lower, upper = tone_table()
    modulator = np.concatenate([np.zeros(latency), modulator])
    carrier = np.concatenate([np.zeros(latency), carrier])

    previous = np.zeros(bins)
    sums = np.zeros(TONES)
    index = np.zeros(bins, dtype=int)
    accumulator = np.zeros(2 * n)
    out = np.zeros(len(modulator) - latency)
    frame = 0
    while frame * hop + n <= len(modulator):
        m = np.fft.fft(modulator[frame * hop: frame * hop + n] * window)
        c = np.fft.fft(carrier[frame * hop: frame * hop + n] * window)
        magnitudes = 2 * np.abs(m[:bins])
        phase = np.angle(m[:bins])
        deviation = np.angle(np.exp(1j * (phase - previous - k * 2 * np.pi * hop / n)))
        previous = phase
        frequencies = (k + overlap * deviation / (2 * np.pi)) * bin_width
        if frame % 8 == 0:
            index = walk(frequencies, lower, upper)
            tone_sums = np.bincount(index, weights=magnitudes, minlength=TONES)
            sums = np.zeros(TONES)
            for note in range(max(first, 0), min(last, TONES - 3)):
                sums[note] = tone_sums[note + 3]
        # One summing since the sums were replaced, so the mean is the sum itself.
        largest = max(0.0, float(np.max(sums[:137])))
        if largest > 1:
            sums[:137] /= largest
        notes = index - 3
        levels = np.where((notes >= 0) & (notes < 137), sums[np.clip(notes, 0, 136)], 0.0)
        g = amount * levels

        cx = np.empty(2 * n)
        cx[0::2], cx[1::2] = c.real, c.imag
        mx = np.empty(2 * n)
        mx[0::2], mx[1::2] = m.real, m.imag
        for b in range(bins):
            for p in (2 * b, 2 * b + 1, 2 * n - 1 - 2 * b, 2 * n - 2 - 2 * b):
                cx[p] *= mx[p] * g[b]
        back = np.real(np.fft.ifft(cx[0::2] + 1j * cx[1::2])) * n
        accumulator[:n] += 2 * window * back / (n // 2 * overlap)
        start = (frame + 1) * hop
        take = max(0, min(hop, len(out) - start))
        out[start: start + take] = accumulator[:take]
        accumulator = np.concatenate([accumulator[hop:], np.zeros(hop)])
        frame += 1
    print(" ".join(repr(float(v)) for v in out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]),
         int(sys.argv[7]), int(sys.argv[8]))
