/*
 * Runs the wavelet bank once per completed frame. onBufferReady turns the frame into a spectrum;
 * then, for each band, it clears wave, weights the bins near the band's centre and hands the
 * result to complex2buffer2. Meanwhile process feeds samples through pushSample, and doOutput adds
 * each finished hop to the caller's output.
 */
#include "src/audio/WaveletBank.h"

#include <algorithm>
#include <cmath>

namespace SPECTRO {

namespace {
// Morlet normalisation √2·π^(1/4).
constexpr double kWaveletNorm = 1.8827925275534296;
// 2π as the single-precision value, widened.
constexpr double kTwoPiWide = 6.2831854820251465;
// Width parameter of the bank's wavelets.
constexpr double kBankW0 = 10.0;
} // namespace

SuperSpectro::Bands SuperSpectro::bandsFor(float samplerate)
{
    Bands bands{};
    // At 48 kHz, longest ≈ 436.36, shortest ≈ 54.55 and span ≈ 381.82. That gives limit = 382 and
    // ratio = 8^(1/381.82) ≈ 1.00546, which carries shortest up to longest in span steps.
    bands.longest = samplerate / 110.0f;
    bands.shortest = std::max(samplerate / 880.0f, 2.0f);
    const float span = bands.longest - bands.shortest;
    // Truncation toward zero into an unsigned count; a span that is negative or not a number
    // gives 0 (a plain cast would be undefined).
    bands.limit = (span >= 1.0f && span < 4294967040.0f ? static_cast<std::uint32_t>(span) : 0u) + 1u;
    bands.ratio = std::pow(static_cast<double>(bands.longest) / static_cast<double>(bands.shortest),
                           1.0 / static_cast<double>(span));
    return bands;
}

SuperSpectro::SuperSpectro(int frameSize, int overlap, float samplerate) : FFTBase(frameSize, overlap, samplerate)
{
    // Holds interleaved real and imaginary values for lFrameSize + 1 bins.
    wave.ensure((lFrameSize + 1) * 2);
}

SuperSpectro::~SuperSpectro() = default;

void SuperSpectro::init()
{
    FFTBase::init();
    wave.ensure((lFrameSize + 1) * 2);
}

void SuperSpectro::clear()
{
    FFTBase::clear();
    wave.clear();
}

void SuperSpectro::process(float* samples, int count)
{
    if (samples == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        if (!pushSample(samples[i], &samples[i]))
            return;
    }
}

void SuperSpectro::doOutput(float* out)
{
    out = outputTarget(out);
    if (out == nullptr)
        return;
    for (int i = 0; i < stepSize; ++i)
        out[i] += resynth[i];
}

void SuperSpectro::complex2buffer2(float* cx, float /*period*/) { complex2buffer(cx, nullptr); }

double SuperSpectro::wavelet(double x, double scale, double w0)
{
    // Fixed once, thread-safely, by the first call.
    static const double twoPiF0 = kTwoPiWide * w0;
    const double s = scale * w0;
    // When twoPiF0 matches w0, d = 2π·w0·(x·scale − 1), so the weight peaks at bin frame/p. With
    // w0 = 10, the edges of the 0.9 … 1.1 window (d = ±2π) get exp(−2π²) ≈ 2.7e−9.
    const double d = kTwoPiWide * x * s - twoPiF0;
    return std::sqrt(s) * kWaveletNorm * std::exp(-d * d / 2.0);
}

void SuperSpectro::onBufferReady()
{
    const int n = lFrameSize;
    if (!hasBuffer(complex, 2 * n + 2) || !hasBuffer(output, n) || !hasBuffer(wave, 2 * n + 2))
        return;
    const Bands bands = bandsFor(fSamplerate);
    buffer2complex(nullptr, nullptr);
    output.clear();

    const auto waveSize = static_cast<std::uint32_t>(wave.getSize());
    const double frame = static_cast<double>(n);
    std::uint32_t c = 0;
    for (double p = bands.shortest; p <= bands.longest; p *= bands.ratio, ++c) {
        wave.clear();
        const double lo = 0.9 * frame / p;
        const double hi = 1.1 * frame / p;
        if (c > bands.limit)
            return;
        const auto first = static_cast<std::uint32_t>(lo);
        const auto end = static_cast<std::uint32_t>(hi);
        // Only the even (real) slots are weighted; the odd slots keep the zeros left by
        // wave.clear().
        for (std::uint32_t b = first; b < end; ++b) {
            // A band reaching past the buffer ends the whole frame, so no later band is
            // resynthesised.
            if (2 * b >= waveSize)
                return;
            wave[static_cast<int>(2 * b)] = static_cast<float>(wavelet(b, p / frame, kBankW0)) * complex[static_cast<int>(2 * b)];
        }
        complex2buffer2(wave.getBuffer(), static_cast<float>(p));
    }
}

} // namespace SPECTRO
