#include "src/audio/FrameLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using SPECTRO::FrameLanes::analyse;
using SPECTRO::FrameLanes::loudest;
using SPECTRO::FrameLanes::normalise;

constexpr int kBins = 40; // five steps of eight lanes

// Bit-for-bit equality that also holds for NaN.
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A spectrum with every kind of value the phase and the deviation meet: zeros of both signs,
// equal parts, huge and subnormal parts, NaN, and ordinary values.
struct Spectrum {
    std::vector<float> cx = std::vector<float>(2 * kBins);
    std::vector<float> phases = std::vector<float>(kBins);
    Spectrum()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        for (float& v : cx)
            v = value(random);
        for (float& p : phases)
            p = value(random);
        const float specials[][2] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}, {1.0f, 1.0f},
                                     {-2.0f, 2.0f}, {3e38f, 1e-40f}, {1e-42f, -2e-41f}, {std::nanf(""), 1.0f},
                                     {-5.0f, 0.0f}, {0.0f, -7.0f}};
        for (std::size_t s = 0; s < std::size(specials); ++s) {
            cx[2 * (3 * s + 1)] = specials[s][0];
            cx[2 * (3 * s + 1) + 1] = specials[s][1];
        }
        phases[17] = 1e30f; // a deviation far beyond any number of turns
    }
};

struct Analysis {
    std::vector<float> magnitude = std::vector<float>(kBins, -1.0f);
    std::vector<float> phase;
    std::vector<float> frequency = std::vector<float>(kBins, -1.0f);
};

Analysis run(const Spectrum& spectrum, int count, int frequencyCount)
{
    Analysis a;
    a.phase = spectrum.phases;
    analyse(spectrum.cx.data(), count, frequencyCount, 0.3f, 11.71875f, 2.0f, a.magnitude.data(), a.phase.data(),
            a.frequency.data());
    return a;
}

// Bins fall into vector lanes or, at the end of a run, into the single-bin form; each bin must
// come out the same either way. Every bin lies in the single-bin part of some shorter run.
TEST(FrameLanes, LanesComputeWhatTheSingleBinFormComputes)
{
    const Spectrum spectrum;
    const Analysis whole = run(spectrum, kBins, kBins);
    for (int count = 1; count < kBins; ++count) {
        const Analysis part = run(spectrum, count, count);
        for (int k = 0; k < count; ++k) {
            ASSERT_TRUE(same(part.magnitude[k], whole.magnitude[k])) << count << " " << k;
            ASSERT_TRUE(same(part.phase[k], whole.phase[k])) << count << " " << k;
            ASSERT_TRUE(same(part.frequency[k], whole.frequency[k])) << count << " " << k;
        }
        for (int k = count; k < kBins; ++k)
            ASSERT_TRUE(same(part.magnitude[k], -1.0f) && same(part.phase[k], spectrum.phases[k])) << "past the end";
    }
    // The phase is atan2, up to a few units in the last place, with atan2's quadrants and zeros
    // (bins whose parts are both subnormal excepted: their ratio is not taken).
    for (int k = 0; k < kBins; ++k) {
        const float re = spectrum.cx[2 * k];
        const float im = spectrum.cx[2 * k + 1];
        if (std::isnan(re) || std::isnan(im) || (std::fabs(re) < FLT_MIN && std::fabs(im) < FLT_MIN && (re != 0.0f || im != 0.0f)))
            continue;
        EXPECT_NEAR(whole.phase[k], std::atan2(im, re), 4e-7f * 3.2f) << k;
        EXPECT_EQ(std::signbit(whole.phase[k]), std::signbit(std::atan2(im, re))) << k;
    }
}

TEST(FrameLanes, FrequenciesStopAtTheirCountWhileMagnitudesGoOn)
{
    const Spectrum spectrum;
    const Analysis whole = run(spectrum, kBins, kBins);
    for (int frequencyCount : {0, 1, 8, 13, 24, kBins + 5}) {
        const Analysis part = run(spectrum, kBins, frequencyCount);
        for (int k = 0; k < kBins; ++k) {
            ASSERT_TRUE(same(part.magnitude[k], whole.magnitude[k])) << frequencyCount << " " << k;
            if (k < frequencyCount) {
                ASSERT_TRUE(same(part.phase[k], whole.phase[k])) << frequencyCount << " " << k;
                ASSERT_TRUE(same(part.frequency[k], whole.frequency[k])) << frequencyCount << " " << k;
            } else {
                ASSERT_TRUE(same(part.phase[k], spectrum.phases[k]) && same(part.frequency[k], -1.0f))
                    << "bin " << k << " is left alone";
            }
        }
    }
}

TEST(FrameLanes, NormalisingInLanesAgreesWithTheSingleBinForm)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(0.0f, 50.0f);
    std::vector<float> magnitude(kBins), peaks(kBins);
    for (int k = 0; k < kBins; ++k) {
        magnitude[k] = value(random);
        peaks[k] = k % 3 == 0 ? 2e-38f : value(random) / 40.0f; // some decay into the subnormals
    }
    magnitude[5] = std::nanf("");
    magnitude[33] = 60.0f;
    EXPECT_EQ(loudest(magnitude.data(), kBins), 60.0f) << "NaN is passed over";
    EXPECT_EQ(loudest(magnitude.data(), 5), *std::max_element(magnitude.begin(), magnitude.begin() + 5));
    std::vector<float> quiet(kBins, 0.5f);
    EXPECT_EQ(loudest(quiet.data(), kBins), 1.0f) << "at least 1";

    std::vector<float> wholeNorm(kBins), wholePeaks = peaks;
    normalise(magnitude.data(), kBins, 60.0f, wholeNorm.data(), wholePeaks.data());
    for (int count = 1; count < kBins; ++count) {
        std::vector<float> norm(kBins), partPeaks = peaks;
        normalise(magnitude.data(), count, 60.0f, norm.data(), partPeaks.data());
        for (int k = 0; k < count; ++k)
            ASSERT_TRUE(same(norm[k], wholeNorm[k]) && same(partPeaks[k], wholePeaks[k])) << count << " " << k;
    }
    for (int k = 0; k < kBins; k += 3)
        EXPECT_EQ(std::fpclassify(wholePeaks[k]) == FP_SUBNORMAL, false) << k;
}

} // namespace
