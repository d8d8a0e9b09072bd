#include "src/audio/Compander2.h"

#include <algorithm>
#include <cstring>

Compander2::Compander2()
    : fSamplerate(48000.0f)
    , fMultiplier(0.0f)
    , lMode(0)
    , fMix(1.0f)
    , fGain(0.5f)
    , vThreshold(0.5f)
    , vThresholdInv(0.5f)
    , factor{1.0f, 1.0f}
    , bInverted(false)
{
    setSamplerate(48000.0f);
    init();
    setGain(0.5f);
    setMix(1.0f);
    setThreshold(0.5f);
    setMultiplier(0.0f);
    setInverted(false);
    setMode(0);
}

void Compander2::setAttack(float seconds)
{
    inputFollower[0].setAttack(seconds);
    inputFollower[1].setAttack(seconds);
}

void Compander2::setRelease(float seconds)
{
    inputFollower[0].setRelease(seconds);
    inputFollower[1].setRelease(seconds);
}

void Compander2::setThreshold(float t)
{
    vThreshold = 0.05f + (1.0f - t) * 1.9f;
    if (vThreshold < 0.01f)
        vThreshold = 0.01f;
    vThresholdInv = 1.0f / vThreshold;
}

void Compander2::setMultiplier(float multiplier)
{
    fMultiplier = multiplier < -1.0f ? -1.0f : multiplier;
}

void Compander2::setGain(float g)
{
    fGain = 2.0f * g;
}

void Compander2::setMix(float mix)
{
    fMix = mix;
}

void Compander2::setInverted(bool inverted)
{
    bInverted = inverted;
}

void Compander2::setMode(std::int32_t mode)
{
    lMode = mode;
}

void Compander2::setSamplerate(float rate)
{
    fSamplerate = rate;
    for (Follower& follower : inputFollower)
        follower.setSamplerate(rate);
    for (Follower& follower : outputFollower)
        follower.setSamplerate(rate);
}

void Compander2::init()
{
    for (Follower& follower : inputFollower)
        follower.reset();
    for (Follower& follower : outputFollower)
        follower.reset();
    factor[0] = 1.0f;
    factor[1] = 1.0f;
}

void Compander2::reset()
{
    init();
}

float Compander2::getFactorL() const
{
    return factor[0];
}

float Compander2::getFactorR() const
{
    return factor[1];
}

Compander2::Stereo Compander2::stereoOfMode() const
{
    switch (lMode) {
    case 1:
        return Stereo::Linked;
    case 3:
        return Stereo::Linked2;
    default:
        return Stereo::Independent;
    }
}

void Compander2::processBuffers(float* L, float* R, std::int64_t n)
{
    const Job job{this, L, R, stereoOfMode()};
    processTogether(&job, 1, n);
}

void Compander2::processBuffersLinked(float* L, float* R, std::int64_t n)
{
    const Job job{this, L, R, Stereo::Linked};
    processTogether(&job, 1, n);
}

void Compander2::processBuffersIndependent(float* L, float* R, std::int64_t n)
{
    const Job job{this, L, R, Stereo::Independent};
    processTogether(&job, 1, n);
}

void Compander2::processBuffersLinked2(float* L, float* R, std::int64_t n)
{
    const Job job{this, L, R, Stereo::Linked2};
    processTogether(&job, 1, n);
}

// The factor for a followed peak as getPeak() gives it. At the threshold (a peak of exactly 1) the
// band passes; above it the band is scaled back to the threshold level; below it the multiplier
// raises (positive) or lowers (negative) quiet passages, up to a factor of 1 + multiplier on
// silence. Below 1 the clamped peak of getPeakInverted() is the peak itself
// held at 0 from below. Written with selects only, so a loop over it vectorises.
[[gnu::always_inline]] inline float Compander2::factorOfPeak(float peak, float multiplier)
{
    const float limited = peak < 0.0f ? 0.0f : peak;
    const float below = 1.0f + (1.0f - limited) * multiplier;
    const float above = 1.0f / peak;
    return peak == 1.0f ? 1.0f : (peak > 1.0f ? above : below);
}

template <Compander2::Stereo mode>
[[gnu::always_inline]] inline void Compander2::feedStage(const float* left, const float* right, std::int64_t count, float* in0, float* in1) const
{
    const float threshold = vThreshold;
    for (std::int64_t i = 0; i < count; ++i) {
        const float l = left[i] * threshold;
        const float r = right[i] * threshold;
        if constexpr (mode == Stereo::Linked) {
            in0[i] = (l + r) * 0.5f;
            in1[i] = (l - r) * 0.5f;
        } else {
            in0[i] = l;
            in1[i] = r;
        }
    }
}

[[gnu::always_inline]] inline void Compander2::feedStage(Stereo mode, const float* left, const float* right, std::int64_t count, float* in0, float* in1) const
{
    if (mode == Stereo::Linked)
        feedStage<Stereo::Linked>(left, right, count, in0, in1);
    else
        feedStage<Stereo::Independent>(left, right, count, in0, in1);
}

namespace {

using Quad = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Quad loadQuad(const float* x)
{
    Quad q;
    std::memcpy(&q, x, sizeof q);
    return q;
}

[[gnu::always_inline]] inline void storeQuad(float* x, Quad q) { std::memcpy(x, &q, sizeof q); }

// factorOfPeak() lane by lane: the same operations on each lane, selects as lane masks.
[[gnu::always_inline]] inline Quad factorsOfPeaks(Quad peak, Quad multiplier)
{
    const Quad zero{0.0f, 0.0f, 0.0f, 0.0f};
    const Quad one{1.0f, 1.0f, 1.0f, 1.0f};
    const Quad limited = peak < zero ? zero : peak;
    const Quad below = one + (one - limited) * multiplier;
    const Quad above = one / peak;
    return peak == one ? one : (peak > one ? above : below);
}

} // namespace

// Four frames at a time in vector lanes, the rest one by one; each lane computes exactly what the
// per-frame rule computes.
template <Compander2::Stereo mode>
[[gnu::always_inline]] inline void Compander2::applyStage(float* left, float* right, std::int64_t count, const float* peak0, const float* peak1) const
{
    const float threshold = vThreshold;
    // The threshold scale cancels here, so the wet band is input × factor × gain.
    const float outputScale = vThresholdInv * fGain;
    const float multiplier = fMultiplier;
    const float mix = fMix;
    const float dry = 1.0f - fMix;
    const bool inverted = bInverted;
    const Quad multipliers{multiplier, multiplier, multiplier, multiplier};
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const Quad factor0 = factorsOfPeaks(loadQuad(peak0 + i), multipliers);
        const Quad factor1 = mode == Stereo::Independent ? factorsOfPeaks(loadQuad(peak1 + i), multipliers) : factor0;
        const Quad x = loadQuad(left + i);
        const Quad y = loadQuad(right + i);
        const Quad l = x * threshold * factor0 * outputScale;
        const Quad r = y * threshold * factor1 * outputScale;
        if (inverted) {
            storeQuad(left + i, x - l);
            storeQuad(right + i, y - r);
        } else {
            storeQuad(left + i, l * mix + x * dry);
            storeQuad(right + i, r * mix + y * dry);
        }
    }
    for (; i < count; ++i) {
        const float factor0 = factorOfPeak(peak0[i], multiplier);
        const float factor1 = mode == Stereo::Independent ? factorOfPeak(peak1[i], multiplier) : factor0;
        const float l = left[i] * threshold * factor0 * outputScale;
        const float r = right[i] * threshold * factor1 * outputScale;
        if (inverted) {
            left[i] = left[i] - l;
            right[i] = right[i] - r;
        } else {
            left[i] = l * mix + left[i] * dry;
            right[i] = r * mix + right[i] * dry;
        }
    }
}

[[gnu::always_inline]] inline void Compander2::applyStage(Stereo mode, float* left, float* right, std::int64_t count, const float* peak0, const float* peak1) const
{
    if (mode == Stereo::Independent)
        applyStage<Stereo::Independent>(left, right, count, peak0, peak1);
    else
        applyStage<Stereo::Linked>(left, right, count, peak0, peak1);
}

void Compander2::finish(Stereo mode)
{
    factor[0] = factorOfPeak(inputFollower[0].getPeak(), fMultiplier);
    factor[1] = mode == Stereo::Independent ? factorOfPeak(inputFollower[1].getPeak(), fMultiplier) : factor[0];
}

// In stages: the followers' inputs are computed for the stage, the followers run over it (their
// steps depend on the last, the samples' arithmetic does not), then the factors and the wet and
// dry mix are computed for the whole stage. Every value is computed as the per-sample rule
// computes it. The output followers are not fed: nothing reads them.
template <std::size_t kJobs>
[[gnu::always_inline]] inline void Compander2::processSideBySide(const Job* jobs, std::int64_t n)
{
    Follower* followers[2 * kJobs];
    for (std::size_t j = 0; j < kJobs; ++j) {
        followers[2 * j] = &jobs[j].compander->inputFollower[0];
        followers[2 * j + 1] = &jobs[j].compander->inputFollower[1];
    }
    Follower::GroupRun<2 * kJobs> follow(followers);
    // The followers' inputs, overwritten with the followed peaks.
    float first[kJobs][kStageFrames];
    float second[kJobs][kStageFrames];

    for (std::int64_t start = 0; start < n; start += kStageFrames) {
        const std::int64_t count = std::min(kStageFrames, n - start);
        for (std::size_t j = 0; j < kJobs; ++j)
            jobs[j].compander->feedStage(jobs[j].stereo, jobs[j].left + start, jobs[j].right + start, count, first[j], second[j]);
        for (std::int64_t i = 0; i < count; ++i) {
            float x[2 * kJobs];
            for (std::size_t j = 0; j < kJobs; ++j) {
                x[2 * j] = first[j][i];
                x[2 * j + 1] = second[j][i];
            }
            follow.step(x);
            for (std::size_t j = 0; j < kJobs; ++j) {
                first[j][i] = follow.peakOf(2 * j);
                second[j][i] = follow.peakOf(2 * j + 1);
            }
        }
        for (std::size_t j = 0; j < kJobs; ++j)
            jobs[j].compander->applyStage(jobs[j].stereo, jobs[j].left + start, jobs[j].right + start, count, first[j], second[j]);
    }
    follow.store(followers);
    for (std::size_t j = 0; j < kJobs; ++j)
        jobs[j].compander->finish(jobs[j].stereo);
}

void Compander2::processTogether(const Job* jobs, int count, std::int64_t n)
{
    if (n <= 0)
        return;
    switch (count) {
    case 1: processSideBySide<1>(jobs, n); break;
    case 2: processSideBySide<2>(jobs, n); break;
    case 3: processSideBySide<3>(jobs, n); break;
    case 4: processSideBySide<4>(jobs, n); break;
    case 5: processSideBySide<5>(jobs, n); break;
    default: break;
    }
}
