/*
 * Groups two limiter channels with a mid/side splitter; setting the rate resets all three.
 */
#include "src/audio/Limiter2.h"

Limiter2::Limiter2()
    : fSamplerate(48000.0f)
{
    setSamplerate(48000.0f);
}

void Limiter2::setSamplerate(float rate)
{
    fSamplerate = rate;
    reset();
}

void Limiter2::reset()
{
    l[0].reset();
    l[1].reset();
    ms.reset();
}

void Limiter2::init() {}
