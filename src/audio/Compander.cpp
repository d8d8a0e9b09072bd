/*
 * Sets up the spare compander at 48000 Hz with multiplier 1 and not inverted, with both followers
 * cleared and factor 1; reset simply runs init.
 */
#include "src/audio/Compander.h"

Compander::Compander()
    : fSamplerate(48000.0f)
    , fMultiplier(1.0f)
    , factor(1.0f)
    , bInverted(false)
{
    setSamplerate(48000.0f);
    init();
    setMultiplier(1.0f);
    setInverted(false);
}

void Compander::init()
{
    inputFollower.reset();
    outputFollower.reset();
    factor = 1.0f;
}

void Compander::reset()
{
    init();
}

void Compander::setSamplerate(float rate)
{
    fSamplerate = rate;
    inputFollower.setSamplerate(fSamplerate);
    outputFollower.setSamplerate(fSamplerate);
}

void Compander::setMultiplier(float multiplier)
{
    // -1.5 becomes -1, while NaN fails the comparison and is stored as given.
    fMultiplier = multiplier < -1.0f ? -1.0f : multiplier;
}

void Compander::setInverted(bool inverted)
{
    bInverted = inverted;
}
