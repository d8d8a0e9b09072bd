#pragma once
// Imposes the spectrum of one signal (the modulator), weighted by its per-note levels, on a second
// signal (the carrier): each bin of the carrier's spectrum is multiplied, real part by real part and
// imaginary part by imaginary part, with the same bin of the modulator's spectrum and with the
// level of the note that bin belongs to. The note levels are refreshed every 8th analysed frame.
// The output replaces the carrier and lags it by the engine's latency.
//
// Threads: construction and the setters run while no render call runs; process and the frame
// steps run on the render thread and allocate nothing.

#include "src/audio/FFTBase.h"
#include "src/audio/Scala.h"

#include <cstdint>

namespace SPECTRO {

class CrossModulator : public FFTBase {
public:
    // Frame size, overlap, sample rate in Hz. Amount 1, levels summed over every note of the
    // scale. [while not rendering]
    CrossModulator(int frameSize, int overlap, float samplerate);
    ~CrossModulator() override;

    // Does nothing: the processor needs two signals. [render thread]
    void process(float* samples, int count) override;
    // Modulator `first` and `carrier`, `count` samples each; the carrier array receives the
    // output. [render thread]
    virtual void process(float* first, float* carrier, int count);

    // The note range (from … to-1, MIDI notes) summed into the levels. [while not rendering]
    virtual void setRange(int from, int to);
    // Overall factor of the cross product. [while not rendering]
    virtual void setAmount(float amount);
    virtual float getAmount();

    // Transforms both FIFOs, analyses the modulator and resynthesises the cross product.
    // [render thread]
    void onBufferReady() override;
    // Counts the analysed frame and refreshes the note levels every 8th one (no normalisation of
    // the magnitudes). [render thread]
    void onAnalysis(float* freq, float* mag) override;
    // Cross-modulates when `cx` is the carrier's spectrum. [render thread]
    void onComplex(float* cx) override;

    // Multiplies the carrier's spectrum with the modulator's, weighted per note. [render thread]
    virtual void crossmodulate();
    // Files the modulator's bins under their tones, records each bin's tone and adds the note
    // sums of the range. [render thread]
    virtual void createChromaticBands();

protected:
    float fAmount = 1.0f;
    std::int32_t lRangeFrom = 0;
    std::int32_t lRangeTo = Scala::kTones - Scala::kNoteOffset;
    DynaBuffer carrier;
    DynaBuffer carrierComplex;
    Scala scala;
    std::int32_t lBandCounter = 0;
    std::int32_t* chromaticIndex = nullptr;
    // Number of entries of chromaticIndex (0 when it could not be had).
    std::int32_t chromaticIndexSize = 0;

    // Level of the note a tone stands for, from the note-indexed levels `levels`; tones outside
    // the scale's notes have none. [render thread]
    static float levelOfTone(const float* levels, std::int32_t tone);
};

} // namespace SPECTRO
