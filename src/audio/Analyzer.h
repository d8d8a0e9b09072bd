#pragma once
// The spectrum analyser behind the editor's spectrum display: feeds the frame engine with the sum of
// two channels, analyses every completed frame or every k-th one according to an update rate, and,
// with its chromatic switch on, sorts the bins into semitone tones after each analysis.
//
// Threads: construction, setUpdateRate, setChromatic, setSamplerate, init and reset run while no
// render call runs; process, the analysis and the chromatic walk run on the render thread and
// allocate nothing (the walk draws on pools reserved by setChromatic). Other threads read the
// analysed arrays through latestSpectrum(), never through the engine's own arrays.

#include "src/audio/FFTBase.h"
#include "src/audio/Scala.h"
#include "src/audio/AnalysisTripleBuffer.h"

#include <cstdint>

namespace SPECTRO {

class Analyzer : public FFTBase {
public:
    // The largest sample the analyser takes in, in either direction: the sum of two channels each
    // 24 dB over full scale. Beyond it a sample is an overflow rather than sound. Held at this
    // level, one such sample adds at most twice this value to a magnitude (a steady full-scale
    // tone gives half the frame size times its amplitude), so it can neither overflow a
    // magnitude nor lift the running maximum, which falls only slowly, far above the sound's. A
    // sample that is not a number or is infinite counts as silence.
    static constexpr float kLoudestSample = 32.0f;

    // Frame size, overlap, sample rate in Hz; chromatic switch off, update rate 128 per second.
    // Prints one diagnostic line with the analyser's address. [while not rendering]
    Analyzer(int frameSize, int overlap, float samplerate);
    // Releases the index, the tones' records and the buffers. [while not rendering]
    ~Analyzer() override;

    // The engine's rate, then the analysis interval is recomputed. [while not rendering]
    void setSamplerate(float samplerate) override;
    // Feeds one channel through the frame protocol, each sample held within ±kLoudestSample.
    // [render thread]
    void process(float* samples, int count) override;
    // The engine's init; the published arrays are resized to the new bin count and the walk's
    // pools grown when needed. The chromatic index keeps its length. [while not rendering]
    void init() override;
    // The engine's clear; the next completed frame is analysed. [render thread] Or while not
    // rendering.
    void clear() override;
    // Analyses the completed frame when its turn has come. [render thread]
    void onBufferReady() override;
    // Normalisation, then the chromatic walk when the switch is on. [render thread]
    void onAnalysis(float* freq, float* mag) override;

    // Requested analyses per second; below 1 every completed frame is analysed. [while not rendering]
    virtual void setUpdateRate(int rate);
    // Switches the tone spectrum on (with a fresh, zeroed index of N/2+1 tones) or off (index
    // released). [while not rendering]
    virtual void setChromatic(bool on);
    // Feeds left[i] + right[i], held within ±kLoudestSample, through the frame protocol; the
    // arrays are not written. [render thread]
    virtual void process(float* left, float* right, int count);
    // Files every bin under the tone whose band holds its true frequency (a cursor walk over
    // rising frequencies), records each bin's tone in chromaticIndex and adds up the note sums.
    // [render thread]
    virtual void createSpectrum();

    // The latest analysed frame's magnitudes, normalised magnitudes and true frequencies, complete
    // and consistent, or null before the first analysis. The frame stays intact until the same
    // thread calls again. One reader thread only. [main thread]
    const AnalysisTripleBuffer::Frame* latestSpectrum();

protected:
    // The tone spectrum files every bin by its true frequency: while it is on, every bin is
    // analysed in full.
    // [render thread]
    int analysedBinsInForce() override;

    Scala scala;
    std::int32_t* chromaticIndex = nullptr;
    bool chromatic = false;
    std::int32_t lUpdaterate = 0;
    // Completed frames since setUpdateRate or clear; wraps around instead of overflowing.
    std::uint32_t skip = 0;
    std::int32_t updaterate = 1;
    // Number of entries of chromaticIndex.
    std::int32_t chromaticIndexSize = 0;
    AnalysisTripleBuffer published;

private:
    void computeInterval();
};

} // namespace SPECTRO
