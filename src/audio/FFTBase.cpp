#include "src/audio/FFTBase.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    while ((n & (n - 1)) != 0)
        n &= n - 1;
    return n;
}

// A subnormal value becomes 0; read from the exponent and mantissa bits, without a call, so that
// loops over it vectorise.
inline float flushSubnormal(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0 ? 0.0f : value;
}

// atan2(im, re) within a few units in the last place of the library's, from selects and one
// polynomial, so that a loop over the bins vectorises: the ratio of the smaller to the larger
// magnitude (0 … 1) is brought into 0 … tan(pi/8) (Cephes' single-precision reduction), its
// arctangent taken by the odd polynomial, and the octant and quadrant restored. The signs of
// zeros are honoured as atan2 honours them (a -0 real part points left).
inline float phaseOf(float re, float im)
{
    constexpr float kQuarterPi = 0.78539816f;
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kTanEighthPi = 0.41421356f;
    const float x = std::fabs(re);
    const float y = std::fabs(im);
    const float larger = x > y ? x : y;
    const float smaller = x > y ? y : x;
    // Both divisions are made whatever the case. A divisor held at the smallest normal number
    // turns 0 / 0 into 0 (and leaves every normal divisor as it is).
    const float ratio = smaller / (larger > FLT_MIN ? larger : FLT_MIN);
    const bool reduced = ratio > kTanEighthPi;
    const float folded = (ratio - 1.0f) / (ratio + 1.0f);
    const float t = reduced ? folded : ratio;
    const float z = t * t;
    float a = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    // Every candidate is computed and one selected: an operation under a condition would keep
    // the loop from vectorising.
    const float shifted = a + kQuarterPi;
    a = reduced ? shifted : a;
    const float mirrored = kHalfPi - a;
    a = y > x ? mirrored : a;
    const float turned = FFTBase::kPi - a;
    a = std::signbit(re) ? turned : a;
    const float negated = -a;
    return std::signbit(im) ? negated : a;
}

// phaseOf() for four bins at once, lane by lane the same operations in the same order (and so the
// same results), written with vector types: compilers do not reliably vectorise the selects of
// the scalar form themselves.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

inline Floats4 all4(float v) { return Floats4{v, v, v, v}; }

inline Floats4 phaseOf4(Floats4 re, Floats4 im)
{
    const Ints4 noSign = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    const Floats4 x = Floats4(Ints4(re) & noSign);
    const Floats4 y = Floats4(Ints4(im) & noSign);
    const Ints4 xLarger = x > y;
    const Floats4 larger = xLarger ? x : y;
    const Floats4 smaller = xLarger ? y : x;
    const Floats4 ratio = smaller / (larger > all4(FLT_MIN) ? larger : all4(FLT_MIN));
    const Ints4 reduced = ratio > all4(0.41421356f);
    const Floats4 folded = (ratio - all4(1.0f)) / (ratio + all4(1.0f));
    const Floats4 t = reduced ? folded : ratio;
    const Floats4 z = t * t;
    Floats4 a = (((all4(8.05374449538e-2f) * z - all4(1.38776856032e-1f)) * z + all4(1.99777106478e-1f)) * z
                 - all4(3.33329491539e-1f)) * z * t + t;
    a = reduced ? a + all4(0.78539816f) : a;
    a = y > x ? all4(1.5707964f) - a : a;
    const Ints4 zero = {0, 0, 0, 0};
    a = Ints4(re) < zero ? all4(FFTBase::kPi) - a : a;
    return Ints4(im) < zero ? -a : a;
}

} // namespace

FFTBase::FFTBase(int frameSize, int overlap, float samplerate)
    : lFrameSize(frameSize), fSamplerate(samplerate), lOverlap(overlap)
{
    FFTBase::init();
}

// The buffers release themselves in reverse order of declaration.
FFTBase::~FFTBase() = default;

void FFTBase::setSamplerate(float samplerate)
{
    fSamplerate = samplerate;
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

void FFTBase::reset() { clear(); }

void FFTBase::init()
{
    // An overlap of 0 would never advance the FIFO and a size that is not a power of two would
    // make the transform run past its buffer: bring both into range and report what is in force.
    lFrameSize = validFrameSize(lFrameSize);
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
    resynth.ensure(2 * n);

    if (hasBuffer(window, n)) {
        for (int i = 0; i < n; ++i)
            window[i] = -0.5f * std::cos(kTwoPi * static_cast<float>(i) / static_cast<float>(n)) + 0.5f;
    }
    realTransform.prepare(n);
    freqPerBin = fSamplerate / static_cast<float>(n);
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
    if (realTransform.ready() && realTransform.size() == n) {
        // The frame is real, so the spectrum's upper half mirrors the lower one: transform the
        // real frame and fill the upper half with the conjugates.
        float* frame = realTransform.input();
        const float* w = window.getBuffer();
        for (int k = 0; k < n; ++k)
            frame[k] = in[k] * w[k];
        realTransform.forward();
        const float* half = realTransform.output();
        std::memcpy(cx, half, sizeof(float) * static_cast<std::size_t>(n + 2));
        for (int k = n / 2 + 1; k < n; ++k) {
            cx[2 * k] = half[2 * (n - k)];
            cx[2 * k + 1] = -half[2 * (n - k) + 1];
        }
        return;
    }
    for (int k = 0; k < n; ++k) {
        cx[2 * k] = in[k] * window[k];
        cx[2 * k + 1] = 0.0f;
    }
    fft(-1, cx);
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
    for (int m = fftFrameSize; m > 1; m >>= 1)
        ++stages;

    int le = 2;
    for (int stage = 0; stage < stages; ++stage) {
        le <<= 1;
        const int le2 = le >> 1;
        const float angle = kPi / static_cast<float>(le2 >> 1);
        const float wr = std::cos(angle);
        const float wi = static_cast<float>(sign) * std::sin(angle);
        float ur = 1.0f;
        float ui = 0.0f;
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
    // Bin by bin and free of branches, so that the loop runs on vector units.
    float* magnitude = magnitudes.getBuffer();
    float* phase = phases.getBuffer();
    float* frequency = frequencies.getBuffer();
    const float advance = expct;
    const float binWidth = freqPerBin;
    const float overlap = static_cast<float>(osamp);
    for (int k = 0; k < bins; ++k) {
        const float re = cx[2 * k];
        const float im = cx[2 * k + 1];
        magnitude[k] = 2.0f * std::sqrt(re * re + im * im);
    }
    // The phases four bins at a time into the frequency array, which the next loop turns into
    // true frequencies.
    int bin = 0;
    for (; bin + 4 <= bins; bin += 4) {
        const float* at = cx + 2 * bin;
        const Floats4 now = phaseOf4(Floats4{at[0], at[2], at[4], at[6]}, Floats4{at[1], at[3], at[5], at[7]});
        for (int lane = 0; lane < 4; ++lane)
            frequency[bin + lane] = now[lane];
    }
    for (; bin < bins; ++bin)
        frequency[bin] = phaseOf(cx[2 * bin], cx[2 * bin + 1]);
    for (int k = 0; k < bins; ++k) {
        const float now = frequency[k];
        float d = now - phase[k];
        phase[k] = now;
        d -= static_cast<float>(k) * advance;

        // Bring the deviation into -pi … pi: an even number of half turns is taken off.
        const float turns = d / kPi;
        const float bounded = std::fabs(turns) < 1e9f ? turns : 0.0f; // NaN fails the test
        std::int32_t q = static_cast<std::int32_t>(bounded);
        q = q >= 0 ? q + (q & 1) : q - (q & 1);
        d -= kPi * static_cast<float>(q);

        frequency[k] = static_cast<float>(k) * binWidth + (overlap * d / kTwoPi) * binWidth;
    }
    onAnalysis(frequencies.getBuffer(), magnitudes.getBuffer());
}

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
    float* norm = magnitudes_norm.getBuffer();
    float* peaks = magnitudes_peaks.getBuffer();
    float loudest = 1.0f;
    for (int k = 0; k < bins; ++k)
        loudest = mag[k] > loudest ? mag[k] : loudest;
    if (loudest > max)
        max = loudest;
    const float largest = max;
    for (int k = 0; k < bins; ++k)
        norm[k] = mag[k] / largest;
    for (int k = 0; k < bins; ++k) {
        const float decayed = peaks[k] * 0.93f;
        const float peak = norm[k] >= peaks[k] ? norm[k] : decayed;
        peaks[k] = flushSubnormal(peak);
    }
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
    const float scale = static_cast<float>(fftFrameSize2 * osamp);
    for (int k = 0; k < n; ++k)
        resynth[k] += 2.0f * window[k] * cx[2 * k] / scale;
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
    std::memmove(in, in + stepSize, sizeof(float) * static_cast<std::size_t>(inFifoLatency));
}

void FFTBase::onComplex(float* /*cx*/) {}

} // namespace SPECTRO
