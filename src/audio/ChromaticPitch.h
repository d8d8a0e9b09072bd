#pragma once
// A factor per semitone, used in one of five modes: 0 shifts the pitch of each note by its pitch
// factor, 1 moves each note's bins by its band factor and scales them by it, 2 weights the
// magnitudes by the band factor (keeping the analysed phases), 3 filters like the chromatic filter,
// and 4 (or any other value) passes the spectrum through unchanged.
//
// Threads: construction and the setters run while no render call runs; process and the frame
// steps run on the render thread and allocate nothing.

#include "src/audio/ChromaticFilter.h"

#include <cstdint>

namespace SPECTRO {

class ChromaticPitch : public ChromaticFilter {
public:
    enum Mode : std::int32_t {
        kShiftPitches = 0,
        kShiftMagnitudes = 1,
        kWeightMagnitudes = 2,
        kFilter = 3,
        kPass = 4,
    };

    // Frame size, overlap, sample rate in Hz. Mode 4 (pass), every factor 1, every frame
    // analysed. [while not rendering]
    ChromaticPitch(int frameSize, int overlap, float samplerate);
    ~ChromaticPitch() override;

    // Transforms, analyses and resynthesises every frame; in pass mode, or with the reduced
    // analysis, analyses only every updaterate-th frame as the chromatic filter does.
    // [render thread]
    void onBufferReady() override;
    // Changes the spectrum as the mode says. [render thread]
    void onComplex(float* cx) override;
    // The chromatic filter's range, applied to the pitch factors as well. [while not rendering]
    void setChromaticFilterRange(int from, int to, float outside) override;
    // The factor of the tones outside notes 0 … 127, for the band and the pitch factors.
    // [while not rendering]
    void setOutsideRange(float value) override;

    // The mode (see Mode); values that are no mode pass the spectrum. [while not rendering]
    virtual void setMode(int mode);
    virtual int getMode();
    // Pitch factors of notes 0 … 127 from `values` (indexed by tone: entries 3 … 130), each turned
    // into a factor as setChromaticPitch does. Null values change nothing. [while not rendering]
    virtual void setChromaticPitches(float* values, float range);
    // Pitch factor of one note (-3 … 136) from an amount in -1 … 1 and a range: amount·range above
    // 0, amount + 1/range + 1 below 0, 1 at 0. Other notes are ignored. [while not rendering]
    virtual void setChromaticPitch(int note, float amount, float range);

    // Mode 0: each bin is resynthesised from the bin 1/f below it at f times its frequency, f
    // being the pitch factor of its tone. [render thread]
    virtual void shiftPitches();
    // Mode 1: each bin takes the bin 1/f below it, scaled by f, f being the band factor of its
    // tone; frequencies are not scaled. [render thread]
    virtual void shiftMagnitudes();
    // Mode 2: each bin's magnitude weighted by the band factor of its tone, with the analysed
    // phase. [render thread]
    virtual void filter2();

protected:
    DynaBuffer synFrequencies;
    DynaBuffer synMagnitudes;
    DynaBuffer sumPhases;
    float pitches[kTones];
    bool bReducedAnalysis = false;
    std::int32_t lMode = kPass;

private:
    // The three syn buffers, the analysis and the spectrum are all there for the current size.
    bool hasSynthesisBuffers();
    // Starts a resynthesis: clears the DC bin's analysis and the syn buffers.
    void beginSynthesis();
    // Phase accumulation of the syn buffers into `complex`, negative frequencies zeroed.
    void finishSynthesis();
    // Moves each bin's content from bin k/f; `scaleMagnitude` or `scaleFrequency` by f.
    // Bins whose factor is at most `threshold` (or not a number) stay silent.
    void moveBins(const float* factors, float threshold, bool scaleMagnitude, bool scaleFrequency);
    static float pitchFactor(float amount, float range);
};

} // namespace SPECTRO
