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

Compander2::Stereo Compander2::stereoOf(std::int32_t mode, Stereo otherwise)
{
    switch (mode) {
    case 1:
        return Stereo::Linked;
    case 2:
        return Stereo::Independent;
    case 3:
        return Stereo::Linked2;
    default:
        return otherwise;
    }
}

Compander2::Stereo Compander2::stereoOfMode() const
{
    return stereoOf(lMode, Stereo::Independent);
}

void Compander2::processBuffers(float* L, float* R, std::int64_t n) { processAlone(stereoOfMode(), L, R, n); }
void Compander2::processBuffersLinked(float* L, float* R, std::int64_t n) { processAlone(Stereo::Linked, L, R, n); }
void Compander2::processBuffersIndependent(float* L, float* R, std::int64_t n) { processAlone(Stereo::Independent, L, R, n); }
void Compander2::processBuffersLinked2(float* L, float* R, std::int64_t n) { processAlone(Stereo::Linked2, L, R, n); }

void Compander2::processAlone(Stereo stereo, float* L, float* R, std::int64_t n)
{
    const Job job{this, L, R, stereo};
    processTogether(&job, 1, n);
}

namespace {

using Quad = float __attribute__((vector_size(16)));

// A frame's value (V = float) or four consecutive frames' values in vector lanes (V = Quad).
template <typename V>
[[gnu::always_inline]] inline V load(const float* x)
{
    V v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store(float* x, V v)
{
    std::memcpy(x, &v, sizeof v);
}

} // namespace

// The factor for a followed peak as getPeak() gives it, for one frame (V = float) or lane by lane
// for four (V = Quad). At the threshold (a peak of exactly 1) the band passes; above it the band
// is scaled back to the threshold level; below it the multiplier raises (positive) or lowers
// (negative) quiet passages, up to a factor of 1 + multiplier on silence. Below 1 the clamped
// peak of getPeakInverted() is the peak itself held at 0 from below. Written with selects only
// (lane masks on vectors), so every lane computes what a single frame computes.
template <typename V>
[[gnu::always_inline]] inline V Compander2::factorOfPeak(V peak, float multiplier)
{
    const V zero{};
    const V one = zero + 1.0f;
    const V limited = peak < zero ? zero : peak;
    const V below = one + (one - limited) * multiplier;
    const V above = one / peak;
    return peak == one ? one : (peak > one ? above : below);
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

// The factors of the followed peaks applied to one frame (V = float) or four (V = Quad) in place,
// and the wet band mixed with the dry one.
template <Compander2::Stereo mode, typename V>
[[gnu::always_inline]] inline void Compander2::applyFrames(const Mix& mix, float* left, float* right, const float* peak0, const float* peak1)
{
    const V factor0 = factorOfPeak(load<V>(peak0), mix.multiplier);
    const V factor1 = mode == Stereo::Independent ? factorOfPeak(load<V>(peak1), mix.multiplier) : factor0;
    const V x = load<V>(left);
    const V y = load<V>(right);
    const V l = x * mix.threshold * factor0 * mix.outputScale;
    const V r = y * mix.threshold * factor1 * mix.outputScale;
    if (mix.inverted) {
        store(left, x - l);
        store(right, y - r);
    } else {
        store(left, l * mix.wet + x * mix.dry);
        store(right, r * mix.wet + y * mix.dry);
    }
}

// Four frames at a time in vector lanes, the rest one by one.
template <Compander2::Stereo mode>
[[gnu::always_inline]] inline void Compander2::applyStage(float* left, float* right, std::int64_t count, const float* peak0, const float* peak1) const
{
    // The threshold scale cancels in the wet band, which is input × factor × gain.
    const Mix mix{vThreshold, vThresholdInv * fGain, fMultiplier, fMix, 1.0f - fMix, bInverted};
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4)
        applyFrames<mode, Quad>(mix, left + i, right + i, peak0 + i, peak1 + i);
    for (; i < count; ++i)
        applyFrames<mode, float>(mix, left + i, right + i, peak0 + i, peak1 + i);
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
