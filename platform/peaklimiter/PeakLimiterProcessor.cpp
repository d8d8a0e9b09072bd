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
    const float preGain = float(std::pow(10.0, double(settings.preGain) / 20.0));
    const float attack = float(std::exp(-1.0 / (double(settings.attackTime) * sampleRate_)));
    const float decay = float(std::exp(-1.0 / (double(settings.decayTime) * sampleRate_)));
    // Below this distance the gain has arrived; snapping keeps it off denormal tails.
    constexpr float arrived = 1e-7f;

    float gain = gain_;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float peak = 0.0f;
        for (std::uint32_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(input[c][i]));
        peak *= preGain;
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        const float coefficient = target < gain ? attack : decay;
        gain = target + (gain - target) * coefficient;
        if (std::fabs(gain - target) < arrived)
            gain = target;
        const float scale = preGain * gain;
        for (std::uint32_t c = 0; c < channels; ++c)
            output[c][i] = std::clamp(input[c][i] * scale, -ceiling, ceiling);
    }
    gain_ = gain;
}

} // namespace platform
