/*
 * Tests for ChromaticFilter's per-note gain table and its spectral processing. A subclass exposes
 * the protected filterBands array, which holds 140 gains indexed by note + 3, so notes -3 … 136
 * map to slots 0 … 139. The setter tests compare the whole table after each call. The processing
 * tests run a fresh filter in place over generated signals and check the result against a
 * reference script's output, against exact silence, or against an allocation count taken after a
 * warm-up call.
 */
#include "src/audio/ChromaticFilter.h"

#include "tests/audio/AudioTestSignals.h"
#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// Filter exists only to reach filterBands. bands() copies every slot in order, and note(n) reads
// slot n + 3, so note(-3) is slot 0 and note(136) is slot 139.
class Filter : public SPECTRO::ChromaticFilter {
public:
    using ChromaticFilter::ChromaticFilter;
    using ChromaticFilter::filterBands;

    std::vector<float> bands() const { return {std::begin(filterBands), std::end(filterBands)}; }
    float note(int n) const { return filterBands[n + 3]; }
};

std::vector<float> sines(std::size_t length, std::initializer_list<double> frequencies, double amplitude)
{
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        double sum = 0.0;
        for (double f : frequencies)
            sum += amplitude * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / kRate);
        samples[i] = static_cast<float>(sum);
    }
    return samples;
}

// Takes the samples by value, runs the filter in place on that copy and returns it, so the
// caller's vector is left untouched.
std::vector<float> process(SPECTRO::ChromaticFilter& filter, std::vector<float> samples)
{
    filter.process(samples.data(), static_cast<int>(samples.size()));
    return samples;
}

} // namespace

TEST(ChromaticFilter, StartsWithEveryGainAtOne)
{
    orv::test::PrintCapture quiet;
    Filter filter(1024, 4, kRate);
    // 140 slots of 1 mean unity gain for every note from -3 to 136 before any setter runs.
    EXPECT_EQ(filter.bands(), std::vector<float>(140, 1.0f));
}

// A band value v gives the gain 2v, squared when that exceeds 1; the plain setter stores v. Notes
// outside the scale's -3 … 136 are ignored.
TEST(ChromaticFilter, BandSettersTable)
{
    orv::test::PrintCapture quiet;
    struct Case {
        bool plain;
        int note;
        float value;
        float gain;
    };
    // Traced values: 0.25 doubles to 0.5; 1.0 doubles to 2, which exceeds 1 and squares to 4; 0.75
    // gives 1.5, squared to 2.25; 0.5 gives exactly 1 and is not squared. The rows for -3 and 136
    // reach the two edge slots 0 and 139.
    const Case cases[] = {
        {false, 60, 0.25f, 0.5f}, {false, 60, 1.0f, 4.0f}, {false, 60, 0.5f, 1.0f}, {false, 60, 0.75f, 2.25f},
        {false, 60, 0.0f, 0.0f},  {true, 60, 1.0f, 1.0f},  {true, 60, 3.5f, 3.5f},  {false, -3, 0.25f, 0.5f},
        {true, 136, 0.2f, 0.2f},
    };
    for (const Case& c : cases) {
        // A fresh filter per case lets the comparison expect every other slot to stay at 1.
        Filter filter(256, 2, kRate);
        if (c.plain)
            filter.setChromaticFilterBand2(c.note, c.value);
        else
            filter.setChromaticFilterBand(c.note, c.value);
        std::vector<float> expected(140, 1.0f);
        expected[static_cast<std::size_t>(c.note + 3)] = c.gain;
        EXPECT_EQ(filter.bands(), expected) << "note " << c.note << " value " << c.value;
    }
    Filter filter(256, 2, kRate);
    // -4 and 137 are one past each end; INT_MIN and INT_MAX must be rejected as well rather than
    // landing in some slot.
    for (int note : {-4, 137, INT_MIN, INT_MAX}) {
        filter.setChromaticFilterBand(note, 0.0f);
        filter.setChromaticFilterBand2(note, 0.0f);
    }
    EXPECT_EQ(filter.bands(), std::vector<float>(140, 1.0f));
}

TEST(ChromaticFilter, RangeZeroesOutsideOrInvertedInsideAndSetsTheOutsideTones)
{
    orv::test::PrintCapture quiet;
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        Filter filter(256, 2, kRate);
        filter.setChromaticFilterBand2(60, 0.3f); // inside the range: kept as it is
        filter.setInverted(inverted);
        // The range call zeroes notes 0 … 127 that lie outside 48 … 72, or inside it when
        // inverted, and writes its third argument to the tones -3 … -1 and 128 … 136. Notes it
        // keeps retain their earlier values.
        filter.setChromaticFilterRange(48, 72, 0.0f);
        for (int note = -3; note <= 136; ++note) {
            float expected;
            if (note < 0 || note > 127)
                expected = 0.0f;
            else if ((note >= 48 && note <= 72) != inverted)
                expected = note == 60 ? 0.3f : 1.0f;
            else
                expected = 0.0f;
            EXPECT_EQ(filter.note(note), expected) << note;
        }
    }
    // Extreme bounds are compared as notes, without overflow.
    Filter filter(256, 2, kRate);
    // INT_MIN … INT_MAX covers every note, so all of 0 … 127 keep 1 and only the outside tones
    // take 0.5.
    filter.setChromaticFilterRange(INT_MIN, INT_MAX, 0.5f);
    for (int note = 0; note <= 127; ++note)
        EXPECT_EQ(filter.note(note), 1.0f) << note;
    EXPECT_EQ(filter.note(-3), 0.5f);
    EXPECT_EQ(filter.note(128), 0.5f);
}

TEST(ChromaticFilter, BandsFromAToneIndexedArray)
{
    orv::test::PrintCapture quiet;
    Filter filter(256, 2, kRate);
    // The array is indexed like the table, so values[63] is note 60. Its 1.0 becomes gain 4 by the
    // doubling-and-squaring rule, and every other 0.25 becomes 0.5.
    std::vector<float> values(140, 0.25f);
    values[60 + 3] = 1.0f;
    values[0] = 9.0f; // below note 0: not read
    // The outside tones receive 0.125 exactly as given, not doubled.
    filter.setChromaticFilterBands(values.data(), 0.125f);
    for (int note = -3; note <= 136; ++note) {
        const float expected = note < 0 || note > 127 ? 0.125f : note == 60 ? 4.0f : 0.5f;
        EXPECT_EQ(filter.note(note), expected) << note;
    }
    // Without values only the outside tones change.
    filter.setChromaticFilterBands(nullptr, 2.0f);
    // Note 60 keeps the gain of 4 from the earlier call.
    EXPECT_EQ(filter.note(60), 4.0f);
    EXPECT_EQ(filter.note(-1), 2.0f);
    EXPECT_EQ(filter.note(130), 2.0f);
}

// With every gain at 1 the filter is the engine's plain overlap-add resynthesis (checked against
// numpy's transforms); with every gain at 0 it is silent.
TEST(ChromaticFilter, UnityGainsResynthesiseTheInputAndZeroGainsSilenceIt)
{
    orv::test::PrintCapture quiet;
    struct Case {
        int size;
        int overlap;
    };
    for (const Case c : {Case{1024, 4}, Case{512, 2}}) {
        SCOPED_TRACE(c.size);
        const std::vector<float> input = audio_test::programme(6000, 11);
        Filter filter(c.size, c.overlap, kRate);
        const std::vector<float> output = process(filter, input);
        // The reference gets the same input plus the frame size and overlap, and must return one
        // value per output sample, each within 2e-5.
        const std::vector<double> expected = audio_test::referenceOver(
            "ChromaticFilter.py", {input}, {"overlap_add", std::to_string(c.size), std::to_string(c.overlap)});
        ASSERT_EQ(expected.size(), output.size());
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR(output[i], expected[i], 2e-5) << i;

        Filter silent(c.size, c.overlap, kRate);
        std::vector<float> zeros(140, 0.0f);
        // Zeroing every slot, outside tones included, must give exact zeros.
        silent.setChromaticFilterBands(zeros.data(), 0.0f);
        const std::vector<float> none = process(silent, input);
        EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0.0f; }));
    }
}

// A4 (440 Hz, note 69) and A6 (1760 Hz, note 93) in, note 93 set to 0: the 1760 Hz tone goes,
// the 440 Hz tone stays.
TEST(ChromaticFilter, ZeroedNoteRemovesItsToneAndKeepsTheOthers)
{
    orv::test::PrintCapture quiet;
    Filter filter(4096, 4, kRate);
    filter.setChromaticFilterBand2(93, 0.0f);
    const std::vector<float> output = process(filter, sines(48000, {440.0, 1760.0}, 0.25));
    // The reference returns one level per listed frequency, 440 and 1760 Hz, measured on the
    // output.
    const std::vector<double> levels = audio_test::referenceOver(
        "ChromaticFilter.py", {output}, {"levels", audio_test::argument(kRate), "12000", "440", "1760"});
    ASSERT_EQ(levels.size(), 2u);
    // Unity gain through this resynthesis is 1.5 (overlap 4).
    EXPECT_NEAR(levels[0], 0.375, 0.02);
    // The kept tone is 0.25 × 1.5 = 0.375; the removed one must drop below 0.01.
    EXPECT_LT(levels[1], 0.01);
}

// The tone walk after each analysis draws on reserved records: frames allocate nothing.
TEST(ChromaticFilter, ProcessingAllocatesNothing)
{
    ORV_REQUIRE_RT_PROBES();
    orv::test::PrintCapture quiet;
    Filter filter(1024, 4, kRate);
    std::vector<float> samples = audio_test::programme(8192, 3);
    // The first 4096 samples go through uncounted, so any setup done on a first call does not
    // count.
    filter.process(samples.data(), 4096); // warm-up
    orv::test::AllocationCounter allocations;
    // Only this second call, on the next 4096 samples, is counted.
    filter.process(samples.data() + 4096, 4096);
    EXPECT_EQ(allocations.count(), 0u);
}
