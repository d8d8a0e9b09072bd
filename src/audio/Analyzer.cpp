#include "src/audio/Analyzer.h"

#include "src/audio/FrameLanes.h"

#include "platform/foundation/Print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace SPECTRO {

Analyzer::Analyzer(int frameSize, int overlap, float samplerate) : FFTBase(frameSize, overlap, samplerate)
{
    published.prepare(fftFrameSize2 + 1);
    setChromatic(false);
    setUpdateRate(128);
    char line[80];
    std::snprintf(line, sizeof line, "DIAGNOSTICS: FFT Analyzer loaded. [ %p ]", static_cast<void*>(this));
    platform::print(line);
}

Analyzer::~Analyzer()
{
    delete[] chromaticIndex;
    chromaticIndex = nullptr;
}

void Analyzer::computeInterval()
{
    if (lUpdaterate == 0) {
        updaterate = 1;
        return;
    }
    // Completed frames per second (rate over hop) divided by the requested analyses per second.
    const float frames = fSamplerate / static_cast<float>(fftFrameSize) * static_cast<float>(osamp)
                         / static_cast<float>(lUpdaterate);
    const float interval = std::ceil(frames);
    if (!(interval >= 1.0f))
        updaterate = 1; // also a NaN from a rate that is not a number
    else if (interval >= 2147483520.0f)
        updaterate = 2147483520; // largest float below 2^31
    else
        updaterate = static_cast<std::int32_t>(interval);
}

void Analyzer::setUpdateRate(int rate)
{
    lUpdaterate = rate < 1 ? 0 : rate;
    computeInterval();
    skip = 0;
}

void Analyzer::setSamplerate(float samplerate)
{
    FFTBase::setSamplerate(samplerate);
    computeInterval();
}

void Analyzer::setChromatic(bool on)
{
    chromatic = on;
    delete[] chromaticIndex;
    chromaticIndex = nullptr;
    chromaticIndexSize = 0;
    if (on) {
        const int bins = fftFrameSize2 + 1;
        chromaticIndex = new (std::nothrow) std::int32_t[static_cast<std::size_t>(bins)]();
        if (chromaticIndex != nullptr)
            chromaticIndexSize = bins;
        scala.reserve(bins);
    }
}

void Analyzer::init()
{
    FFTBase::init();
    published.prepare(fftFrameSize2 + 1);
    if (chromatic)
        scala.reserve(fftFrameSize2 + 1);
}

void Analyzer::clear()
{
    FFTBase::clear();
    skip = 0;
}

void Analyzer::process(float* samples, int count)
{
    if (samples == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const float x = std::fabs(samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
        if (!pushSample(std::clamp(x, -kLoudestSample, kLoudestSample)))
            return;
    }
}

// The frame protocol a run at a time: the channel sums up to the end of the FIFO are written in
// one loop, then the completed frame is handled as pushSample handles it.
void Analyzer::process(float* left, float* right, int count)
{
    if (left == nullptr || right == nullptr || !hasBuffer(input, fftFrameSize))
        return;
    float* fifo = input.getBuffer();
    int done = 0;
    while (done < count) {
        const int run = std::min(count - done, fftFrameSize - iterator);
        FrameLanes::sumChannels(left + done, right + done, run, kLoudestSample, fifo + iterator);
        done += run;
        iterator += run;
        if (iterator >= fftFrameSize) {
            iterator = inFifoLatency;
            onBufferReady();
            shiftInput(nullptr);
        }
    }
}

void Analyzer::onBufferReady()
{
    const std::uint32_t frame = skip;
    skip = frame + 1u; // unsigned: wraps around after 2^32 frames
    if (frame % static_cast<std::uint32_t>(updaterate) != 0u)
        return;
    // Only bins 0 … N/2 are analysed: they are taken straight from the real transform, without
    // the mirrored full spectrum in `complex`.
    if (float* half = hasBuffer(input, fftFrameSize) ? transformRealFrame(input.getBuffer()) : nullptr) {
        complex2frequencies(half);
    } else {
        buffer2complex(nullptr, nullptr);
        complex2frequencies(nullptr);
    }
    published.publish(magnitudes.getBuffer(), magnitudes_norm.getBuffer(), frequencies.getBuffer(),
                      std::min(magnitudes.getSize(), std::min(magnitudes_norm.getSize(), frequencies.getSize())));
}

void Analyzer::onAnalysis(float* freq, float* mag)
{
    FFTBase::onAnalysis(freq, mag);
    if (chromatic)
        createSpectrum();
}

void Analyzer::createSpectrum()
{
    const int bins = fftFrameSize2 + 1;
    if (!hasBuffer(magnitudes, bins) || !hasBuffer(frequencies, bins) || !hasBuffer(phases, bins))
        return;
    scala.fileBins(magnitudes.getBuffer(), frequencies.getBuffer(), phases.getBuffer(), bins, chromaticIndex,
                   chromaticIndexSize);
    scala.chromaticScaleSums(0, 127);
}

int Analyzer::analysedBinsInForce() { return chromatic ? fftFrameSize2 + 1 : analysedBins; }

const AnalysisTripleBuffer::Frame* Analyzer::latestSpectrum() { return published.latest(); }

} // namespace SPECTRO
