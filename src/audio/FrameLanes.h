#pragma once
// The per-sample and per-bin arithmetic of the frame engine's analysis, on vector units: the
// windowed frame, magnitudes, phases and true frequencies of the bins from the complex spectrum,
// and the normalisation of the magnitudes with their decaying peaks.
//
// Every bin gets the same operations in the same order whether it falls in a vector lane or in
// the single-bin tail (and so the same result); the loops run wider where the processor allows
// (see WiderWhereAvailable.h), with the same results.
//
// Threads: every function runs on the render thread and allocates nothing.

namespace SPECTRO::FrameLanes {

// For bins 0 … count-1 of the interleaved (re, im) spectrum `cx`: magnitude = 2|X|; for bins
// 0 … frequencyCount-1 (at most count) also the phase (atan2), which replaces phase[] after the
// deviation from the expected advance (k · advance) has been taken, brought into -pi … pi and
// turned into the true frequency k · binWidth + overlap · deviation / 2pi · binWidth.
// [render thread]
void analyse(const float* cx, int count, int frequencyCount, float advance, float binWidth, float overlap,
             float* magnitude, float* phase, float* frequency);

// out[i] = left[i] + right[i] for i < count, held within ±limit; a channel's sample that is not
// a number or is infinite counts as 0. [render thread]
void sumChannels(const float* left, const float* right, int count, float limit, float* out);

// out[k] = in[k] · window[k] for k < count. [render thread]
void applyWindow(const float* in, const float* window, int count, float* out);

// The loudest of `count` magnitudes, at least 1; NaN is passed over. [render thread]
float loudest(const float* magnitude, int count);

// normalised = magnitude / largest; a peak follows a rising value and otherwise decays by 0.93
// per call, subnormal peaks becoming 0. A value that is not finite never becomes a peak (the peak
// decays instead), so one overflowed frame cannot hold a peak at infinity. [render thread]
void normalise(const float* magnitude, int count, float largest, float* normalised, float* peaks);

} // namespace SPECTRO::FrameLanes
