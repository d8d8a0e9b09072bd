/*
 * Holds the noise source's settings and generator state: construction clears the state and derives
 * the frequency in Hz from the normalised frequency and a 44100 Hz rate.
 */
#include "src/audio/NoiseOscillator.h"

NoiseOscillator::NoiseOscillator()
    : randseed(33333)
    , fFrequency(1.0f)
    , fVolume(1.0f)
    , lMode(0)
    , samplerate(44100.0f)
    , freq(44100.0f)
    , noise(0.0f)
    , noise2(0.0f)
    , last(0.0f)
    , inc(0.0f)
    , skip(0.0f)
{
    init();
    setSamplerate(44100.0f);
    setFrequency(fFrequency);
}

void NoiseOscillator::init()
{
    noise = 0.0f;
    noise2 = 0.0f;
    last = 0.0f;
    inc = 0.0f;
    skip = 0.0f;
}

void NoiseOscillator::setSamplerate(float rate)
{
    samplerate = rate;
    // Example: normalised 0.5 at 48000 gives 24000 Hz. A normalised 0 gives 1 Hz here, but 0 Hz
    // through setFrequency, which does not clamp.
    freq = fFrequency * samplerate;
    if (freq < 1.0f)
        freq = 1.0f;
    else if (freq > samplerate)
        freq = samplerate;
}

void NoiseOscillator::setFrequency(float frequency)
{
    fFrequency = frequency < 0.0f ? 0.0f : (frequency > 1.0f ? 1.0f : frequency);
    freq = fFrequency * samplerate;
}
