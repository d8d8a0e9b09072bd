#pragma once
// The frame engine under every spectral processor: a sample FIFO that completes a frame every hop,
// a Hann window, an in-place radix-2 complex FFT, a phase-vocoder analysis (magnitude and true
// frequency of each bin from the phase advance between two frames), an overlap-add resynthesis
// for processors that put sound back out, and a normalisation of the magnitudes against a slowly
// falling running maximum with decaying peaks.
//
// Derived classes supply process() (the frame protocol below) and onBufferReady() (what to do with
// a completed frame). Frame protocol: for each sample, store it at input[iterator]; a resynthesising
// processor replaces the sample with output[iterator - inFifoLatency]; advance iterator; when it
// reaches fftFrameSize, set it back to inFifoLatency, call onBufferReady(), then shiftInput(nullptr).
//
// Threads: configuration (constructor, setSize, setOverlap, setSamplerate, init) happens while no
// render call runs; the frame steps run on the render thread and allocate nothing. The arrays the
// getters hand out are rewritten by the render thread; readers on other threads take a published
// copy instead (see SPECTRO::Analyzer::latestSpectrum).

#include "src/audio/DynaBuffer.h"
#include "src/audio/RealTransform.h"

#include <cstdint>

namespace SPECTRO {

class FFTBase {
public:
    // Single-precision constants used throughout the engine.
    static constexpr float kPi = 3.1415927f;
    static constexpr float kTwoPi = 6.2831855f;
    // Largest frame size the engine accepts; larger requests are brought down to it.
    static constexpr int kMaxFrameSize = 1 << 20;

    // Frame size (a power of two), overlap (frames per frame length) and sample rate in Hz.
    // Sizes that are not a power of two are brought down to the next one (at least 2), and the
    // overlap into 1 … frame size, so no step can write past a buffer. [while not rendering]
    FFTBase(int frameSize, int overlap, float samplerate);
    FFTBase(const FFTBase&) = delete;
    FFTBase& operator=(const FFTBase&) = delete;
    // Releases the buffers. [while not rendering]
    virtual ~FFTBase();

    // Bins 0 … count-1 are analysed in full: magnitude, phase, true frequency, normalised
    // magnitude and peak. Above them only the magnitudes are computed (the normalisation's
    // running maximum still follows every bin) and the rest stays 0: for readers that look at no
    // more than the magnitudes up there. Every bin by default; the setting outlives init().
    // [while not rendering]
    void setAnalysedBins(int count);

    // Stores the rate and the bin spacing; nothing else is recomputed. [while not rendering]
    virtual void setSamplerate(float samplerate);
    // Store the request and re-derive everything through init(). [while not rendering]
    virtual void setSize(int frameSize);
    virtual void setOverlap(int overlap);
    // The sample rate. [any thread]
    virtual float getSamplerate();
    // The frame size and overlap in force. [any thread]
    virtual std::int32_t getSize();
    virtual std::int32_t getOverlap();

    // The engine's own arrays (N/2+1 per-bin values; N samples for the wave); null when a buffer
    // could not be had. The caller neither frees them nor keeps them across init().
    // [render thread] Or while not rendering.
    virtual float* getFrequencies();
    virtual float* getMagnitudes();
    virtual float* getMagnitudesNormalized();
    virtual float* getMagnitudesPeaks();
    virtual float* getPhases();
    virtual float* getWave();
    // Element i of the same arrays; the caller keeps i in range. [same as above]
    virtual float getFrequencies(int i);
    virtual float getMagnitudes(int i);
    virtual float getMagnitudesNormalized(int i);
    virtual float getMagnitudesPeaks(int i);
    virtual float getPhases(int i);
    virtual float getWave(int i);

    // Feeds `count` samples through the frame protocol. [render thread]
    virtual void process(float* samples, int count) = 0;
    // Empties the FIFO and spectra (clear()) and starts the running maximum afresh, as init()
    // does. [render thread] Or while not rendering.
    virtual void reset();

    // Frame steps. A null pointer argument means the engine's own buffer named in each step.
    // Windows the frame `in` (input) into `cx` (complex) and transforms it forward. [render thread]
    virtual void buffer2complex(float* in, float* cx);
    // Magnitudes, phases and true frequencies of bins 0 … N/2 from `cx` (complex), then
    // onAnalysis(frequencies, magnitudes). [render thread]
    virtual void complex2frequencies(float* cx);
    // Builds bins 0 … N/2 of `cx` (complex) from magnitudes `mag` (magnitudes), true frequencies
    // `freq` (frequencies) and the phase accumulator `sum` (phases). [render thread]
    virtual void frequencies2complex(float* mag, float* freq, float* sum, float* cx);
    // onComplex(cx), inverse transform, windowed overlap-add into resynth, then doOutput(out) and
    // shiftResyn(). [render thread]
    virtual void complex2buffer(float* cx, float* out);
    // Copies one hop of finished samples from resynth to `out` (output). [render thread]
    virtual void doOutput(float* out);
    // Keeps the last inFifoLatency samples of `in` (input) as the next frame's history. [render thread]
    virtual void shiftInput(float* in);
    // Moves the overlap-add accumulator on by one hop. [render thread]
    virtual void shiftResyn();
    // Derives sizes, hop, latency and window from the requested size and overlap; grows buffers
    // that are too small (new storage is zeroed, existing contents are kept). [while not rendering]
    virtual void init();
    // Zeroes complex, input, output, frequencies, normalised magnitudes, peaks, phases and resynth
    // and restarts the FIFO; the window, the raw magnitudes and the running maximum are kept.
    // [render thread] Or while not rendering.
    virtual void clear();
    // Called when the FIFO completes a frame. [render thread]
    virtual void onBufferReady() = 0;
    // Normalises `mag` (magnitudes) against the running maximum and updates the decaying peaks;
    // a frame with a magnitude that is not finite leaves the maximum as it is. Derived classes
    // call it first. [render thread]
    virtual void onAnalysis(float* freq, float* mag);
    // Hook to change the spectrum before the inverse transform; nothing here. [render thread]
    virtual void onComplex(float* cx);
    // In-place radix-2 FFT of N interleaved complex values: sign -1 forward (e^-i…), +1 inverse,
    // neither scaled. Nothing happens for a null buffer. [render thread]
    virtual void fft(int sign, float* buffer);

protected:
    DynaBuffer window;
    DynaBuffer complex;
    DynaBuffer input;
    DynaBuffer output;
    DynaBuffer frequencies;
    DynaBuffer magnitudes;
    DynaBuffer magnitudes_norm;
    DynaBuffer magnitudes_peaks;
    DynaBuffer phases;
    DynaBuffer resynth;

    std::int32_t lFrameSize;
    float fSamplerate;
    std::int32_t lOverlap;
    float max = 1.0f;
    float freqPerBin = 0.0f;
    float expct = 0.0f;
    std::int32_t fftFrameSize = 0;
    std::int32_t fftFrameSize2 = 0;
    std::int32_t _2fftFrameSize = 0;
    std::int32_t inFifoLatency = 0;
    std::int32_t osamp = 0;
    std::int32_t stepSize = 0;
    std::int32_t iterator = 0;
    std::int32_t analysedBins = kMaxFrameSize / 2 + 1; // see setAnalysedBins

    // The forward transform of the windowed frame (real input, half the work of the complex
    // FFT); when it cannot be had, buffer2complex uses fft().
    RealTransform realTransform;

    // True when every buffer a frame of the current size needs is there (a failed allocation
    // leaves one empty, and the steps that need it then do nothing).
    bool hasBuffer(DynaBuffer& buffer, int needed) { return buffer.getBuffer() != nullptr && buffer.getSize() >= needed; }
    // Where doOutput writes a hop: `out`, or the engine's own output buffer when `out` is null;
    // null when the buffers it needs are missing. [render thread]
    float* outputTarget(float* out);
    // Windows the frame `in` and transforms it with the real transform, whose output then holds
    // bins 0 … N/2 as (re, im) pairs; null, with nothing done, when the real transform is not
    // there. [render thread]
    float* transformRealFrame(const float* in);
    // The bins analysed in full: analysedBins here. [render thread]
    virtual int analysedBinsInForce();
    // Runs one sample through the FIFO: stores it, hands back the resynthesised sample of the same
    // position (for processors that put sound out), and completes a frame when the FIFO is full.
    // Returns false when the FIFO is missing. [render thread]
    bool pushSample(float sample, float* resynthesised = nullptr);
};

} // namespace SPECTRO
