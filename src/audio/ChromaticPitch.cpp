/*
 * Extends the chromatic filter with a pitch factor per tone and a mode that onComplex switches on.
 * Modes 0 and 1 rebuild the spectrum the same way. hasSynthesisBuffers checks every buffer,
 * beginSynthesis clears the syn buffers, moveBins fills them, and finishSynthesis turns them back
 * into complex by phase accumulation. filter2 writes complex directly with the analysed phases.
 * The band modes read the inherited filterBands; the pitch setters fill pitches.
 */
#include "src/audio/ChromaticPitch.h"

#include "src/audio/AuxiliaryFunctions.h"

#include <algorithm>
#include <cmath>

namespace SPECTRO {

ChromaticPitch::ChromaticPitch(int frameSize, int overlap, float samplerate)
    : ChromaticFilter(frameSize, overlap, samplerate)
{
    const int bins = fftFrameSize2 + 1;
    // beginSynthesis does not clear sumPhases, so the accumulated phase carries over from frame to
    // frame.
    synFrequencies.ensure(bins);
    synMagnitudes.ensure(bins);
    sumPhases.ensure(bins);
    std::fill(std::begin(pitches), std::end(pitches), 1.0f);
}

ChromaticPitch::~ChromaticPitch() = default;

void ChromaticPitch::onBufferReady()
{
    // Every other mode analyses each frame, because its resynthesis reads the current magnitudes
    // and frequencies.
    if (bReducedAnalysis || lMode == kPass) {
        ChromaticFilter::onBufferReady();
        return;
    }
    buffer2complex(nullptr, nullptr);
    complex2frequencies(nullptr);
    complex2buffer(nullptr, nullptr);
}

void ChromaticPitch::onComplex(float* /*cx*/)
{
    switch (lMode) {
    case kShiftPitches:
        shiftPitches();
        break;
    case kShiftMagnitudes:
        shiftMagnitudes();
        break;
    case kWeightMagnitudes:
        filter2();
        break;
    case kFilter:
        filter(nullptr);
        break;
    default:
        break; // pass: the spectrum goes through unchanged
    }
}

void ChromaticPitch::setMode(int mode) { lMode = mode; }

int ChromaticPitch::getMode() { return lMode; }

float ChromaticPitch::pitchFactor(float amount, float range)
{
    // Amount 1 with range 2 gives 2, which is an octave up in mode 0. Amount -1 with range 2 gives
    // 0.5, and exactly 0 gives 1.
    if (amount > 0.0f)
        return 1.0f + (amount * range - 1.0f);
    if (amount < 0.0f)
        return 1.0f + (amount + 1.0f / range);
    return 1.0f;
}

void ChromaticPitch::setChromaticPitches(float* values, float range)
{
    if (values == nullptr)
        return;
    for (int i = kFirstNoteTone; i <= kLastNoteTone; ++i)
        pitches[i] = pitchFactor(values[i], range);
}

void ChromaticPitch::setChromaticPitch(int note, float amount, float range)
{
    const int tone = toneOfNote(note);
    if (tone < 0)
        return;
    pitches[tone] = pitchFactor(amount, range);
}

void ChromaticPitch::setOutsideRange(float value)
{
    ChromaticFilter::setOutsideRange(value);
    // The outside tones get `value` as their pitch factor too; a value of at most 0.01 leaves
    // their bins silent in mode 0.
    for (int i = 0; i < kFirstNoteTone; ++i)
        pitches[i] = value;
    for (int i = kLastNoteTone + 1; i < kTones; ++i)
        pitches[i] = value;
}

void ChromaticPitch::setChromaticFilterRange(int from, int to, float outside)
{
    // The base call already reaches this class's setOutsideRange through virtual dispatch; the
    // pitch factors are then zeroed outside the range just as the gains are.
    ChromaticFilter::setChromaticFilterRange(from, to, outside);
    zeroOutsideRange(pitches, from, to);
    setOutsideRange(outside);
}

bool ChromaticPitch::hasSynthesisBuffers()
{
    const int bins = fftFrameSize2 + 1;
    return hasBuffer(magnitudes, bins) && hasBuffer(frequencies, bins) && hasBuffer(phases, bins)
           && hasBuffer(synMagnitudes, bins) && hasBuffer(synFrequencies, bins) && hasBuffer(sumPhases, bins)
           && hasBuffer(complex, 2 * fftFrameSize) && toneIndex(bins) != nullptr;
}

void ChromaticPitch::beginSynthesis()
{
    // Bin 0's analysis is cleared, so a bin mapped to source bin 0 carries nothing. The syn
    // buffers are cleared so that every bin moveBins skips stays silent.
    magnitudes[0] = 0.0f;
    frequencies[0] = 0.0f;
    synMagnitudes.clear();
    synFrequencies.clear();
}

void ChromaticPitch::finishSynthesis()
{
    // Phases advance by each component's own frequency from frame to frame.
    frequencies2complex(synMagnitudes.getBuffer(), synFrequencies.getBuffer(), sumPhases.getBuffer(), nullptr);
    // Only positive frequencies are resynthesised.
    std::fill(complex.getBuffer() + fftFrameSize + 2, complex.getBuffer() + 2 * fftFrameSize, 0.0f);
}

void ChromaticPitch::moveBins(const float* factors, float threshold, bool scaleMagnitude, bool scaleFrequency)
{
    const int bins = fftFrameSize2 + 1;
    const std::int32_t* tones = toneIndex(bins);
    const float nyquist = fSamplerate / 2.0f;
    for (int k = 0; k < bins; ++k) {
        const float f = factors[tones[k]];
        // A factor that is not a number would stay in the phase accumulator for good.
        if (!(f > threshold) || !std::isfinite(f))
            continue;
        // With f = 2, bin 10 takes bin 5, and in mode 0 it also takes twice that bin's frequency.
        // With f = 0.5 it would take bin 20, which is skipped when 20 is not below bins. Several
        // bins can share one source bin.
        const int j = round1(static_cast<float>(k) / f);
        if (j < 0 || j >= bins)
            continue;
        const float frequency = scaleFrequency ? frequencies[j] * f : frequencies[j];
        // Content that would land above half the sample rate is dropped, and the bin keeps its
        // cleared 0.
        if (frequency > nyquist)
            continue;
        synMagnitudes[k] = scaleMagnitude ? magnitudes[j] * f : magnitudes[j];
        synFrequencies[k] = frequency;
    }
}

void ChromaticPitch::shiftPitches()
{
    if (!hasSynthesisBuffers())
        return;
    beginSynthesis();
    // The pitch factors set through the pitch setters, per tone.
    moveBins(pitches, 0.01f, false, true);
    finishSynthesis();
}

void ChromaticPitch::shiftMagnitudes()
{
    if (!hasSynthesisBuffers())
        return;
    beginSynthesis();
    // With threshold 0, a band gain of 0, as zeroOutsideRange sets it, silences the bin.
    // Magnitudes are scaled by the gain; frequencies are kept.
    moveBins(filterBands, 0.0f, true, false);
    finishSynthesis();
}

void ChromaticPitch::filter2()
{
    if (!hasSynthesisBuffers())
        return;
    beginSynthesis();
    const int bins = fftFrameSize2 + 1;
    const std::int32_t* tones = toneIndex(bins);
    for (int k = 0; k < bins; ++k) {
        synMagnitudes[k] = magnitudes[k] * filterBands[tones[k]];
        synFrequencies[k] = frequencies[k];
        // The analysed phase, no accumulation.
        complex[2 * k] = synMagnitudes[k] * std::cos(phases[k]);
        complex[2 * k + 1] = synMagnitudes[k] * std::sin(phases[k]);
    }
    // With fftFrameSize 8, floats 10 … 15 are zeroed, which are bins 5 … 7.
    std::fill(complex.getBuffer() + fftFrameSize + 2, complex.getBuffer() + 2 * fftFrameSize, 0.0f);
}

} // namespace SPECTRO
