/*
 * Tests for ChromaticPitch's two per-note tables, pitch factors and band factors, and for its
 * processing modes. A subclass exposes pitches, filterBands and the bReducedAnalysis flag, with
 * both tables indexed by note + 3 over notes -3 … 136. The setter tests read single slots back.
 * The processing tests run a fresh object in place and compare the result with the plain
 * overlap-add reference, with a pitch measurement from a reference script, or with exact silence.
 */
#include "src/audio/ChromaticPitch.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// pitch(n) and band(n) read slot n + 3 of each table.
class Pitch : public SPECTRO::ChromaticPitch {
public:
    using ChromaticPitch::ChromaticPitch;
    using ChromaticPitch::bReducedAnalysis;
    using ChromaticPitch::filterBands;
    using ChromaticPitch::pitches;

    float pitch(int note) const { return pitches[note + 3]; }
    float band(int note) const { return filterBands[note + 3]; }
};

// A single sine at kRate, starting at phase 0.
std::vector<float> sine(std::size_t length, double frequency, double amplitude)
{
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
    return samples;
}

// Runs the object in place on a copy of the samples and returns that copy.
std::vector<float> process(SPECTRO::ChromaticPitch& pitch, std::vector<float> samples)
{
    pitch.process(samples.data(), static_cast<int>(samples.size()));
    return samples;
}

} // namespace

// An amount a and range r give the factor a·r above 0, 1 + a + 1/r below 0 and 1 at 0.
TEST(ChromaticPitch, PitchSettersTable)
{
    orv::test::PrintCapture quiet;
    struct Case {
        int note;
        float amount;
        float range;
        float factor;
    };
    // Traced: 0.5 × 2 = 1; -1 gives 1 − 1 + 1/2 = 0.5; 1 × 2 = 2; -0.5 with range 4 gives 1 − 0.5
    // + 0.25 = 0.75; 1 × 3 = 3 at edge note -3; -1 gives 0.5 at edge note 136.
    const Case cases[] = {
        {60, 0.5f, 2.0f, 1.0f}, {60, -1.0f, 2.0f, 0.5f}, {60, 0.0f, 2.0f, 1.0f}, {60, 1.0f, 2.0f, 2.0f},
        {60, -0.5f, 4.0f, 0.75f}, {-3, 1.0f, 3.0f, 3.0f}, {136, -1.0f, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        Pitch pitch(256, 2, kRate);
        pitch.setChromaticPitch(c.note, c.amount, c.range);
        EXPECT_FLOAT_EQ(pitch.pitch(c.note), c.factor) << c.note << " " << c.amount << " " << c.range;
    }
    Pitch pitch(256, 2, kRate);
    // Notes out of range, extreme ints included, leave every factor at 1.
    for (int note : {-4, 137, INT_MIN, INT_MAX})
        pitch.setChromaticPitch(note, 1.0f, 2.0f);
    for (int note = -3; note <= 136; ++note)
        ASSERT_EQ(pitch.pitch(note), 1.0f) << note;

    std::vector<float> amounts(140, -1.0f);
    // Slot 70 is note 67, so the array uses the table's own note + 3 offset. Amount 1 with range 2
    // gives 2, and amount -1 gives 0.5.
    amounts[70] = 1.0f;
    pitch.setChromaticPitches(amounts.data(), 2.0f);
    EXPECT_EQ(pitch.pitch(70 - 3), 2.0f);
    EXPECT_EQ(pitch.pitch(0), 0.5f);
    EXPECT_EQ(pitch.pitch(127), 0.5f);
    EXPECT_EQ(pitch.pitch(-1), 1.0f); // outside notes 0 … 127: not taken from the array
    EXPECT_EQ(pitch.pitch(128), 1.0f);
}

TEST(ChromaticPitch, OutsideRangeAndRangeApplyToBandsAndPitches)
{
    orv::test::PrintCapture quiet;
    Pitch pitch(256, 2, kRate);
    // Writes the same value into both tables for the tones outside 0 … 127 and leaves notes 0 …
    // 127 alone.
    pitch.setOutsideRange(0.25f);
    for (int note : {-3, -1, 128, 136}) {
        EXPECT_EQ(pitch.pitch(note), 0.25f) << note;
        EXPECT_EQ(pitch.band(note), 0.25f) << note;
    }
    EXPECT_EQ(pitch.pitch(0), 1.0f);

    pitch.setInverted(true);
    // Inverted, the range zeroes notes 10 … 20 in both tables, keeps the rest of 0 … 127 at 1, and
    // writes 3 to both tables' outside tones.
    pitch.setChromaticFilterRange(10, 20, 3.0f);
    for (int note = -3; note <= 136; ++note) {
        const float expected = note < 0 || note > 127 ? 3.0f : note >= 10 && note <= 20 ? 0.0f : 1.0f;
        EXPECT_EQ(pitch.pitch(note), expected) << note;
        EXPECT_EQ(pitch.band(note), expected) << note;
    }
}

// Pass mode (4, and any value that is no mode) resynthesises the spectrum unchanged, whether
// every frame or only some are analysed; so does the filter mode with every gain at 1.
TEST(ChromaticPitch, PassModesResynthesiseTheInputUnchanged)
{
    orv::test::PrintCapture quiet;
    const std::vector<float> input = audio_test::programme(5000, 5);
    // One reference run serves every case, since all must give the same overlap-add output at size
    // 1024 with overlap 4.
    const std::vector<double> expected =
        audio_test::referenceOver("ChromaticFilter.py", {input}, {"overlap_add", "1024", "4"});
    ASSERT_EQ(expected.size(), input.size());
    struct Case {
        int mode;
        bool reduced;
    };
    // Modes 4, 9 and -1 pass the spectrum through; 3 is the filter mode with its gains still at 1.
    // getMode must return the value as set, even when it is no mode.
    for (const Case c : {Case{4, false}, Case{4, true}, Case{9, false}, Case{-1, true}, Case{3, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " reduced " << c.reduced);
        Pitch pitch(1024, 4, kRate);
        pitch.setMode(c.mode);
        EXPECT_EQ(pitch.getMode(), c.mode);
        pitch.bReducedAnalysis = c.reduced;
        const std::vector<float> output = process(pitch, input);
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR(output[i], expected[i], 2e-5) << i;
    }
}

// Mode 0 reads the per-note pitch factors: with every note at 2/3 a 750 Hz tone comes out at
// 500 Hz. Modes 1 and 2 read the band factors, which stay at 1: the tone stays where it is.
TEST(ChromaticPitch, ShiftModeMovesAToneByItsNotesPitchFactor)
{
    orv::test::PrintCapture quiet;
    struct Case {
        int mode;
        double expected;
    };
    for (const Case c : {Case{0, 500.0}, Case{1, 750.0}, Case{2, 750.0}}) {
        SCOPED_TRACE(c.mode);
        Pitch pitch(2048, 4, kRate);
        std::vector<float> amounts(140, -1.0f);
        pitch.setChromaticPitches(amounts.data(), 1.5f); // 1 - 1 + 1/1.5
        pitch.setOutsideRange(1.0f);
        pitch.setMode(c.mode);
        const std::vector<float> output = process(pitch, sine(36000, 750.0, 0.5));
        // The reference gets the rate, 12000, the expected frequency and 60. Its first value must
        // lie within 2 Hz of the expected frequency; the other two have lower bounds of 0.85 and
        // 0.2.
        const std::vector<double> result = audio_test::referenceOver(
            "PitchShifter.py", {output}, {audio_test::argument(kRate), "12000", audio_test::argument(c.expected), "60"});
        ASSERT_EQ(result.size(), 3u);
        EXPECT_NEAR(result[0], c.expected, 2.0);
        EXPECT_GT(result[1], 0.85) << result[1];
        EXPECT_GT(result[2], 0.2) << result[2];
    }
}

// A factor of 0 (a pitch factor of at most 0.01 in mode 0) silences every bin.
TEST(ChromaticPitch, ZeroFactorsSilenceTheShiftingModes)
{
    orv::test::PrintCapture quiet;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Pitch pitch(512, 4, kRate);
        // Every band gain and outside tone is 0. The range 1 … 0 contains no note, so the range
        // call zeroes all of 0 … 127 in both tables.
        std::vector<float> zeros(140, 0.0f);
        pitch.setChromaticFilterBands(zeros.data(), 0.0f);
        pitch.setChromaticPitches(zeros.data(), 1.0f); // amount 0: factor 1 …
        pitch.setChromaticFilterRange(1, 0, 0.0f);     // … then every pitch factor zeroed
        pitch.setMode(mode);
        const std::vector<float> output = process(pitch, sine(4000, 750.0, 0.5));
        // Every sample must be exactly 0, not merely small.
        for (float v : output)
            ASSERT_EQ(v, 0.0f);
    }
}
