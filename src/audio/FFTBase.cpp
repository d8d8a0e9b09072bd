/*
 * Implements the frame engine's steps. init derives the frame size, hop, latency and Hann window
 * from the requested size and overlap and sizes every buffer. A completed FIFO frame is windowed
 * and transformed into complex (through the real transform when it is ready, else through the
 * complex FFT), analysed into magnitudes, phases and true frequencies, and normalised in
 * onAnalysis. Resynthesising processors pass a spectrum through complex2buffer for the inverse
 * transform and the overlap-add, and read one hop at a time from output. Each step checks its
 * buffers first and does nothing when one is missing.
 */
#include "src/audio/FFTBase.h"

#include "src/audio/FrameLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace SPECTRO {

namespace {

// Largest power of two not above `n`, within 2 … kMaxFrameSize.
int validFrameSize(int n)
{
    if (n < 2)
        return 2;
    if (n > FFTBase::kMaxFrameSize)
        return FFTBase::kMaxFrameSize;
    // Clears the lowest set bit until only one is left: 1000 becomes 992, 960, 896, 768 and then
    // 512.
    while ((n & (n - 1)) != 0)
        n &= n - 1;
    return n;
}

} // namespace

FFTBase::FFTBase(int frameSize, int overlap, float samplerate)
    : lFrameSize(frameSize), fSamplerate(samplerate), lOverlap(overlap)
{
    // Within a constructor only the base's init can run; the call names it outright.
    FFTBase::init();
}

// The buffers release themselves in reverse order of declaration.
FFTBase::~FFTBase() = default;

void FFTBase::setSamplerate(float samplerate)
{
    fSamplerate = samplerate;
    // Only freqPerBin depends on the rate; expct does not, so no init is needed.
    freqPerBin = fSamplerate / static_cast<float>(fftFrameSize);
}

void FFTBase::setSize(int frameSize)
{
    lFrameSize = frameSize;
    init();
}

void FFTBase::setOverlap(int overlap)
{
    lOverlap = overlap;
    init();
}

float FFTBase::getSamplerate() { return fSamplerate; }
std::int32_t FFTBase::getSize() { return lFrameSize; }
std::int32_t FFTBase::getOverlap() { return lOverlap; }

float* FFTBase::getFrequencies() { return frequencies.getBuffer(); }
float* FFTBase::getMagnitudes() { return magnitudes.getBuffer(); }
float* FFTBase::getMagnitudesNormalized() { return magnitudes_norm.getBuffer(); }
float* FFTBase::getMagnitudesPeaks() { return magnitudes_peaks.getBuffer(); }
float* FFTBase::getPhases() { return phases.getBuffer(); }
float* FFTBase::getWave() { return input.getBuffer(); }
float FFTBase::getFrequencies(int i) { return frequencies[i]; }
float FFTBase::getMagnitudes(int i) { return magnitudes[i]; }
float FFTBase::getMagnitudesNormalized(int i) { return magnitudes_norm[i]; }
float FFTBase::getMagnitudesPeaks(int i) { return magnitudes_peaks[i]; }
float FFTBase::getPhases(int i) { return phases[i]; }
float FFTBase::getWave(int i) { return input[i]; }

void FFTBase::reset()
{
    clear();
    // clear() leaves max alone, so reset sets it back to 1 here.
    max = 1.0f;
}

void FFTBase::init()
{
    // An overlap of 0 would never advance the FIFO and a size that is not a power of two would
    // make the transform run past its buffer: bring both into range and report what is in force.
    lFrameSize = validFrameSize(lFrameSize);
    // Example: size 1024 with overlap 0 gets overlap 1, and overlap 5000 becomes 1024, which is a
    // hop of one sample.
    if (lOverlap < 1)
        lOverlap = 1;
    if (lOverlap > lFrameSize)
        lOverlap = lFrameSize;

    osamp = lOverlap;
    fftFrameSize = lFrameSize;
    fftFrameSize2 = fftFrameSize / 2;
    _2fftFrameSize = 2 * fftFrameSize;
    const int n = fftFrameSize;
    const int bins = fftFrameSize2 + 1;
    window.ensure(n);
    complex.ensure((n + 1) * 2);
    input.ensure(n);
    output.ensure(n);
    frequencies.ensure(bins);
    magnitudes.ensure(bins);
    magnitudes_norm.ensure(bins);
    magnitudes_peaks.ensure(bins);
    phases.ensure(bins);
    // Twice the frame: the overlap-add writes only the first N floats, and the zeros above them
    // are what shiftResyn moves into the tail of each new frame.
    resynth.ensure(2 * n);

    if (hasBuffer(window, n)) {
        for (int i = 0; i < n; ++i)
            window[i] = -0.5f * std::cos(kTwoPi * static_cast<float>(i) / static_cast<float>(n)) + 0.5f;
    }
    realTransform.prepare(n);
    freqPerBin = fSamplerate / static_cast<float>(n);
    // Example: N = 1024 and overlap 4 give a hop of 256, expct = 2π·256/1024 = π/2 per bin and
    // frame, and a latency of 768, where the FIFO starts filling. Overlap 3 truncates to a hop of
    // 341.
    stepSize = n / osamp;
    expct = kTwoPi * static_cast<float>(stepSize) / static_cast<float>(n);
    inFifoLatency = n - stepSize;
    iterator = inFifoLatency;
    max = 1.0f;
}

void FFTBase::clear()
{
    complex.clear();
    input.clear();
    output.clear();
    frequencies.clear();
    magnitudes_norm.clear();
    magnitudes_peaks.clear();
    phases.clear();
    resynth.clear();
    // The FIFO restarts at the latency point, so the next frame completes after one hop of
    // samples.
    iterator = inFifoLatency;
}

bool FFTBase::pushSample(float sample, float* resynthesised)
{
    if (!hasBuffer(input, fftFrameSize))
        return false;
    input[iterator] = sample;
    if (resynthesised != nullptr)
        *resynthesised = hasBuffer(output, fftFrameSize) ? output[iterator - inFifoLatency] : 0.0f;
    if (++iterator >= fftFrameSize) {
        iterator = inFifoLatency;
        onBufferReady();
        shiftInput(nullptr);
    }
    return true;
}

void FFTBase::buffer2complex(float* in, float* cx)
{
    const int n = fftFrameSize;
    if (!hasBuffer(window, n))
        return;
    if (in == nullptr) {
        if (!hasBuffer(input, n))
            return;
        in = input.getBuffer();
    }
    if (cx == nullptr) {
        if (!hasBuffer(complex, 2 * n))
            return;
        cx = complex.getBuffer();
    }
    // The real transform's result is taken as it is for bins 0 … N/2, which is N+2 floats.
    if (const float* half = transformRealFrame(in)) {
        // The frame is real, so the spectrum's upper half mirrors the lower one: fill it with the
        // conjugates.
        std::memcpy(cx, half, sizeof(float) * static_cast<std::size_t>(n + 2));
        // Bin k is the conjugate of bin N-k: with N = 8, bin 5 takes bin 3 and bin 7 takes bin 1.
        for (int k = n / 2 + 1; k < n; ++k) {
            cx[2 * k] = half[2 * (n - k)];
            cx[2 * k + 1] = -half[2 * (n - k) + 1];
        }
        return;
    }
    // Fallback: the windowed frame with zero imaginary parts, transformed in place by the complex
    // FFT.
    for (int k = 0; k < n; ++k) {
        cx[2 * k] = in[k] * window[k];
        cx[2 * k + 1] = 0.0f;
    }
    fft(-1, cx);
}

float* FFTBase::transformRealFrame(const float* in)
{
    const int n = fftFrameSize;
    if (!realTransform.ready() || realTransform.size() != n || !hasBuffer(window, n))
        return nullptr;
    FrameLanes::applyWindow(in, window.getBuffer(), n, realTransform.input());
    realTransform.forward();
    return realTransform.output();
}

void FFTBase::fft(int sign, float* buffer)
{
    if (buffer == nullptr)
        return;
    const int length = _2fftFrameSize; // interleaved floats

    // Bit-reversal permutation of the complex values (positions step by 2).
    for (int i = 2; i < length - 2; i += 2) {
        int j = 0;
        for (int bitm = 2; bitm < length; bitm <<= 1) {
            if ((i & bitm) != 0)
                ++j;
            j <<= 1;
        }
        if (i < j) {
            std::swap(buffer[i], buffer[j]);
            std::swap(buffer[i + 1], buffer[j + 1]);
        }
    }

    int stages = 0;
    // log2 of N, since N is a power of two.
    for (int m = fftFrameSize; m > 1; m >>= 1)
        ++stages;

    int le = 2;
    for (int stage = 0; stage < stages; ++stage) {
        // le is a butterfly group's span in floats and le2 is half of it. The twiddle step is π
        // over le2/2 complex values: π/2 in the second stage, π/4 in the third.
        le <<= 1;
        const int le2 = le >> 1;
        const float angle = kPi / static_cast<float>(le2 >> 1);
        const float wr = std::cos(angle);
        const float wi = static_cast<float>(sign) * std::sin(angle);
        float ur = 1.0f;
        float ui = 0.0f;
        // (ur, ui) is the running twiddle. It is rotated by (wr, wi) after each j, so no cos or
        // sin is evaluated inside the loop.
        for (int j = 0; j < le2; j += 2) {
            for (int p1 = j; p1 < length; p1 += le) {
                const int p2 = p1 + le2;
                const float xr = buffer[p2];
                const float xi = buffer[p2 + 1];
                const float tr = xr * ur - xi * ui;
                const float ti = xr * ui + xi * ur;
                buffer[p2] = buffer[p1] - tr;
                buffer[p2 + 1] = buffer[p1 + 1] - ti;
                buffer[p1] += tr;
                buffer[p1 + 1] += ti;
            }
            const float nextUr = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = nextUr;
        }
    }
}

void FFTBase::complex2frequencies(float* cx)
{
    const int bins = fftFrameSize2 + 1;
    if (!hasBuffer(magnitudes, bins) || !hasBuffer(frequencies, bins) || !hasBuffer(phases, bins))
        return;
    if (cx == nullptr) {
        if (!hasBuffer(complex, 2 * fftFrameSize))
            return;
        cx = complex.getBuffer();
    }
    FrameLanes::analyse(cx, bins, analysedBinsInForce(), expct, freqPerBin, static_cast<float>(osamp), magnitudes.getBuffer(),
                          phases.getBuffer(), frequencies.getBuffer());
    onAnalysis(frequencies.getBuffer(), magnitudes.getBuffer());
}

void FFTBase::setAnalysedBins(int count)
{
    const int bins = fftFrameSize2 + 1;
    // A negative count means no bin is analysed in full; counts above N/2+1 reach every bin
    // through the min below.
    analysedBins = count < 0 ? 0 : count;
    // The bins left out from now on keep 0, not a stale value.
    const int from = std::min(analysedBins, bins);
    // Magnitudes are not cleared, because they are still computed for every bin.
    for (DynaBuffer* buffer : {&frequencies, &phases, &magnitudes_norm, &magnitudes_peaks})
        if (hasBuffer(*buffer, bins))
            std::fill(buffer->getBuffer() + from, buffer->getBuffer() + bins, 0.0f);
}

int FFTBase::analysedBinsInForce() { return analysedBins; }

void FFTBase::onAnalysis(float* /*freq*/, float* mag)
{
    const int bins = fftFrameSize2 + 1;
    if (!hasBuffer(magnitudes_norm, bins) || !hasBuffer(magnitudes_peaks, bins))
        return;
    if (mag == nullptr) {
        if (!hasBuffer(magnitudes, bins))
            return;
        mag = magnitudes.getBuffer();
    }
    // A frame whose magnitudes overflowed says nothing about the level: an infinite maximum would
    // never fall again (inf - 0.01 is inf) and would turn every later normalised magnitude to 0.
    const float loudest = FrameLanes::loudest(mag, bins);
    // A NaN fails the first comparison as well, so it leaves the maximum as it is.
    if (loudest > max && loudest <= std::numeric_limits<float>::max())
        max = loudest;
    // Only the fully analysed bins are normalised, though the maximum above follows all of them.
    FrameLanes::normalise(mag, std::min(bins, analysedBinsInForce()), max, magnitudes_norm.getBuffer(),
                            magnitudes_peaks.getBuffer());
    // Linear decay of 0.01 per frame: a maximum of 5 falls to 4.99, and a later frame with a
    // louder magnitude raises it again.
    max -= 0.01f;
}

void FFTBase::frequencies2complex(float* mag, float* freq, float* sum, float* cx)
{
    const int bins = fftFrameSize2 + 1;
    if (mag == nullptr) {
        if (!hasBuffer(magnitudes, bins))
            return;
        mag = magnitudes.getBuffer();
    }
    if (freq == nullptr) {
        if (!hasBuffer(frequencies, bins))
            return;
        freq = frequencies.getBuffer();
    }
    if (sum == nullptr) {
        if (!hasBuffer(phases, bins))
            return;
        sum = phases.getBuffer();
    }
    if (cx == nullptr) {
        if (!hasBuffer(complex, 2 * fftFrameSize))
            return;
        cx = complex.getBuffer();
    }
    for (int k = 0; k < bins; ++k) {
        const float binFrequency = static_cast<float>(k) * freqPerBin;
        // The frame's phase advance is the bin's expected advance expct·k plus its deviation, and
        // sum carries the total across calls. Example with osamp 4 (expct π/2): bin 10 at 0.25
        // bins above its centre adds 0.25·2π/4 + 10·π/2 = π/8 + 5π.
        sum[k] += ((freq[k] - binFrequency) / freqPerBin * kTwoPi) / static_cast<float>(osamp)
                  + expct * static_cast<float>(k);
        cx[2 * k] = mag[k] * std::cos(sum[k]);
        cx[2 * k + 1] = mag[k] * std::sin(sum[k]);
    }
}

void FFTBase::complex2buffer(float* cx, float* out)
{
    const int n = fftFrameSize;
    if (!hasBuffer(window, n) || !hasBuffer(resynth, 2 * n))
        return;
    if (cx == nullptr) {
        if (!hasBuffer(complex, 2 * n))
            return;
        cx = complex.getBuffer();
    }
    onComplex(cx);
    fft(+1, cx);
    // The FFT is unscaled. With N = 1024 and overlap 4, each real part is multiplied by 2 and by
    // the window and divided by 512·4 = 2048.
    const float scale = static_cast<float>(fftFrameSize2 * osamp);
    for (int k = 0; k < n; ++k)
        resynth[k] += 2.0f * window[k] * cx[2 * k] / scale;
    // Output comes before the shift: doOutput copies resynth[0 … hop-1], which is complete only
    // now, and shiftResyn then drops it.
    doOutput(out);
    shiftResyn();
}

float* FFTBase::outputTarget(float* out)
{
    if (!hasBuffer(resynth, 2 * fftFrameSize))
        return nullptr;
    if (out == nullptr && hasBuffer(output, fftFrameSize))
        return output.getBuffer();
    return out;
}

void FFTBase::doOutput(float* out)
{
    out = outputTarget(out);
    if (out == nullptr)
        return;
    std::memcpy(out, resynth.getBuffer(), sizeof(float) * static_cast<std::size_t>(stepSize));
}

void FFTBase::shiftResyn()
{
    if (!hasBuffer(resynth, 2 * fftFrameSize))
        return;
    // Reads hop + N floats at most, which fits in 2N. The last hop of the N moved comes from the
    // zero region above N.
    std::memmove(resynth.getBuffer(), resynth.getBuffer() + stepSize,
                 sizeof(float) * static_cast<std::size_t>(fftFrameSize));
}

void FFTBase::shiftInput(float* in)
{
    if (in == nullptr) {
        if (!hasBuffer(input, fftFrameSize))
            return;
        in = input.getBuffer();
    }
    // Example: with N = 1024 and a hop of 256, samples 256 … 1023 move to 0 … 767, and the next
    // 256 samples follow them.
    std::memmove(in, in + stepSize, sizeof(float) * static_cast<std::size_t>(inFifoLatency));
}

void FFTBase::onComplex(float* /*cx*/) {}

} // namespace SPECTRO
