#pragma once
// Shifts the pitch of a signal by a factor that glides to each new setting over 12 analysed frames:
// a phase vocoder stretches the spectrum (output bin k takes input bin k/s, at s times its true
// frequency) and resynthesises it with accumulated phases. With the factor exactly 1 the signal
// passes untouched and without delay.
//
// Threads: construction runs while no render call runs; setShift and process belong to the
// render thread (or to a thread that owns the processor while no render call runs). Nothing
// allocates after construction.

#include "src/audio/FFTBase.h"
#include "src/audio/Interpolator2.h"

namespace SPECTRO {

class PitchShifter : public FFTBase {
public:
    // Frame size, overlap, sample rate in Hz. Factor 1; components above half the sample rate are
    // dropped. [while not rendering]
    PitchShifter(int frameSize, int overlap, float samplerate);
    ~PitchShifter() override;

    // Shifts `count` samples in place; with the factor exactly 1 nothing happens. [render thread]
    void process(float* samples, int count) override;

    // The target factor; the factor in use glides to it over 12 analysed frames. [render thread]
    virtual void setShift(float shift);
    virtual float getShift();

    // Transforms the completed frame and, while shifting, analyses it. [render thread]
    void onBufferReady() override;
    // Shifts the analysed spectrum and resynthesises it. [render thread]
    void onAnalysis(float* freq, float* mag) override;
    using FFTBase::onComplex;
    // Nothing to do: the shift happens at the analysis. [render thread]
    virtual void onComplex();
    // Builds the shifted spectrum in `complex` from the last analysis. [render thread]
    virtual void shiftPitch();

protected:
    float fShift = 1.0f;
    Interpolator2 interpolator;
    DynaBuffer synFrequencies;
    DynaBuffer synMagnitudes;
    DynaBuffer sumPhases;
    float fFrequencyLimit = 0.0f;
};

} // namespace SPECTRO
