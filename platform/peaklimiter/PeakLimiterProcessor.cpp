#include "platform/peaklimiter/PeakLimiterProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    // A sample that is not a number or is infinite carries no level: it counts as silence, in the
    // detector and in the output alike, so neither the state nor the output ever holds one.
    // (A NaN fails the comparison.)
    auto sampleOf = [&](std::uint32_t c, std::uint32_t i) {
        const float x = inputOf(c)[i];
        return std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    };

    double held = heldState;
    double gain = gainState;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float peak = 0.0f;
        for (std::uint32_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(sampleOf(c, i)));
        // A huge finite sample must not drive the detector past what the gain can answer.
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
        // A finite sample times a finite positive scale is a number (at worst ±inf), which the
        // clamp brings to the ceiling.
        for (std::uint32_t c = 0; c < channels; ++c)
            outputOf(c)[i] = std::clamp(sampleOf(c, i) * scale, -ceiling, ceiling);
    }
    heldState = held;
    gainState = gain;
}

// Outside its range a setting could make a coefficient 0, infinite or above 1, and the gain then
// runs away or the scale times a silent sample is not a number.
float heldTo(float value, PeakLimiterProcessor::Range range, float fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, range.min, range.max);
}

} // namespace

void PeakLimiterProcessor::process(const float* const* input, float* const* output, std::uint32_t channels,
                                   std::uint32_t frames, const Settings& requested)
{
    const Settings defaults;
    const Settings settings{heldTo(requested.attackTime, attackTimeRange, defaults.attackTime),
                            heldTo(requested.decayTime, decayTimeRange, defaults.decayTime),
                            heldTo(requested.preGain, preGainRange, defaults.preGain)};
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
