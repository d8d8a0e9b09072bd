#pragma once
// The noise source carried inside every Modulator: it holds its seed, rate and frequency settings
// and the state of its generator, and generates nothing in this engine.

#include <cstdint>

class NoiseOscillator {
public:
    NoiseOscillator();

    // Clears the generator state. [any thread]
    void init();
    // Stores the rate; the frequency in Hz follows, kept within 1 … rate. [any thread]
    void setSamplerate(float rate);
    // Normalised frequency clamped to 0 … 1; the frequency in Hz follows. [any thread]
    void setFrequency(float frequency);

    std::uint32_t randseed;
    float fFrequency;   // normalised 0 … 1
    float fVolume;
    std::int64_t lMode;
    float samplerate;   // Hz
    float freq;         // Hz: fFrequency × samplerate
    float noise;
    float noise2;
    float last;
    float inc;
    float skip;
};
