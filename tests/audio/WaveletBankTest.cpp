#include "src/audio/WaveletBank.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Records the period of every band the bank resynthesises.
class Bank : public SPECTRO::SuperSpectro {
public:
    using SuperSpectro::SuperSpectro;
    using SuperSpectro::output;
    using SuperSpectro::resynth;
    using SuperSpectro::stepSize;
    using SuperSpectro::wave;

    void complex2buffer2(float* cx, float period) override
    {
        periods.push_back(period);
        SuperSpectro::complex2buffer2(cx, period);
    }
    std::vector<float> periods;
};

} // namespace

// Periods of 110 Hz and 880 Hz in samples; the ratio spreads one band per sample of the span.
TEST(SuperSpectro, BandConstantsAt48kHz)
{
    const SPECTRO::SuperSpectro::Bands bands = SPECTRO::SuperSpectro::bandsFor(48000.0f);
    EXPECT_NEAR(bands.longest, 436.3636, 1e-3);
    EXPECT_NEAR(bands.shortest, 54.5454, 1e-3);
    EXPECT_EQ(bands.limit, 382u); // 381.8 truncated, plus 1
    EXPECT_NEAR(bands.ratio, std::pow(8.0, 1.0 / (4800.0 / 11.0 - 600.0 / 11.0)), 1e-9);
    EXPECT_NEAR(bands.ratio, 1.00546, 1e-5);

    // At low rates the shortest period is held at 2 samples.
    EXPECT_EQ(SPECTRO::SuperSpectro::bandsFor(1000.0f).shortest, 2.0f);
}

TEST(SuperSpectro, OneFrameRunsEveryBandFromTheShortestToTheLongestPeriod)
{
    Bank bank(1024, 4, 48000.0f);
    std::vector<float> samples = audio_test::noise(static_cast<std::size_t>(bank.stepSize), 0.5f, 6);
    bank.process(samples.data(), static_cast<int>(samples.size()));
    ASSERT_EQ(bank.periods.size(), 382u);
    EXPECT_NEAR(bank.periods.front(), 54.5454f, 1e-3f);
    EXPECT_LE(bank.periods.back(), 436.3637f);
    EXPECT_GT(bank.periods.back() * 1.00546f, 436.3636f);
    for (std::size_t i = 1; i < bank.periods.size(); ++i)
        ASSERT_NEAR(bank.periods[i] / bank.periods[i - 1], 1.00546f, 1e-4f);
}

// A Morlet-like bump: largest, √(10·scale)·√2·π^(1/4), where x·scale = 1, and e^(-1/2) of that one
// unit of 2π·x·scale·10 away.
TEST(SuperSpectro, WaveletPeaksAtTheBandCentre)
{
    const double scale = 100.0 / 1024.0;
    const double centre = 1.0 / scale;
    const double peak = std::sqrt(10.0 * scale) * std::sqrt(2.0) * std::pow(std::numbers::pi, 0.25);
    EXPECT_NEAR(SPECTRO::SuperSpectro::wavelet(centre, scale, 10.0), peak, 1e-6);
    const double offset = 1.0 / (2 * std::numbers::pi * scale * 10.0);
    EXPECT_NEAR(SPECTRO::SuperSpectro::wavelet(centre + offset, scale, 10.0), peak * std::exp(-0.5), 1e-6);
    EXPECT_LT(SPECTRO::SuperSpectro::wavelet(0.9 * centre, scale, 10.0), 0.01 * peak);
}

TEST(SuperSpectro, OutputAddsUpInsteadOfCopyingAndNullInputIsIgnored)
{
    Bank bank(64, 4, 48000.0f);
    for (int i = 0; i < 128; ++i)
        bank.resynth[i] = static_cast<float>(i);
    std::vector<float> out(16, 1.0f);
    bank.doOutput(out.data());
    bank.doOutput(out.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 1.0f + 2.0f * static_cast<float>(i)) << i;

    bank.process(nullptr, 100);
    EXPECT_TRUE(bank.periods.empty());

    // clear() also empties the band spectrum.
    bank.wave[3] = 1.0f;
    bank.reset();
    EXPECT_EQ(bank.wave[3], 0.0f);
}
