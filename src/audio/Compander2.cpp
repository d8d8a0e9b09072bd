#include "src/audio/Compander2.h"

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

void Compander2::processBuffers(float* L, float* R, std::int64_t n)
{
    switch (lMode) {
    case 1:
        processBuffersLinked(L, R, n);
        break;
    case 3:
        processBuffersLinked2(L, R, n);
        break;
    default:
        processBuffersIndependent(L, R, n);
        break;
    }
}

void Compander2::processBuffersLinked(float* L, float* R, std::int64_t n)
{
    process<Stereo::Linked>(L, R, n);
}

void Compander2::processBuffersIndependent(float* L, float* R, std::int64_t n)
{
    process<Stereo::Independent>(L, R, n);
}

void Compander2::processBuffersLinked2(float* L, float* R, std::int64_t n)
{
    process<Stereo::Linked2>(L, R, n);
}

// At the threshold (a followed peak of exactly 1) the band passes; above it the band is scaled
// back to the threshold level; below it the multiplier raises (positive) or lowers (negative)
// quiet passages, up to a factor of 1 + multiplier on silence.
float Compander2::factorFor(const Follower& follower) const
{
    const float peak = follower.getPeak();
    if (peak == 1.0f)
        return 1.0f;
    if (peak > 1.0f)
        return 1.0f / peak;
    return 1.0f + follower.getPeakInverted() * fMultiplier;
}

template <Compander2::Stereo mode>
void Compander2::process(float* L, float* R, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i) {
        float l = L[i] * vThreshold;
        float r = R[i] * vThreshold;

        if constexpr (mode == Stereo::Linked) {
            const float mid = (l + r) * 0.5f;
            const float side = (l - r) * 0.5f;
            inputFollower[0].processSample(&mid);
            inputFollower[1].processSample(&side);
        } else {
            inputFollower[0].processSample(&l);
            inputFollower[1].processSample(&r);
        }

        factor[0] = factorFor(inputFollower[0]);
        factor[1] = mode == Stereo::Independent ? factorFor(inputFollower[1]) : factor[0];

        // The threshold scale cancels here, so the wet band is input × factor × gain.
        const float outputScale = vThresholdInv * fGain;
        l = l * factor[0] * outputScale;
        r = r * factor[1] * outputScale;

        if (bInverted) {
            L[i] = L[i] - l;
            R[i] = R[i] - r;
        } else {
            L[i] = l * fMix + L[i] * (1.0f - fMix);
            R[i] = r * fMix + R[i] * (1.0f - fMix);
        }

        if constexpr (mode == Stereo::Linked) {
            const float mid = (l + r) * 0.5f;
            const float side = (l - r) * 0.5f;
            outputFollower[0].processSample(&mid);
            outputFollower[1].processSample(&side);
        } else {
            outputFollower[0].processSample(&l);
            outputFollower[1].processSample(&r);
        }
    }
}
