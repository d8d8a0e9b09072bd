#include "src/kernel/SignalPathRecovery.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace SignalPathRecovery {

namespace {

// `band` counts from 0 here.
Compander2* companders(MultiBandCompander& stage, int band) { return &stage.band(band + 1).compander; }

Follower* bandMeters(MultiBandCompander& stage, int band) { return stage.band(band + 1).meters; }

SVFilter4Pole1* filter(MultiBandCompander& stage, int stageIndex, int c)
{
    BandSplitFilter5& bands = stage.bands;
    SVFilter4Pole1* pairs[] = {bands.lpf, bands.bpf1, bands.bpf2, bands.hpf};
    return &pairs[stageIndex][c];
}

bool isFinitePeak(const Follower& follower) { return std::isfinite(follower.getPeak()); }

} // namespace

bool replaceNonAudio(float* x, std::uint32_t n) noexcept
{
    // One cheap pass in the common case. Magnitude bits order floats as their magnitudes do, NaN
    // and the infinities above every finite value; adding (sign bit − the limit's bits) carries a
    // magnitude at or above the limit into the sign bit, and nothing else gets there. An OR over
    // the whole buffer needs no order, so the loop vectorises.
    constexpr std::uint32_t kLimitBits = std::bit_cast<std::uint32_t>(kNoAudioMagnitude);
    std::uint32_t carried = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        carried |= (bits & 0x7FFFFFFFu) + (0x80000000u - kLimitBits);
    }
    if ((carried & 0x80000000u) == 0)
        return false;
    bool found = false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) < kNoAudioMagnitude)) { // a NaN fails the comparison
            x[i] = 0.0f;
            found = true;
        }
    return found;
}

bool channelStateIsFinite(const MultiBandCompander& stage, int c) noexcept
{
    auto& mutableStage = const_cast<MultiBandCompander&>(stage); // only read below
    for (int k = 0; k < 4; ++k)
        if (!filter(mutableStage, k, c)->hasFiniteState())
            return false;
    for (int band = 0; band < 5; ++band) {
        const Compander2& compander = *companders(mutableStage, band);
        // The output followers are not fed (nothing reads them), so only the input followers count.
        if (!std::isfinite(compander.factor[c]) || !isFinitePeak(compander.inputFollower[c]) ||
            !isFinitePeak(bandMeters(mutableStage, band)[c]))
            return false;
    }
    return true;
}

void clearChannelState(MultiBandCompander& stage, int c) noexcept
{
    for (int k = 0; k < 4; ++k)
        filter(stage, k, c)->clearState();
    for (int band = 0; band < 5; ++band) {
        Compander2& compander = *companders(stage, band);
        compander.inputFollower[c].reset();
        compander.factor[c] = 1.0f;
        bandMeters(stage, band)[c].reset();
    }
}

} // namespace SignalPathRecovery
