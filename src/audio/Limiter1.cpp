/*
 * Holds one limiter channel's normalised settings and turns them into threshold, trim, attack,
 * release and gain coefficients.
 */
#include "src/audio/Limiter1.h"

#include <cmath>

Limiter1::Limiter1()
    : fGain(0.5f)
    , fAttack(0.1f)
    , fRelease(0.66f)
    , fThreshold(0.9f)
    , fTrim(0.6f)
    , fKnee(1.0f)
    , fMix(1.0f)
    , fInvert(0.0f)
    , thresh(0.0f)
    , att(0.0f)
    , rel(0.0f)
    , trim(0.0f)
    , level(0.0f)
    , gain(1.0f)
    , pgain(1.0f)
{
}

void Limiter1::reset()
{
    updateParameters();
    level = 0.0f;
}

void Limiter1::updateParameters()
{
    pgain = 2.0f * fGain;
    // The knee setting flips the threshold mapping: with fThreshold 1 it gives 10⁰ = 1 at fKnee ≤
    // 0.5, otherwise 10⁻¹ = 0.1.
    thresh = fKnee <= 0.5f ? std::pow(10.0f, 2.0f * fThreshold - 2.0f) : std::pow(10.0f, 1.0f - 2.0f * fThreshold);
    trim = std::pow(10.0f, 2.0f * fTrim - 1.0f);
    att = std::pow(10.0f, -2.0f * fAttack);
    rel = std::pow(10.0f, -2.0f - 3.0f * fRelease);
}
