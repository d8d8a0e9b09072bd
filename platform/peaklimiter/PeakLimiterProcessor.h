#pragma once
// The peak limiter's signal path: pre-gain, a stereo-linked peak gain computer without look-ahead,
// and a final safety clamp, so that no output sample ever exceeds the ceiling.
//
//   g0     = 10^(preGain / 20)
//   peak   = max over channels of |x| · g0                     (one gain for all channels)
//   target = ceiling / peak when peak > ceiling, else 1
//   gain  ← target + (gain − target) · c, c = exp(−1 / (time · rate)), with the attack time while
//           the gain falls and the decay time while it rises back towards 1
//   y      = x · g0 · gain, clamped to ±ceiling
//
// Below the ceiling the gain stays exactly 1, so the signal passes scaled by the pre-gain alone.
// After a peak the gain returns towards 1 by e^(−t / decay): within 1 % of unity after about five
// decay times even from a 40 dB reduction.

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

    // [host thread, not while processing]
    void prepare(double sampleRate);
    // Gain back to unity. [host thread, not while processing]
    void reset() { gain_ = 1.0f; }

    // Limits `frames` frames of `channels` channels; `output` may alias `input` channel by channel.
    // No allocation, no lock. [render thread]
    void process(const float* const* input, float* const* output, std::uint32_t channels, std::uint32_t frames,
                 const Settings& settings);

    // The gain computer's present gain (1 while nothing is limited). [render thread]
    float gain() const { return gain_; }

private:
    double sampleRate_ = 48000.0;
    float gain_ = 1.0f;
};

} // namespace platform
