/*
 * Runs the five-band stage on a stereo slice: split, compand the active or soloed bands, follow
 * their output levels, then mix back. processBuffer gathers one compander job and one meter feed
 * per processed band, runs all jobs in one Compander2::processTogether call and then all meters in
 * one followMeters pass, so the meters read companded buffers. band() is the single mapping from a
 * band number to the fields every path uses. setSamplerate ends in init, which ends in reset.
 */
#include "src/audio/MultiBandCompander.h"

#include "src/audio/SaturatingTruncate.h"

#include <algorithm>
#include <utility>

MultiBandCompander::MultiBandCompander()
    : fSoloMode(0.0f)
    , fCompanderBypassLP(0.0f), fCompanderBypassBPL(0.0f), fCompanderBypassBP(0.0f)
    , fCompanderBypassBPH(0.0f), fCompanderBypassHP(0.0f)
    , fCompanderModeLP(0.0f), fCompanderModeBPL(0.0f), fCompanderModeBP(0.0f)
    , fCompanderModeBPH(0.0f), fCompanderModeHP(0.0f)
    , fTubeBypass(0.0f)
    , fLimiterBypass(0.0f)
    , fSamplerate(48000.0f)
{
    setSamplerate(48000.0f);
    init();
}

void MultiBandCompander::setSamplerate(float rate)
{
    fSamplerate = rate;
    bands.setSamplerate(rate);
    for (std::int32_t number = 1; number <= 5; ++number)
        band(number).compander.setSamplerate(rate);
    for (std::int32_t number = 1; number <= 5; ++number) {
        band(number).meters[0].setSamplerate(rate);
        band(number).meters[1].setSamplerate(rate);
    }
    tube.setSamplerate(rate);
    init();
}

void MultiBandCompander::init()
{
    bands.init();
    for (std::int32_t number = 1; number <= 5; ++number)
        band(number).compander.init();
    for (std::int32_t number = 1; number <= 5; ++number) {
        band(number).meters[0].init();
        band(number).meters[1].init();
    }
    limiter.init();
    tube.init();
    // Because init ends in reset, every setSamplerate also clears all five bypass flags.
    reset();
}

void MultiBandCompander::reset()
{
    fCompanderBypassLP = fCompanderBypassBPL = fCompanderBypassBP = fCompanderBypassBPH = fCompanderBypassHP = 0.0f;
    bands.reset();
    for (std::int32_t number = 1; number <= 5; ++number)
        band(number).compander.reset();
    for (std::int32_t number = 1; number <= 5; ++number) {
        band(number).meters[0].reset();
        band(number).meters[1].reset();
    }
    limiter.reset();
    tube.reset();
}

void MultiBandCompander::processBuffer(float* L, float* R, std::int32_t n)
{
    // The band buffers hold 4096 frames; the crossover leaves later frames alone, and so does
    // everything after it.
    const std::int32_t m = std::min(n, kBandBufferFrames);
    // Only m frames pass through the stage; e.g. n = 5000 gives m = 4096 and frames 4096 … 4999 of
    // L and R stay as they came in.
    bands.split(L, R, m);
    // The bands processed now, in order: their companders run side by side, then their meters
    // follow all in one pass.
    MeterFeed fed[5];
    // Five entries each suffice, since each band is processed at most once per call.
    Compander2::Job jobs[5];
    int count = 0;
    int jobCount = 0;
    // A band whose compander does not run still gets its meters fed, so jobCount can be smaller
    // than count.
    auto processNow = [&](std::int32_t number) {
        if (companderJob(number, jobs[jobCount]))
            ++jobCount;
        Band b = band(number);
        fed[count++] = {b.meters, b.left, b.right};
    };
    // Without solo, only bands whose bypass is exactly 0 are processed; a bypassed band is neither
    // companded nor metered.
    if (fSoloMode == 0.0f) {
        for (std::int32_t number = 1; number <= 5; ++number)
            if (band(number).bypass == 0.0f)
                processNow(number);
    } else {
        // The solo value is truncated, so 2.7 solos band 2; 0.5 truncates to 0, which processes no
        // band and silences none.
        const std::int32_t soloed = saturatingTruncate<std::int32_t>(fSoloMode);
        if (soloed >= 1 && soloed <= 5) {
            for (std::int32_t number = 1; number <= 5; ++number) {
                if (number == soloed)
                    processNow(number);
                else
                    bands.silentBuffers(number, m);
            }
        }
    }
    // The companders all run before the meters are fed.
    Compander2::processTogether(jobs, jobCount, m);
    followMeters(fed, count, m);
    bands.mix(L, R, m);
}

namespace {

// The meters of kBands bands stepped side by side: each band's pair is independent of the others,
// so their steps overlap instead of waiting on one another.
template <std::size_t kBands>
[[gnu::always_inline]] inline void followTogether(const MultiBandCompander::MeterFeed* fed, std::int32_t m)
{
    // Two followers per band, left at an even slot and right at the next odd one, the same layout
    // as x below.
    Follower* followers[2 * kBands];
    for (std::size_t b = 0; b < kBands; ++b) {
        followers[2 * b] = &fed[b].meters[0];
        followers[2 * b + 1] = &fed[b].meters[1];
    }
    Follower::GroupRun<2 * kBands> follow(followers);
    for (std::int32_t i = 0; i < m; ++i) {
        float x[2 * kBands];
        for (std::size_t b = 0; b < kBands; ++b) {
            x[2 * b] = fed[b].left[i];
            x[2 * b + 1] = fed[b].right[i];
        }
        follow.step(x);
    }
    // store gets the same pointer array as the constructor, keeping each follower in its slot.
    follow.store(followers);
}

} // namespace

void MultiBandCompander::followMeters(const MeterFeed* fed, int count, std::int32_t m)
{
    // Each band count has its own fixed-size instantiation; 0, when no band was processed, feeds
    // nothing.
    switch (count) {
    case 1: followTogether<1>(fed, m); break;
    case 2: followTogether<2>(fed, m); break;
    case 3: followTogether<3>(fed, m); break;
    case 4: followTogether<4>(fed, m); break;
    case 5: followTogether<5>(fed, m); break;
    default: break;
    }
}

// Each wrapper runs one band's compander and meters on their own, over at most 4096 frames, with
// no solo check.
void MultiBandCompander::processBand1(std::int32_t n) { processBand(1, n); }
void MultiBandCompander::processBand2(std::int32_t n) { processBand(2, n); }
void MultiBandCompander::processBand3(std::int32_t n) { processBand(3, n); }
void MultiBandCompander::processBand4(std::int32_t n) { processBand(4, n); }
void MultiBandCompander::processBand5(std::int32_t n) { processBand(5, n); }

MultiBandCompander::Band MultiBandCompander::band(std::int32_t number)
{
    switch (number) {
    case 1:
        // Only bands 1 and 2 pass true for runsWhateverTheSwitch.
        return {fCompanderBypassLP, fCompanderModeLP, companderLP, follower1, bands.getLPLeft(), bands.getLPRight(), true, bands.fGainLP};
    case 2:
        return {fCompanderBypassBPL, fCompanderModeBPL, companderBPL, follower2, bands.getBPLLeft(), bands.getBPLRight(), true, bands.fGainBPL};
    case 3:
        return {fCompanderBypassBP, fCompanderModeBP, companderBP, follower3, bands.getBPLeft(), bands.getBPRight(), false, bands.fGainBP};
    case 4:
        return {fCompanderBypassBPH, fCompanderModeBPH, companderBPH, follower4, bands.getBPHLeft(), bands.getBPHRight(), false, bands.fGainBPH};
    default:
        return {fCompanderBypassHP, fCompanderModeHP, companderHP, follower5, bands.getHPLeft(), bands.getHPRight(), false, bands.fGainHP};
    }
}

// Bands 1 and 2 run their compander whenever they are asked to; bands 3 to 5 only while their
// switch is on. Without solo the switch was checked before, so the difference shows only for a
// soloed band, whose meters are fed either way.
bool MultiBandCompander::companderJob(std::int32_t number, Compander2::Job& job)
{
    Band b = band(number);
    // With bypass 1, soloed band 1 still gets a job, while soloed band 3 gets none.
    if (!(b.runsWhateverTheSwitch || b.bypass == 0.0f))
        return false;
    const Compander2::Stereo stereo =
        Compander2::stereoOf(saturatingTruncate<std::int32_t>(b.mode), b.compander.stereoOfMode());
    job = {&b.compander, b.left, b.right, stereo};
    return true;
}

void MultiBandCompander::compandBand(std::int32_t number, std::int32_t n)
{
    Compander2::Job job;
    if (companderJob(number, job))
        Compander2::processTogether(&job, 1, std::min(n, kBandBufferFrames));
}

void MultiBandCompander::processBand(std::int32_t number, std::int32_t n)
{
    // The compander runs before the meters, the same order as in processBuffer.
    compandBand(number, n);
    Band b = band(number);
    const MeterFeed fed{b.meters, b.left, b.right};
    followMeters(&fed, 1, std::min(n, kBandBufferFrames));
}
