/*
 * Implements the crossover's state-variable filter. processParameters turns the cutoff, scaled
 * through the modulator's frequency scaling, and the resonance into the cf, cq and booster
 * coefficients. filter then runs one to four stages, each fed the same half-scaled input, and
 * returns the last stage's high-pass or low-pass value times booster. The three-pointer forms also
 * write the remainder, input minus output. The buffer forms first check sharesOneStage: while it
 * holds, they run one Run on local copies of the shared stage and store it back to every running
 * stage; otherwise they take the per-sample path.
 */
#include "src/audio/SVFilter4Pole1.h"

#include <cmath>

#include "src/audio/SaturatingTruncate.h"

#include <bit>

SVFilter4Pole1::SVFilter4Pole1()
    : fPoles(3.0f)
    , fMode(0.0f)
    , fSamplerate(48000.0f)
    , f(0.0f)
    , fCutoff(0.5f)
    , fResonance(0.0f)
    , cutoff(0.5f)
    , resonance(0.0f)
    , booster(0.0f)
    , cf(0.0f)
    , cq(0.0f)
    , b1(0.0f), r1(0.0f), b2(0.0f), r2(0.0f), b3(0.0f), r3(0.0f), b4(0.0f), r4(0.0f)
{
    init();
}

void SVFilter4Pole1::init()
{
    cutoff = resonance = booster = cf = cq = 0.0f;
    b1 = r1 = b2 = r2 = b3 = r3 = b4 = r4 = 0.0f;
    reset();
}

void SVFilter4Pole1::reset()
{
    // Zeroing cutoff and resonance forces processParameters to recompute: the clamped cutoff is at
    // least 0.0012, so it never matches 0.
    cutoff = resonance = booster = cf = cq = 0.0f;
    b1 = r1 = b2 = r2 = b3 = r3 = b4 = r4 = 0.0f;
    fMode = 0.0f;
    fCutoff = 0.5f;
    fResonance = 0.0f;
    processParameters();
}

void SVFilter4Pole1::setCutoff(float value)
{
    fCutoff = value;
    processParameters();
}

void SVFilter4Pole1::setSamplerate(float rate)
{
    fSamplerate = rate;
}

void SVFilter4Pole1::processParameters()
{
    // Below the floor the filter's poles would come too close to the unit circle for single
    // precision; every cutoff up to about 0.237 lands on it.
    float c = Modulator::getValueFrequencyScaled(fCutoff);
    if (static_cast<double>(c) < 0.0012)
        c = 0.0012f;
    else if (c > 1.0f)
        c = 1.0f;
    const float r = fResonance < 0.0f ? 0.0f : (fResonance > 1.0f ? 1.0f : fResonance);
    if (c == cutoff && r == resonance)
        return;
    cutoff = c;
    resonance = r;
    // Example: resonance 0 with clamped cutoff 1 gives q = 0.05, booster = 1.65 and cq = 1/(0.05 ×
    // 1 × 25) = 0.8. Resonance 1 gives q = 1.05 and booster = 0.65.
    const float q = r * r + 0.05f;
    booster = 0.7f + (1.0f - q);
    cf = c;
    cq = 1.0f / (q * (1.0f + (1.0f - c)) * 25.0f);
}

template <SVFilter4Pole1::Form form>
float SVFilter4Pole1::filter(float x)
{
    const float in = 0.5f * x;
    float highPass = 0.0f;
    float lowPass = 0.0f;
    // Each stage reads `in`, not the previous stage's output, and overwrites highPass and lowPass,
    // so only the last running stage's values reach the result.
    auto stage = [&](float& b, float& r) {
        const float rNext = r + cf * b;
        highPass = in - rNext - cq * b;
        b = b + cf * highPass;
        r = rNext;
        lowPass = rNext;
    };
    stage(b1, r1);
    if (fPoles > 1.0f)
        stage(b2, r2);
    if (fPoles > 2.0f)
        stage(b3, r3);
    if (fPoles > 3.0f)
        stage(b4, r4);
    return (form == Form::HighPass ? highPass : lowPass) * booster;
}

void SVFilter4Pole1::processSampleHP(float* x)
{
    *x = filter<Form::HighPass>(*x);
}

void SVFilter4Pole1::processSampleLP(float* x)
{
    *x = filter<Form::LowPass>(*x);
}

void SVFilter4Pole1::processSampleHP(const float* in, float* out, float* rest)
{
    float y = *in;
    processSampleHP(&y);
    *out = y;
    *rest = *in - y;
}

void SVFilter4Pole1::processSampleLP(const float* in, float* out, float* rest)
{
    float y = *in;
    processSampleLP(&y);
    *out = y;
    *rest = *in - y;
}

int SVFilter4Pole1::runningStages() const
{
    return 1 + (fPoles > 1.0f ? 1 : 0) + (fPoles > 2.0f ? 1 : 0) + (fPoles > 3.0f ? 1 : 0);
}

bool SVFilter4Pole1::sharesOneStage() const
{
    // Bit for bit, so that signed zeros and NaNs count as different.
    auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
    const int stages = runningStages();
    return (stages < 2 || (same(b2, b1) && same(r2, r1))) && (stages < 3 || (same(b3, b1) && same(r3, r1)))
           && (stages < 4 || (same(b4, b1) && same(r4, r1)));
}

void SVFilter4Pole1::Run::store(SVFilter4Pole1& filter) const
{
    // Stages that are not running keep their old values. If fPoles later adds a stage,
    // sharesOneStage can fail and the buffer forms fall back to the per-sample path.
    const int stages = filter.runningStages();
    filter.b1 = b;
    filter.r1 = r;
    if (stages > 1) {
        filter.b2 = b;
        filter.r2 = r;
    }
    if (stages > 2) {
        filter.b3 = b;
        filter.r3 = r;
    }
    if (stages > 3) {
        filter.b4 = b;
        filter.r4 = r;
    }
}

void SVFilter4Pole1::processBufferHP(const float* in, float* out, float* rest, std::int32_t n)
{
    if (!sharesOneStage()) {
        for (std::int32_t i = 0; i < n; ++i)
            processSampleHP(in + i, out + i, rest + i);
        return;
    }
    Run run(*this);
    for (std::int32_t i = 0; i < n; ++i) {
        const float y = run.highPass(in[i]);
        out[i] = y;
        rest[i] = in[i] - y; // read after out is written, as the one-sample form does
    }
    run.store(*this);
}

void SVFilter4Pole1::processBufferLP(const float* in, float* out, float* rest, std::int32_t n)
{
    if (!sharesOneStage()) {
        for (std::int32_t i = 0; i < n; ++i)
            processSampleLP(in + i, out + i, rest + i);
        return;
    }
    Run run(*this);
    for (std::int32_t i = 0; i < n; ++i) {
        const float y = run.lowPass(in[i]);
        out[i] = y;
        rest[i] = in[i] - y; // read after out is written, as the one-sample form does
    }
    run.store(*this);
}

float SVFilter4Pole1::getFrequency() const { return frequencyOfCutoff(fCutoff); }

float SVFilter4Pole1::frequencyOfCutoff(float cutoff)
{
    // Example: cutoff 0.5 gives 63.5, truncated to freqTable[63]; cutoff 1 gives index 127.
    // Anything from about 1.008 up gives 0, and NaN truncates to index 0, giving freqTable[0]
    // rather than 0.
    const std::int32_t i = saturatingTruncate<std::int32_t>(cutoff * 127.0f);
    if (i < 0)
        return 0.0f;
    if (i <= 127)
        return Modulator::tables().freqTable[static_cast<std::size_t>(i)];
    return 0.0f;
}

const float* SVFilter4Pole1::getFrequencyScale() const
{
    return Modulator::tables().waveRampLogDown.data();
}

void SVFilter4Pole1::clearState()
{
    // With every stage zeroed, the stages are equal again, so sharesOneStage holds and the buffer
    // forms return to the single-stage path.
    b1 = r1 = b2 = r2 = b3 = r3 = b4 = r4 = 0.0f;
}

bool SVFilter4Pole1::hasFiniteState() const
{
    // A NaN or infinity anywhere makes the sum non-finite.
    return std::isfinite(b1 + r1 + b2 + r2 + b3 + r3 + b4 + r4);
}
