/*
 * Tests BandSplitFilter5, which splits two channels into five bands (LP, BPL, BP, BPH, HP) at four
 * ordered split points and mixes them back with per-band gains and mutes. crossoverAt builds an
 * instance at given ordered points. splitPointsOf reads the stored points, which the tests compare
 * with the cutoffs of each filter pair. Band output is checked against a float64 reference script.
 * Other tests cover the single setters and the grouped setCutoffs/settledSplitPoints, the exact
 * order in which mix adds the bands, silentBuffers, the 4096-frame buffer limit, and what reset
 * keeps.
 */
#include "src/audio/BandSplitFilter5.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {
using SplitPoints = std::array<float, 4>;

// Returns a crossover whose four points equal `points`, provided they are ordered.
std::unique_ptr<BandSplitFilter5> crossoverAt(const SplitPoints& points)
{
    auto crossover = std::make_unique<BandSplitFilter5>();
    // Lowest first when rising, highest first when falling, so that no point is held by an old
    // neighbour.
    crossover->setCutoff4(1.0f);
    // Pushing points 2 to 4 up to 1 first means point 1 cannot be capped by the old point 2.
    // Without this, setCutoff1(0.9) would land at 0.35, as the case {1, 0.5} below shows for 0.5.
    // Each later setter then lies at or above its already placed lower neighbour.
    crossover->setCutoff3(1.0f);
    crossover->setCutoff2(1.0f);
    crossover->setCutoff1(points[0]);
    crossover->setCutoff2(points[1]);
    crossover->setCutoff3(points[2]);
    crossover->setCutoff4(points[3]);
    return crossover;
}

SplitPoints splitPointsOf(const BandSplitFilter5& c)
{
    return {c.fCutoff1, c.fCutoff2, c.fCutoff3, c.fCutoff4};
}
} // namespace

TEST(BandSplitFilter5, SplitPointsAfterConstruction)
{
    const auto crossover = std::make_unique<BandSplitFilter5>();
    // The construction defaults, which the cases below start from.
    EXPECT_EQ(splitPointsOf(*crossover), (SplitPoints{0.2f, 0.35f, 0.55f, 0.8f}));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(crossover->lpf[c].fCutoff, 0.2f);
        EXPECT_EQ(crossover->bpf1[c].fCutoff, 0.35f);
        EXPECT_EQ(crossover->bpf2[c].fCutoff, 0.55f);
        EXPECT_EQ(crossover->hpf[c].fCutoff, 0.8f);
    }
    EXPECT_EQ(crossover->fGainBP, 1.0f);
    EXPECT_EQ(crossover->fBandMuteHP, 0.0f);
}

TEST(BandSplitFilter5, SplitPointsStayInOrder)
{
    struct Case {
        int point;
        float value;
        SplitPoints expected;
    };
    // A value that crosses a neighbour stops at that neighbour. Values outside 0 … 1, and NaN,
    // leave the points as they are; both ends, 0 and 1, are accepted.
    const Case cases[] = {
        {2, 0.9f, {0.2f, 0.55f, 0.55f, 0.8f}},   // lowered to split point 3
        {2, 0.1f, {0.2f, 0.2f, 0.55f, 0.8f}},    // raised to split point 1
        {4, 0.3f, {0.2f, 0.35f, 0.55f, 0.55f}},  // raised to split point 3
        {1, 0.5f, {0.35f, 0.35f, 0.55f, 0.8f}},  // lowered to split point 2
        {3, 0.9f, {0.2f, 0.35f, 0.8f, 0.8f}},    // lowered to split point 4
        {3, 0.3f, {0.2f, 0.35f, 0.35f, 0.8f}},   // raised to split point 2
        {1, 1.5f, {0.2f, 0.35f, 0.55f, 0.8f}},   // outside 0 … 1: ignored
        {1, -0.1f, {0.2f, 0.35f, 0.55f, 0.8f}},
        {4, std::nanf(""), {0.2f, 0.35f, 0.55f, 0.8f}},
        {1, 0.0f, {0.0f, 0.35f, 0.55f, 0.8f}},
        {4, 1.0f, {0.2f, 0.35f, 0.55f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "split point " << c.point << " = " << c.value);
        auto crossover = std::make_unique<BandSplitFilter5>();
        switch (c.point) {
        case 1: crossover->setCutoff1(c.value); break;
        case 2: crossover->setCutoff2(c.value); break;
        case 3: crossover->setCutoff3(c.value); break;
        // Point 4 is taken by default, so every case value other than 1 to 3 goes there.
        default: crossover->setCutoff4(c.value); break;
        }
        EXPECT_EQ(splitPointsOf(*crossover), c.expected);
        // Both filters of each pair work at the stored split point.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ((SplitPoints{crossover->lpf[ch].fCutoff, crossover->bpf1[ch].fCutoff, crossover->bpf2[ch].fCutoff,
                                   crossover->hpf[ch].fCutoff}),
                      c.expected);
    }
}

// Points changed together settle as one group: each changed point, in index order, between the
// settled point below it and the nearest unchanged point above it; unchanged points stay. Ordered
// values therefore land exactly wherever the points stood, and one changed point is the setter.
TEST(BandSplitFilter5, PointsChangedTogetherSettleAsOneGroup)
{
    const SplitPoints table = {0.32f, 0.48f, 0.65f, 0.82f};
    struct Case {
        const char* what;
        SplitPoints requested;
        // Bit b of the mask marks split point b + 1 as changed.
        unsigned changed;
        SplitPoints expected;
    };
    const float nan = std::nanf("");
    // Trace of "above an unchanged first" (mask 0xA: points 2 and 4). Point 2 wants 0.1, which is
    // below the unchanged point 1 at 0.32, so it becomes 0.32. Point 4 wants 0.05, which is below
    // the unchanged point 3 at 0.65, so it becomes 0.65. In "an ignored member stays", the NaN
    // point 2 keeps 0.48 and acts as unchanged, capping point 1's 0.7 at 0.48.
    const Case cases[] = {
        {"far away, ordered", {0.9f, 0.92f, 0.95f, 0.97f}, 0xF, {0.9f, 0.92f, 0.95f, 0.97f}},
        {"all low, ordered", {0.0f, 0.01f, 0.02f, 0.03f}, 0xF, {0.0f, 0.01f, 0.02f, 0.03f}},
        {"all four falling", {0.97f, 0.95f, 0.92f, 0.9f}, 0xF, {0.97f, 0.97f, 0.97f, 0.97f}},
        {"below an unchanged fourth", {0.7f, 0.6f, 0.5f, 0.0f}, 0x7, {0.7f, 0.7f, 0.7f, 0.82f}},
        {"above an unchanged first", {0.0f, 0.1f, 0.0f, 0.05f}, 0xA, {0.32f, 0.32f, 0.65f, 0.65f}},
        {"an ignored member stays", {0.7f, nan, 0.66f, 0.0f}, 0x7, {0.48f, 0.48f, 0.66f, 0.82f}},
        {"out of range members stay", {-0.1f, 1.5f, 0.0f, 0.0f}, 0x3, table},
        {"one point: the setter", {0.0f, 0.1f, 0.0f, 0.0f}, 0x2, {0.32f, 0.32f, 0.65f, 0.82f}},
        {"nothing changed", {0.9f, 0.9f, 0.9f, 0.9f}, 0x0, table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pure helper and the member setter must agree, and the setter must also move both
        // filters of each pair.
        EXPECT_EQ(BandSplitFilter5::settledSplitPoints(table, c.requested, c.changed), c.expected);
        auto crossover = crossoverAt(table);
        crossover->setCutoffs(c.requested, c.changed);
        EXPECT_EQ(splitPointsOf(*crossover), c.expected);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ((SplitPoints{crossover->lpf[ch].fCutoff, crossover->bpf1[ch].fCutoff, crossover->bpf2[ch].fCutoff,
                                   crossover->hpf[ch].fCutoff}),
                      c.expected);
    }
}

// A group puts every filter pair at its recorded point, changed or not, so after a reset (filters
// at 0.5) the crossover works at its points again.
TEST(BandSplitFilter5, AGroupPutsEveryPairBackAtItsPointAfterAReset)
{
    auto crossover = crossoverAt({0.3f, 0.4f, 0.6f, 0.7f});
    // After reset every filter is at 0.5 (see the last test), while the recorded points remain
    // 0.3, 0.4, 0.6 and 0.7.
    crossover->reset();
    crossover->setCutoffs({0.0f, 0.45f, 0.0f, 0.0f}, 0x2);
    const SplitPoints expected = {0.3f, 0.45f, 0.6f, 0.7f};
    EXPECT_EQ(splitPointsOf(*crossover), expected);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ((SplitPoints{crossover->lpf[ch].fCutoff, crossover->bpf1[ch].fCutoff, crossover->bpf2[ch].fCutoff,
                               crossover->hpf[ch].fCutoff}),
                  expected);
}

TEST(BandSplitFilter5, BandsSumBackToTheInput)
{
    const std::vector<float> left = audio_test::programme(4096, 21), right = audio_test::noise(4096, 1.0f, 22);
    // The sets include coinciding points and the ends 0 and 1. The bands must still sum back to
    // within 1e-6.
    for (const SplitPoints& points : {SplitPoints{0.2f, 0.35f, 0.55f, 0.8f}, SplitPoints{0.5f, 0.5f, 0.5f, 0.5f},
                                      SplitPoints{0.0f, 0.3f, 0.9f, 1.0f}, SplitPoints{0.6f, 0.7f, 0.85f, 0.95f}}) {
        SCOPED_TRACE(testing::Message() << points[0] << " " << points[1] << " " << points[2] << " " << points[3]);
        auto crossover = crossoverAt(points);
        ASSERT_EQ(splitPointsOf(*crossover), points);
        std::vector<float> L = left, R = right;
        // split fills the band buffers; mix then writes the weighted sum into L and R.
        crossover->split(L.data(), R.data(), 4096);
        crossover->mix(L.data(), R.data(), 4096);
        for (std::size_t i = 0; i < 4096; ++i) {
            ASSERT_NEAR(L[i], left[i], 1e-6f) << i;
            ASSERT_NEAR(R[i], right[i], 1e-6f) << i;
        }
    }
}

TEST(BandSplitFilter5, BandsMatchTheFloat64Reference)
{
    const std::vector<float> input = audio_test::programme(4096, 31);
    const std::size_t n = input.size();
    const SplitPoints sets[] = {{0.2f, 0.35f, 0.55f, 0.8f}, {0.5f, 0.6f, 0.7f, 0.9f}};
    std::vector<std::string> arguments;
    for (const SplitPoints& points : sets)
        for (float p : points)
            arguments.push_back(audio_test::argument(p));
    const std::vector<double> all = audio_test::referenceOver("band_split_filter5.py", {input}, arguments);
    // The script prints, for each set in turn, five bands of n samples each, so band b of a set
    // starts at b·n.
    ASSERT_EQ(all.size(), 5 * n * std::size(sets));

    for (std::size_t set = 0; set < std::size(sets); ++set) {
        const SplitPoints& points = sets[set];
        SCOPED_TRACE(testing::Message() << points[0] << " " << points[1] << " " << points[2] << " " << points[3]);
        const double* reference = all.data() + set * 5 * n;
        auto crossover = crossoverAt(points);
        // The right channel carries the inverted signal, so it must give the inverted bands.
        std::vector<float> inverted(n);
        for (std::size_t i = 0; i < n; ++i)
            inverted[i] = -input[i];
        crossover->split(input.data(), inverted.data(), 4096);

        const float* bands[5][2] = {{crossover->getLPLeft(), crossover->getLPRight()},
                                    {crossover->getBPLLeft(), crossover->getBPLRight()},
                                    {crossover->getBPLeft(), crossover->getBPRight()},
                                    {crossover->getBPHLeft(), crossover->getBPHRight()},
                                    {crossover->getHPLeft(), crossover->getHPRight()}};
        const char* names[5] = {"LP", "BPL", "BP", "BPH", "HP"};
        for (int b = 0; b < 5; ++b) {
            double worst = 0.0, energy = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double expected = reference[b * n + i];
                // The right channel is compared with the negated reference, because it was fed the
                // negated input.
                worst = std::max({worst, std::fabs(bands[b][0][i] - expected), std::fabs(bands[b][1][i] + expected)});
                energy += expected * expected;
            }
            EXPECT_LT(worst, 1e-5) << names[b];
            // Each band must carry some signal, so that an empty band cannot pass the comparison
            // trivially.
            EXPECT_GT(energy, 1e-3) << names[b] << " carries signal";
        }
        double worstSum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int b = 0; b < 5; ++b)
                sum += reference[b * n + i];
            // This checks the reference itself: its five bands add up to the input.
            worstSum = std::max(worstSum, std::fabs(sum - input[i]));
        }
        EXPECT_LT(worstSum, 1e-6) << "the reference's bands sum to the input";
    }
}

TEST(BandSplitFilter5, MixWeighsAndMutesBands)
{
    const std::vector<float> left = audio_test::programme(1024, 41), right = audio_test::noise(1024, 0.5f, 42);
    auto crossover = std::make_unique<BandSplitFilter5>();
    std::vector<float> L = left, R = right;
    crossover->split(L.data(), R.data(), 1024);

    // BP at gain 0 removes exactly the BP band.
    crossover->fGainBP = 0.0f;
    crossover->mix(L.data(), R.data(), 1024);
    for (std::size_t i = 0; i < 1024; ++i) {
        ASSERT_NEAR(L[i], left[i] - crossover->getBPLeft()[i], 1e-6f);
        ASSERT_NEAR(R[i], right[i] - crossover->getBPRight()[i], 1e-6f);
    }

    // A muted LP is left out although the mix starts by assigning it; gains scale the rest.
    crossover->fGainBP = 1.0f;
    crossover->fBandMuteLP = 1.0f;
    crossover->fGainHP = 0.5f;
    // The gains are checked against the original input: 1 for BPL, BP and BPH, 0.5 for HP, and LP
    // muted.
    crossover->mix(L.data(), R.data(), 1024);
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(L[i], left[i] - crossover->getLPLeft()[i] - 0.5f * crossover->getHPLeft()[i], 1e-6f);
}

TEST(BandSplitFilter5, EveryMuteMaskGivesTheBitsOfAddingTheUnmutedBandsFromLPUp)
{
    // Samples that tell the order of additions and the sign of zero apart: signed zeros, values
    // that cancel, one that rounds away next to a large one, infinities and a NaN, each band
    // shifted so that frames meet different neighbours.
    const float kinds[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-8f, 3e7f, -3e7f, INFINITY, -INFINITY, NAN, 0.1f, -0.0f};
    constexpr int kindCount = static_cast<int>(std::size(kinds));
    // 12 × 12 = 144 frames, so every pairing of adjacent kinds occurs.
    constexpr std::int32_t frames = kindCount * kindCount;
    auto crossover = std::make_unique<BandSplitFilter5>();
    float* bands[5][2] = {{crossover->getLPLeft(), crossover->getLPRight()},
                          {crossover->getBPLLeft(), crossover->getBPLRight()},
                          {crossover->getBPLeft(), crossover->getBPRight()},
                          {crossover->getBPHLeft(), crossover->getBPHRight()},
                          {crossover->getHPLeft(), crossover->getHPRight()}};
    const float gains[5] = {1.0f, 0.5f, 2.0f, -1.0f, 0.25f};
    float* mutes[5] = {&crossover->fBandMuteLP, &crossover->fBandMuteBPL, &crossover->fBandMuteBP,
                       &crossover->fBandMuteBPH, &crossover->fBandMuteHP};
    crossover->fGainLP = gains[0], crossover->fGainBPL = gains[1], crossover->fGainBP = gains[2];
    crossover->fGainBPH = gains[3], crossover->fGainHP = gains[4];

    for (unsigned muted = 0; muted < 32; ++muted) {
        for (int b = 0; b < 5; ++b)
            *mutes[b] = (muted >> b) & 1u ? 1.0f : 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 5; ++b)
                for (std::int32_t i = 0; i < frames; ++i)
                    bands[b][c][i] = kinds[(i / (b % 2 ? 1 : kindCount) + b + c) % kindCount];
        std::vector<float> L(frames), R(frames);
        crossover->mix(L.data(), R.data(), frames);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& out = c == 0 ? L : R;
            for (std::int32_t i = 0; i < frames; ++i) {
                // Silence, then each unmuted band added in turn.
                float expected = 0.0f;
                bool first = true;
                for (int b = 0; b < 5; ++b) {
                    if ((muted >> b) & 1u)
                        continue;
                    const float term = bands[b][c][i] * gains[b];
                    // An unmuted LP is assigned as is. Otherwise the sum starts at +0, so a first
                    // term of −0 from a later band gives +0. When all bands are muted the result
                    // is +0.
                    expected = first ? (b == 0 ? term : 0.0f + term) : expected + term;
                    first = false;
                }
                std::uint32_t got, want;
                // Comparing the raw bits tells +0 from −0, which float equality would treat as
                // equal.
                std::memcpy(&got, &out[i], 4);
                std::memcpy(&want, &expected, 4);
                if (std::isnan(expected))
                    ASSERT_TRUE(std::isnan(out[i])) << "mask " << muted << " channel " << c << " frame " << i;
                else
                    ASSERT_EQ(got, want) << "mask " << muted << " channel " << c << " frame " << i;
            }
        }
    }
}

TEST(BandSplitFilter5, SilentBuffersClearsOneBand)
{
    auto crossover = std::make_unique<BandSplitFilter5>();
    const std::vector<float> input = audio_test::noise(256, 1.0f, 51);
    crossover->split(input.data(), input.data(), 256);
    // A copy of the whole object serves as the snapshot the buffers are compared against.
    const auto before = std::make_unique<BandSplitFilter5>(*crossover);
    auto sameBuffers = [&] {
        return std::memcmp(before->bufferLP, crossover->bufferLP, sizeof crossover->bufferLP) == 0 &&
               std::memcmp(before->bufferBPL, crossover->bufferBPL, sizeof crossover->bufferBPL) == 0 &&
               std::memcmp(before->bufferBP, crossover->bufferBP, sizeof crossover->bufferBP) == 0 &&
               std::memcmp(before->bufferBPH, crossover->bufferBPH, sizeof crossover->bufferBPH) == 0 &&
               std::memcmp(before->bufferHP, crossover->bufferHP, sizeof crossover->bufferHP) == 0;
    };
    crossover->silentBuffers(0, 256);
    crossover->silentBuffers(6, 256);
    // Band numbers 0, 6 and −1 clear nothing. Going by the checks below, 4 is BPH and 5 is HP.
    crossover->silentBuffers(-1, 256);
    EXPECT_TRUE(sameBuffers());

    crossover->silentBuffers(4, 100);
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::all_of(crossover->bufferBPH[c], crossover->bufferBPH[c] + 100, [](float v) { return v == 0.0f; }));
        // Only the first `count` frames of each channel are cleared.
        EXPECT_EQ(crossover->bufferBPH[c][100], before->bufferBPH[c][100]);
    }
    // Bands other than the one named stay untouched.
    EXPECT_EQ(std::memcmp(before->bufferBP, crossover->bufferBP, sizeof crossover->bufferBP), 0);

    // A request beyond the 4096 frames of the buffers clears them whole and no further.
    crossover->silentBuffers(5, 100000);
    EXPECT_TRUE(std::all_of(&crossover->bufferHP[1][0], &crossover->bufferHP[1][0] + 4096, [](float v) { return v == 0.0f; }));
}

TEST(BandSplitFilter5, WorksOnTheFirst4096FramesOnly)
{
    auto crossover = std::make_unique<BandSplitFilter5>();
    const std::vector<float> left = audio_test::noise(5000, 1.0f, 61), right = audio_test::noise(5000, 1.0f, 62);
    std::vector<float> L = left, R = right;
    crossover->split(L.data(), R.data(), 5000);
    crossover->fGainBPL = 0.3f;
    crossover->mix(L.data(), R.data(), 5000);
    // Frames from 4096 on are left as the input, by both split and mix together.
    EXPECT_TRUE(std::equal(L.begin() + 4096, L.end(), left.begin() + 4096));
    EXPECT_TRUE(std::equal(R.begin() + 4096, R.end(), right.begin() + 4096));
    // Frame 4095 is still processed: with BPL at gain 0.3 the sum no longer reproduces the input.
    EXPECT_NE(L[4095], left[4095]);
}

TEST(BandSplitFilter5, ResetKeepsSplitPointsButNotTheirFilters)
{
    auto crossover = crossoverAt({0.3f, 0.4f, 0.6f, 0.7f});
    crossover->fGainBPH = 0.2f;
    crossover->fBandMuteBP = 1.0f;
    const std::vector<float> input = audio_test::noise(64, 1.0f, 71);
    crossover->split(input.data(), input.data(), 64);
    crossover->reset();
    EXPECT_EQ(splitPointsOf(*crossover), (SplitPoints{0.3f, 0.4f, 0.6f, 0.7f}));
    // Every filter pair goes back to 0.5, whatever its recorded point.
    for (const SVFilter4Pole1* filter : {&crossover->lpf[0], &crossover->bpf1[1], &crossover->bpf2[0], &crossover->hpf[1]})
        EXPECT_EQ(filter->fCutoff, 0.5f);
    EXPECT_EQ(crossover->fGainBPH, 1.0f);
    EXPECT_EQ(crossover->fBandMuteBP, 0.0f);
    // Reset also zeroes the band buffers filled by the split above.
    EXPECT_TRUE(std::all_of(&crossover->bufferLP[0][0], &crossover->bufferLP[0][0] + 64, [](float v) { return v == 0.0f; }));
}
