#pragma once
// The peak limiter's signal path: pre-gain, a stereo-linked peak detector without look-ahead, a
// gain computer with an attack time, and a final safety clamp, so that no output sample ever
// exceeds the ceiling.
//
//   g0      = 10^(preGain / 20)
//   p       = max over channels of |x| · g0                    (one detector for all channels)
//   held   ← max(p, held · d),  d = exp(−1 / (decay · rate))   (peaks at once, falls by the decay time)
//   target  = ceiling / max(held, ceiling)
//   gain   ← target + (gain − target) · a while target < gain, a = exp(−1 / (attack · rate));
//            gain = target otherwise
//   y       = x · g0 · gain, clamped to ±ceiling
//
// Below the ceiling the gain is exactly 1, so the signal passes scaled by the pre-gain alone. A
// loud signal is brought down to the ceiling within a few attack times (the clamp catches what the
// gain has not reached yet). After a peak P the held peak falls as e^(−t / decay), so the gain is
// back at exactly 1 after decay · ln(P / ceiling): within five decay times even from 40 dB over.

#include <cstdint>

namespace platform {

class PeakLimiterProcessor {
public:
    static constexpr float ceiling = 1.0f; // 0 dBFS

    struct Settings {
        float attackTime = 0.012f; // seconds
        float decayTime = 0.024f;  // seconds
        float preGain = 0.0f;      // decibels
    };
    // The ranges process() holds the settings to (inclusive), infinities included; a setting that
    // is not a number counts as its default. The unit's parameters have the same ranges.
    struct Range {
        float min;
        float max;
    };
    static constexpr Range attackTimeRange{0.001f, 0.03f};
    static constexpr Range decayTimeRange{0.001f, 0.06f};
    static constexpr Range preGainRange{-40.0f, 40.0f};

    // [while not rendering]
    void prepare(double sampleRate);
    // Detector back to silence, gain back to unity. [while not rendering]
    void reset()
    {
        held_ = 0.0;
        gain_ = 1.0;
    }

    // Limits `frames` frames of `channels` channels; `output` may alias `input` channel by channel.
    // Every output sample is a number within ±ceiling, whatever the input and the settings: an
    // input sample that is not a number or is infinite counts as silence. No allocation, no lock.
    // [render thread]
    void process(const float* const* input, float* const* output, std::uint32_t channels, std::uint32_t frames,
                 const Settings& settings);

    // The held peak and the present gain. [render thread]
    double heldPeak() const { return held_; }
    double gain() const { return gain_; }

private:
    double sampleRate_ = 48000.0;
    double held_ = 0.0;
    double gain_ = 1.0;
};

} // namespace platform
