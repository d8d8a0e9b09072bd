/*
 * Scales each spectrum bin by a gain chosen by its chromatic tone. The constructor turns on the
 * analyser's tone index. onBufferReady transforms each frame, analyses only every updaterate-th
 * one and resynthesises, and onComplex hands the spectrum to filter. The setters write
 * filterBands, which filter reads through the tone index.
 */
#include "src/audio/ChromaticFilter.h"

#include <algorithm>

namespace SPECTRO {

ChromaticFilter::ChromaticFilter(int frameSize, int overlap, float samplerate)
    : Analyzer(frameSize, overlap, samplerate)
{
    // Every tone starts at gain 1, so each bin is multiplied by 1 until a setter runs.
    std::fill(std::begin(filterBands), std::end(filterBands), 1.0f);
    // The filter reads the tone of each bin, which the analyser's walk records.
    setChromatic(true);
}

ChromaticFilter::~ChromaticFilter() { setChromatic(false); }

void ChromaticFilter::process(float* samples, int count)
{
    if (samples == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        // A false return ends the call, and the remaining samples are left as they came in.
        if (!pushSample(samples[i], &samples[i]))
            return;
    }
}

void ChromaticFilter::onBufferReady()
{
    buffer2complex(nullptr, nullptr);
    const std::uint32_t frame = skip;
    skip = frame + 1u; // unsigned: wraps around instead of overflowing
    // With updaterate 4, frames 0, 4, 8 … are analysed; the frames in between keep the last tone
    // index.
    if (frame % static_cast<std::uint32_t>(updaterate) == 0u)
        complex2frequencies(nullptr);
    complex2buffer(nullptr, nullptr);
}

void ChromaticFilter::onComplex(float* /*cx*/) { filter(nullptr); }

int ChromaticFilter::toneOfNote(int note)
{
    // Accepts notes -Scala::kNoteOffset up to kTones - Scala::kNoteOffset - 1; note 60 maps to
    // tone 60 + Scala::kNoteOffset.
    if (note < -Scala::kNoteOffset || note >= kTones - Scala::kNoteOffset)
        return -1;
    return note + Scala::kNoteOffset;
}

void ChromaticFilter::zeroOutsideRange(float* bands, int from, int to) const
{
    for (int i = kFirstNoteTone; i <= kLastNoteTone; ++i) {
        const int note = i - Scala::kNoteOffset; // compared as notes: from + 3 could overflow
        const bool inside = note >= from && note <= to;
        // When not inverted, notes outside from … to are zeroed; when inverted, the notes inside
        // are. With from above to, no note is inside, so all 128 notes are zeroed, or none when
        // inverted.
        if (inside == bInverted)
            bands[i] = 0.0f;
    }
}

void ChromaticFilter::setChromaticFilterRange(int from, int to, float outside)
{
    // This only zeroes gains; notes inside the range keep their earlier gains.
    zeroOutsideRange(filterBands, from, to);
    setOutsideRange(outside);
}

void ChromaticFilter::setChromaticFilterBands(float* values, float outside)
{
    if (values != nullptr) {
        for (int i = kFirstNoteTone; i <= kLastNoteTone; ++i) {
            const float gain = 2.0f * values[i];
            // A value of 0.5 gives gain 1 and 0.25 gives 0.5; 0.75 gives 1.5 squared, which is
            // 2.25, and 1 gives 4. The two pieces meet at 1 without a jump.
            filterBands[i] = gain > 1.0f ? gain * gain : gain;
        }
    }
    setOutsideRange(outside);
}

void ChromaticFilter::setChromaticFilterBand(int note, float value)
{
    const int tone = toneOfNote(note);
    if (tone < 0)
        return;
    const float gain = 2.0f * value;
    filterBands[tone] = gain > 1.0f ? gain * gain : gain;
}

void ChromaticFilter::setChromaticFilterBand2(int note, float value)
{
    const int tone = toneOfNote(note);
    if (tone < 0)
        return;
    filterBands[tone] = value;
}

void ChromaticFilter::setInverted(bool inverted) { bInverted = inverted; }

void ChromaticFilter::setOutsideRange(float value)
{
    for (int i = 0; i < kFirstNoteTone; ++i)
        filterBands[i] = value;
    for (int i = kLastNoteTone + 1; i < kTones; ++i)
        filterBands[i] = value;
}

const std::int32_t* ChromaticFilter::toneIndex(int bins) const
{
    return chromaticIndex != nullptr && chromaticIndexSize >= bins ? chromaticIndex : nullptr;
}

void ChromaticFilter::filter(float* cx)
{
    const int n = fftFrameSize;
    const int bins = fftFrameSize2 + 1;
    const std::int32_t* tones = toneIndex(bins);
    if (tones == nullptr)
        return;
    if (cx == nullptr) {
        if (!hasBuffer(complex, 2 * n))
            return;
        cx = complex.getBuffer();
    }
    // With n = 8, bin 1 scales floats 2 and 3 and, counted from the end, floats 13 and 12.
    const int last = 2 * n - 1;
    for (int k = 0; k < bins; ++k) {
        const float g = filterBands[tones[k]];
        cx[2 * k] *= g;
        cx[2 * k + 1] *= g;
        // The mirrored floats of the upper half.
        cx[last - 2 * k] *= g;
        cx[last - 1 - 2 * k] *= g;
    }
}

void ChromaticFilter::createChromaticSpectrum() { createSpectrum(); }

} // namespace SPECTRO
