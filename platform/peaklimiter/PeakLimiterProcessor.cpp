#include "platform/peaklimiter/PeakLimiterProcessor.h"

#include <algorithm>
#include <cmath>

namespace platform {

void PeakLimiterProcessor::prepare(double sampleRate)
{
    sampleRate_ = sampleRate > 0 ? sampleRate : 48000.0;
    reset();
}

namespace {

struct Coefficients {
    double preGain;
    double attack;
    double decay;
    float ceiling;
};

// The limiter's per-frame rule over `frames` frames. With the channel count known at compile time
// (kChannels > 0) the channel pointers stay in registers and the channel loops unroll; with 0 it
// takes the count at run time. Both compute the same values.
template <std::uint32_t kChannels>
void limit(const float* const* input, float* const* output, std::uint32_t runtimeChannels, std::uint32_t frames,
           const Coefficients& k, double& heldState, double& gainState)
{
    constexpr std::uint32_t kPointers = kChannels > 0 ? kChannels : 1;
    const std::uint32_t channels = kChannels > 0 ? kChannels : runtimeChannels;
    const float* in[kPointers];
    float* out[kPointers];
    if constexpr (kChannels > 0) {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            in[c] = input[c];
            out[c] = output[c];
        }
    }
    auto inputOf = [&](std::uint32_t c) { return kChannels > 0 ? in[c] : input[c]; };
    auto outputOf = [&](std::uint32_t c) { return kChannels > 0 ? out[c] : output[c]; };
    const double preGain = k.preGain;
    const double attack = k.attack;
    const double decay = k.decay;
    const float ceiling = k.ceiling;
    // Closer than this the gain has arrived; snapping keeps both states off denormal tails.
    constexpr double arrived = 1e-9;
    constexpr double silent = 1e-20;

    double held = heldState;
    double gain = gainState;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float peak = 0.0f;
        for (std::uint32_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(inputOf(c)[i]));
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
            outputOf(c)[i] = std::clamp(inputOf(c)[i] * scale, -ceiling, ceiling);
    }
    heldState = held;
    gainState = gain;
}

} // namespace

void PeakLimiterProcessor::process(const float* const* input, float* const* output, std::uint32_t channels,
                                   std::uint32_t frames, const Settings& settings)
{
    // The detector and the gain run in double precision: in single precision a slow attack stalls
    // a few ulps short of its target, leaving the clamp to do the limiting.
    const Coefficients k{std::pow(10.0, double(settings.preGain) / 20.0),
                         std::exp(-1.0 / (double(settings.attackTime) * sampleRate_)),
                         std::exp(-1.0 / (double(settings.decayTime) * sampleRate_)), ceiling};
    switch (channels) {
    case 1: limit<1>(input, output, channels, frames, k, held_, gain_); break;
    case 2: limit<2>(input, output, channels, frames, k, held_, gain_); break;
    default: limit<0>(input, output, channels, frames, k, held_, gain_); break;
    }
}

} // namespace platform
