#include "src/audio/Follower.h"

#include "src/audio/SaturatingTruncate.h"

#include <cmath>

namespace {
constexpr float kMinimumStepSamples = 16.0f;

// The per-sample step of a time in samples; a subnormal step is flushed so that the follower
// never does subnormal arithmetic.
double stepFor(float samples)
{
    const double step = 1.0 / static_cast<double>(samples);
    return std::fpclassify(step) == FP_SUBNORMAL ? 0.0 : step;
}

// Sets the rise or the fall: a time in seconds (ignored outside 0 … longest) is kept, with its
// length in samples at `rate` (at least kMinimumStepSamples) and the step per sample that covers
// a full step of 1 in that length.
void setStageTime(float seconds, float longest, float rate, float& kept, float& samples, double& step)
{
    if (!(seconds >= 0.0f && seconds <= longest))
        return;
    kept = seconds;
    samples = kept * rate;
    if (samples < kMinimumStepSamples)
        samples = kMinimumStepSamples;
    step = stepFor(samples);
}
} // namespace

Follower::Follower()
    : fSamplerate(48000.0f)
    , fAttack(0.01f)
    , fRelease(1.0f)
    , fDecay(0.001f)
    , attackTime(480.0f)
    , releaseTime(48000.0f)
    , decayTime(48)
    , increase(0.0)
    , decrease(0.0)
    , currentPeak(0.0)
{
    setSamplerate(48000.0f);
    init();
}

void Follower::setSamplerate(float rate)
{
    fSamplerate = rate;
    setAttack(0.01f);
    setRelease(0.5f);
    setDecay(0.0001f);
}

void Follower::setAttack(float seconds)
{
    setStageTime(seconds, 1.0f, fSamplerate, fAttack, attackTime, increase);
}

void Follower::setRelease(float seconds)
{
    setStageTime(seconds, 10.0f, fSamplerate, fRelease, releaseTime, decrease);
}

void Follower::setDecay(float seconds)
{
    if (!(seconds >= 0.0f && seconds <= 1.0f))
        return;
    fDecay = seconds;
    decayTime = holdSamples();
}

std::int32_t Follower::holdSamples() const
{
    return saturatingTruncate<std::int32_t>(fDecay * fSamplerate);
}

void Follower::init()
{
    currentPeak = 0.0;
}

void Follower::reset()
{
    currentPeak = 0.0;
}

void Follower::processSample(const float* x)
{
    Run run(*this);
    run.step(*x);
    run.store(*this);
}

void Follower::processBuffer(const float* x, std::int64_t n)
{
    Run run(*this);
    for (std::int64_t i = 0; i < n; ++i)
        run.step(x[i]);
    run.store(*this);
}

float Follower::getPeak() const
{
    return static_cast<float>(currentPeak);
}

float Follower::getPeakLimited() const
{
    const double limited = currentPeak < 0.0 ? 0.0 : (currentPeak > 1.0 ? 1.0 : currentPeak);
    return static_cast<float>(limited);
}

float Follower::getPeakInverted() const
{
    return 1.0f - getPeakLimited();
}
