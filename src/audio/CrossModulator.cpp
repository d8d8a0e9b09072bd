/*
 * Runs two FIFOs in step, the modulator in the engine's input buffer and the carrier in carrier.
 * On each completed frame it transforms both: the modulator is analysed, and on every 8th analysed
 * frame its bins are filed into note levels and each bin's tone is recorded in chromaticIndex. The
 * carrier's spectrum then goes through the overlap-add resynthesis, whose onComplex hook
 * multiplies it with the modulator's spectrum before the inverse transform. The carrier array
 * receives the resynthesised samples. When chromaticIndex could not be allocated, crossmodulate
 * leaves the carrier's spectrum as it is.
 */
#include "src/audio/CrossModulator.h"

#include <new>

namespace SPECTRO {

CrossModulator::CrossModulator(int frameSize, int overlap, float samplerate)
    : FFTBase(frameSize, overlap, samplerate)
{
    const int bins = fftFrameSize2 + 1;
    carrier.ensure(fftFrameSize);
    carrierComplex.ensure((fftFrameSize + 1) * 2);
    // Value-initialised, so every bin starts on tone 0 until the first refresh files the bins.
    chromaticIndex = new (std::nothrow) std::int32_t[static_cast<std::size_t>(bins)]();
    if (chromaticIndex != nullptr)
        chromaticIndexSize = bins;
    // The walk files one record per bin; keep them in reserve so that frames allocate nothing.
    scala.reserve(bins);
}

CrossModulator::~CrossModulator()
{
    delete[] chromaticIndex;
    chromaticIndex = nullptr;
}

void CrossModulator::process(float* /*samples*/, int /*count*/) {}

void CrossModulator::process(float* first, float* carrierSamples, int count)
{
    const int n = fftFrameSize;
    if (first == nullptr || carrierSamples == nullptr)
        return;
    if (!hasBuffer(input, n) || !hasBuffer(carrier, n) || !hasBuffer(output, n))
        return;
    for (int i = 0; i < count; ++i) {
        // Read both samples before the carrier's is overwritten: the arrays may be one.
        const float modulatorSample = first[i];
        const float carrierSample = carrierSamples[i];
        input[iterator] = modulatorSample;
        carrier[iterator] = carrierSample;
        // The output lags by inFifoLatency: FIFO positions inFifoLatency … N-1 read output 0 …
        // hop-1, which is the hop written when the last frame finished.
        carrierSamples[i] = output[iterator - inFifoLatency];
        if (++iterator >= n) {
            iterator = inFifoLatency;
            onBufferReady();
            // Both FIFOs keep their last inFifoLatency samples, so the modulator's and the
            // carrier's next frames overlap in the same way.
            shiftInput(nullptr);
            shiftInput(carrier.getBuffer());
        }
    }
}

void CrossModulator::setRange(int from, int to)
{
    lRangeFrom = from;
    lRangeTo = to;
}

void CrossModulator::setAmount(float amount) { fAmount = amount; }

float CrossModulator::getAmount() { return fAmount; }

void CrossModulator::onBufferReady()
{
    // Order matters: the modulator's spectrum must be in complex before complex2buffer below calls
    // onComplex, because crossmodulate reads it. Its analysis also runs onAnalysis, which
    // refreshes the tones first.
    buffer2complex(nullptr, nullptr);
    complex2frequencies(nullptr);
    if (!hasBuffer(carrier, fftFrameSize) || !hasBuffer(carrierComplex, 2 * fftFrameSize))
        return;
    buffer2complex(carrier.getBuffer(), carrierComplex.getBuffer());
    // complex2buffer hands carrierComplex to onComplex, so crossmodulate runs on the carrier
    // before the inverse transform. A null output sends the hop to the engine's output buffer.
    complex2buffer(carrierComplex.getBuffer(), nullptr);
}

void CrossModulator::onAnalysis(float* /*freq*/, float* /*mag*/)
{
    const auto frame = static_cast<std::uint32_t>(lBandCounter);
    // Unsigned arithmetic: the count wraps around instead of overflowing.
    lBandCounter = static_cast<std::int32_t>(frame + 1u);
    // frame counts from 0, so the first analysed frame refreshes the levels, and after it frames
    // 8, 16 and so on.
    if (frame % 8u == 0u)
        createChromaticBands();
}

void CrossModulator::onComplex(float* cx)
{
    // Only the carrier's spectrum is cross-modulated, whatever buffer complex2buffer is called
    // with.
    if (cx != nullptr && cx == carrierComplex.getBuffer())
        crossmodulate();
}

float CrossModulator::levelOfTone(const float* levels, std::int32_t tone)
{
    // levels are indexed by note, which is the tone minus Scala::kNoteOffset; tones below the
    // offset or past the scale's last note give 0, which silences that bin.
    const std::int32_t note = tone - Scala::kNoteOffset;
    if (note < 0 || note >= Scala::kTones - Scala::kNoteOffset)
        return 0.0f;
    return levels[note];
}

void CrossModulator::crossmodulate()
{
    const int n = fftFrameSize;
    if (!hasBuffer(complex, 2 * n) || !hasBuffer(carrierComplex, 2 * n) || chromaticIndex == nullptr)
        return;
    const float* levels = scala.getChromatic(0, 137, true);
    // Never reads chromaticIndex past its own size, even when that is smaller than the bin count.
    const int bins = fftFrameSize2 + 1 < chromaticIndexSize ? fftFrameSize2 + 1 : chromaticIndexSize;
    const int last = 2 * n - 1;
    for (int k = 0; k < bins; ++k) {
        // Each bin takes the level of its own note.
        const float g = fAmount * levelOfTone(levels, chromaticIndex[k]);
        carrierComplex[2 * k] *= complex[2 * k] * g;
        carrierComplex[2 * k + 1] *= complex[2 * k + 1] * g;
        // The same for the mirrored upper half of the spectra.
        carrierComplex[last - 2 * k] *= complex[last - 2 * k] * g;
        carrierComplex[last - 1 - 2 * k] *= complex[last - 1 - 2 * k] * g;
    }
}

void CrossModulator::createChromaticBands()
{
    const int bins = fftFrameSize2 + 1;
    if (!hasBuffer(magnitudes, bins) || !hasBuffer(frequencies, bins) || !hasBuffer(phases, bins))
        return;
    // Writes each bin's tone into chromaticIndex, which crossmodulate reads until the next refresh
    // eight frames later.
    scala.fileBins(magnitudes.getBuffer(), frequencies.getBuffer(), phases.getBuffer(), bins, chromaticIndex,
                   chromaticIndexSize);
    scala.chromaticScaleSums(lRangeFrom, lRangeTo);
}

} // namespace SPECTRO
