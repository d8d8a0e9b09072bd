#include "platform/peaklimiter/PeakLimiterProcessor.h"

#include <algorithm>
#include <cmath>

namespace platform {

void PeakLimiterProcessor::prepare(double sampleRate)
{
    sampleRate_ = sampleRate > 0 ? sampleRate : 48000.0;
    reset();
}

void PeakLimiterProcessor::process(const float* const* input, float* const* output, std::uint32_t channels,
                                   std::uint32_t frames, const Settings& settings)
{
    // The detector and the gain run in double precision: in single precision a slow attack stalls
    // a few ulps short of its target, leaving the clamp to do the limiting.
    const double preGain = std::pow(10.0, double(settings.preGain) / 20.0);
    const double attack = std::exp(-1.0 / (double(settings.attackTime) * sampleRate_));
    const double decay = std::exp(-1.0 / (double(settings.decayTime) * sampleRate_));
    // Closer than this the gain has arrived; snapping keeps both states off denormal tails.
    constexpr double arrived = 1e-9;
    constexpr double silent = 1e-20;

    double held = held_;
    double gain = gain_;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float peak = 0.0f;
        for (std::uint32_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(input[c][i]));
        // An infinite sample must not poison the detector.
        const double scaledPeak = std::min(double(peak) * preGain, 1e30);
        held = std::max(scaledPeak, held * decay);
        if (held < silent)
            held = 0.0;
        const double target = held > ceiling ? ceiling / held : 1.0;
        if (target < gain) {
            gain = target + (gain - target) * attack;
            if (gain - target < arrived)
                gain = target;
        } else {
            gain = target;
        }
        const float scale = float(preGain * gain);
        for (std::uint32_t c = 0; c < channels; ++c)
            output[c][i] = std::clamp(input[c][i] * scale, -ceiling, ceiling);
    }
    held_ = held;
    gain_ = gain;
}

} // namespace platform
