#pragma once
// A gain per semitone: the analyser sorts the bins into the tones of the chromatic scale, and each
// bin of the spectrum is scaled by the gain of its tone before the overlap-add resynthesis.
// Tones are indexed like Scala::tones: tone t is MIDI note t - 3, and tones 0 … 2 and 131 … 139 lie
// outside notes 0 … 127 (the "outside range").
//
// Threads: construction and the setters run while no render call runs; process and the frame
// steps run on the render thread and allocate nothing.

#include "src/audio/Analyzer.h"
#include "src/audio/Scala.h"

namespace SPECTRO {

class ChromaticFilter : public Analyzer {
public:
    static constexpr int kTones = Scala::kTones;
    // First and last tone of MIDI notes 0 … 127.
    static constexpr int kFirstNoteTone = Scala::kNoteOffset;
    static constexpr int kLastNoteTone = 127 + Scala::kNoteOffset;

    // Frame size, overlap, sample rate in Hz. Every gain 1, not inverted; the analyser's chromatic
    // switch is on. [while not rendering]
    ChromaticFilter(int frameSize, int overlap, float samplerate);
    ~ChromaticFilter() override;

    // Filters `count` samples in place. [render thread]
    void process(float* samples, int count) override;
    // Transforms every frame, analyses it when its turn has come (which also refreshes the tone of
    // each bin), and resynthesises it. [render thread]
    void onBufferReady() override;
    // Applies the gains, whatever spectrum is handed in: the filter works on `complex`.
    // [render thread]
    void onComplex(float* cx) override;

    // Gains of notes from … to are kept; notes 0 … 127 outside that range get 0 (inside it when
    // inverted); the tones outside notes 0 … 127 get `outside`. [while not rendering]
    virtual void setChromaticFilterRange(int from, int to, float outside);
    // Gains of notes 0 … 127 from `values` (indexed by tone: entries 3 … 130), each doubled and,
    // when that exceeds 1, squared; then setOutsideRange(outside). Null values leave the notes
    // as they are. [while not rendering]
    virtual void setChromaticFilterBands(float* values, float outside);
    // Gain of one note (-3 … 136): 2·value, squared when that exceeds 1. Other notes are ignored.
    // [while not rendering]
    virtual void setChromaticFilterBand(int note, float value);
    // Gain of one note (-3 … 136), stored as given. Other notes are ignored. [while not rendering]
    virtual void setChromaticFilterBand2(int note, float value);
    // The range setting zeroes inside instead of outside the range. [while not rendering]
    virtual void setInverted(bool inverted);
    // Gain of the tones outside notes 0 … 127. [while not rendering]
    virtual void setOutsideRange(float value);
    // Scales each bin of `cx` (complex when null), and its mirrored floats in the upper half, by
    // the gain of its tone. [render thread]
    virtual void filter(float* cx);
    // The analyser's tone walk. [render thread]
    virtual void createChromaticSpectrum();

protected:
    float filterBands[kTones];
    bool bInverted = false;

    // The tone of each of the first `bins` bins, or null when the index is missing or shorter.
    const std::int32_t* toneIndex(int bins) const;
    // Tone index of a note, or -1 for a note outside the scale.
    static int toneOfNote(int note);
    // Zeroes the notes 0 … 127 of `bands` outside (or, inverted, inside) from … to.
    void zeroOutsideRange(float* bands, int from, int to) const;
};

} // namespace SPECTRO
