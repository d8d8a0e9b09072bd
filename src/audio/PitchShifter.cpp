#include "src/audio/PitchShifter.h"

#include "src/audio/AuxiliaryFunctions.h"

#include <algorithm>
#include <cmath>

namespace SPECTRO {

namespace {
// Analysed frames over which the factor in use glides to a new setting.
constexpr long kGlideFrames = 12;
} // namespace

PitchShifter::PitchShifter(int frameSize, int overlap, float samplerate)
    : FFTBase(frameSize, overlap, samplerate)
{
    const int bins = fftFrameSize2 + 1;
    synFrequencies.ensure(bins);
    synMagnitudes.ensure(bins);
    sumPhases.ensure(bins);
    interpolator.setInitialValue(fShift);
    fFrequencyLimit = fSamplerate / 2.0f;
}

PitchShifter::~PitchShifter() = default;

void PitchShifter::process(float* samples, int count)
{
    if (samples == nullptr || fShift == 1.0f)
        return;
    for (int i = 0; i < count; ++i) {
        if (!pushSample(samples[i], &samples[i]))
            return;
    }
}

void PitchShifter::setShift(float shift)
{
    fShift = shift;
    interpolator.setDestinationValue(shift, kGlideFrames);
}

float PitchShifter::getShift() { return fShift; }

void PitchShifter::onBufferReady()
{
    buffer2complex(nullptr, nullptr);
    if (fShift != 1.0f)
        complex2frequencies(nullptr);
}

void PitchShifter::onAnalysis(float* /*freq*/, float* /*mag*/)
{
    if (fShift != 1.0f)
        shiftPitch();
    complex2buffer(nullptr, nullptr);
}

void PitchShifter::onComplex() {}

void PitchShifter::shiftPitch()
{
    const int bins = fftFrameSize2 + 1;
    if (!hasBuffer(magnitudes, bins) || !hasBuffer(frequencies, bins) || !hasBuffer(synMagnitudes, bins)
        || !hasBuffer(synFrequencies, bins) || !hasBuffer(sumPhases, bins) || !hasBuffer(complex, 2 * fftFrameSize))
        return;
    magnitudes[0] = 0.0f;
    frequencies[0] = 0.0f;
    synMagnitudes.clear();
    synFrequencies.clear();

    const float s = interpolator.getValue();
    // A factor that is not a positive number leaves the spectrum as analysed (a NaN would
    // otherwise stay in the phase accumulator for good).
    if (!(s > 0.0f) || !std::isfinite(s))
        return;
    for (int k = 0; k < bins; ++k) {
        const int j = round1(static_cast<float>(k) / s);
        if (j < 0 || j >= bins)
            continue;
        const float shifted = frequencies[j] * s;
        if (shifted > fFrequencyLimit)
            continue;
        synMagnitudes[k] = magnitudes[j];
        synFrequencies[k] = shifted;
    }
    // Phases advance by each component's own frequency from frame to frame.
    frequencies2complex(synMagnitudes.getBuffer(), synFrequencies.getBuffer(), sumPhases.getBuffer(), nullptr);
    // Only positive frequencies are resynthesised.
    std::fill(complex.getBuffer() + fftFrameSize + 2, complex.getBuffer() + 2 * fftFrameSize, 0.0f);
}

} // namespace SPECTRO
