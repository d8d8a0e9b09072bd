/*
 * Passes stereo settings to the two Tube1 stages. setSamplerate ends in reset(), so any rate
 * change also restores drive 0.1, blend 1 and mix 1.
 */
#include "src/audio/Tube2.h"

Tube2::Tube2()
    : fSamplerate(48000.0f)
    , fBlend(1.0f)
    , fDrive(0.1f)
    , fMix(1.0f)
{
    // Each Tube1 leaves its constructor with cleared coefficients, and this call recomputes them.
    setSamplerate(48000.0f);
}

void Tube2::setDrive(float drive)
{
    fDrive = drive;
    t[0].setDrive(fDrive);
    t[1].setDrive(fDrive);
}

void Tube2::setBlend(float blend)
{
    fBlend = blend;
    t[0].setBlend(fBlend);
    t[1].setBlend(fBlend);
}

void Tube2::setMix(float mix)
{
    fMix = mix > 1.0f ? 1.0f : (mix < 0.0f ? 0.0f : mix);
    t[0].fMix = fMix;
    t[1].fMix = fMix;
}

void Tube2::setSamplerate(float rate)
{
    fSamplerate = rate;
    t[0].setSamplerate(rate);
    t[1].setSamplerate(rate);
    reset();
}

void Tube2::reset()
{
    ms.reset();
    t[0].reset();
    t[1].reset();
    setDrive(0.1f);
    setBlend(1.0f);
    setMix(1.0f);
}

void Tube2::init() {}
