/*
 * Tests a filter whose low-pass and high-pass buffer paths write both an output and a rest, where
 * the rest is the input minus the output. The tests cover the mapping from cutoff to coefficients
 * and the in-place crossover form. They also check that stages share one input, that the response
 * decays, and that the output agrees with reference transfer functions. Last come the displayed
 * note frequency and reset. The helpers run a whole buffer and snapshot the derived coefficients
 * for exact comparison.
 */
#include "src/audio/SVFilter4Pole1.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// Allocates a rest buffer and discards it, returning only the filtered output.
std::vector<float> run(SVFilter4Pole1& filter, const std::vector<float>& input, bool highPass)
{
    std::vector<float> out(input.size()), rest(input.size());
    if (highPass)
        filter.processBufferHP(input.data(), out.data(), rest.data(), static_cast<std::int32_t>(input.size()));
    else
        filter.processBufferLP(input.data(), out.data(), rest.data(), static_cast<std::int32_t>(input.size()));
    return out;
}

// A snapshot of the five derived fields; the defaulted == compares them member by member with
// exact float equality.
struct Coefficients {
    float cutoff, resonance, booster, cf, cq;
    bool operator==(const Coefficients&) const = default;
};

Coefficients coefficientsOf(const SVFilter4Pole1& f)
{
    return {f.cutoff, f.resonance, f.booster, f.cf, f.cq};
}
} // namespace

TEST(SVFilter4Pole1, CoefficientsFromTheCutoff)
{
    SVFilter4Pole1 filter;
    EXPECT_EQ(filter.fPoles, 3.0f);
    EXPECT_EQ(filter.fCutoff, 0.5f);
    EXPECT_EQ(filter.cf, 0.015625f);
    EXPECT_FLOAT_EQ(filter.booster, 1.65f);
    // cq follows 0.8 / (2 − cf): here 2 − 0.015625 = 1.984375, and the later cases give 2 − 0.0012
    // and, at cf = 1, 0.8 itself.
    EXPECT_FLOAT_EQ(filter.cq, 0.8f / 1.984375f);

    filter.setCutoff(0.1f);
    const Coefficients floorFromLow = coefficientsOf(filter);
    filter.setCutoff(0.2f);
    // Cutoffs 0.1 and 0.2 both fall below the 0.0012 floor, so all five fields come out equal.
    EXPECT_EQ(coefficientsOf(filter), floorFromLow); // both on the floor
    EXPECT_EQ(filter.cf, 0.0012f);
    EXPECT_FLOAT_EQ(filter.cq, 0.8f / (2.0f - 0.0012f));

    filter.setCutoff(1.0f);
    EXPECT_EQ(filter.cf, 1.0f);
    EXPECT_FLOAT_EQ(filter.cq, 0.8f);

    // Out of range: the mapping gives 1 above and the sign of v below, clamped to the floor.
    filter.setCutoff(-0.5f);
    EXPECT_EQ(filter.cf, 0.0012f);
    EXPECT_EQ(filter.fCutoff, -0.5f); // stored unclamped
}

TEST(SVFilter4Pole1, UnchangedCutoffLeavesEveryField)
{
    SVFilter4Pole1 filter;
    filter.setCutoff(0.8f);
    const std::vector<float> input = audio_test::noise(64, 1.0f, 7);
    run(filter, input, true);
    const Coefficients coefficients = coefficientsOf(filter);
    // The six state values after 64 samples, so the test can show that repeating the same cutoff
    // does not reset them.
    const float state[] = {filter.b1, filter.r1, filter.b2, filter.r2, filter.b3, filter.r3};
    filter.setCutoff(0.8f);
    EXPECT_EQ(coefficientsOf(filter), coefficients);
    const float after[] = {filter.b1, filter.r1, filter.b2, filter.r2, filter.b3, filter.r3};
    EXPECT_TRUE(std::equal(std::begin(state), std::end(state), std::begin(after)));
}

TEST(SVFilter4Pole1, OutputAndRestAddUpToTheInput)
{
    const std::vector<float> input = audio_test::programme(2048, 3);
    for (bool highPass : {false, true}) {
        for (float cutoff : {0.2f, 0.55f, 0.8f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << (highPass ? "HP " : "LP ") << cutoff);
            SVFilter4Pole1 filter;
            filter.setCutoff(cutoff);
            std::vector<float> out(input.size()), rest(input.size());
            if (highPass)
                filter.processBufferHP(input.data(), out.data(), rest.data(), 2048);
            else
                filter.processBufferLP(input.data(), out.data(), rest.data(), 2048);
            for (std::size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR(out[i] + rest[i], input[i], 1e-6f) << i;

            // The crossover's form: the rest written over the input itself.
            SVFilter4Pole1 inPlace;
            inPlace.setCutoff(cutoff);
            // Here the buffer is both input and rest. Matching the separate-buffer run exactly
            // requires each input sample to be read before its rest is written over it.
            std::vector<float> buffer = input, out2(input.size());
            if (highPass)
                inPlace.processBufferHP(buffer.data(), out2.data(), buffer.data(), 2048);
            else
                inPlace.processBufferLP(buffer.data(), out2.data(), buffer.data(), 2048);
            EXPECT_EQ(out2, out);
            EXPECT_EQ(buffer, rest);
        }
    }
}

TEST(SVFilter4Pole1, RestIsReadAfterTheOutputIsWritten)
{
    // With out and in the same sample, the rest is the written output minus itself.
    SVFilter4Pole1 filter;
    // The rest starts at −1, so an unwritten rest would fail the check.
    float sample = 1.0f, rest = -1.0f;
    filter.processSampleLP(&sample, &sample, &rest);
    EXPECT_EQ(rest, 0.0f);
}

TEST(SVFilter4Pole1, StagesRunSideBySide)
{
    // Every stage sees the same input, so one, three or four stages give the same output.
    const std::vector<float> input = audio_test::programme(1024, 11);
    for (bool highPass : {false, true}) {
        std::vector<std::vector<float>> outputs;
        for (float poles : {1.0f, 3.0f, 4.0f}) {
            SVFilter4Pole1 filter;
            filter.setCutoff(0.7f);
            // fPoles is changed after setCutoff; the test expects the same output for 1, 3 and 4.
            filter.fPoles = poles;
            outputs.push_back(run(filter, input, highPass));
        }
        EXPECT_EQ(outputs[1], outputs[0]);
        EXPECT_EQ(outputs[2], outputs[0]);
    }
}

TEST(SVFilter4Pole1, SilenceStaysSilentAndAnImpulseDecays)
{
    for (bool highPass : {false, true}) {
        SVFilter4Pole1 filter;
        filter.setCutoff(0.6f);
        // Zero input must give exact zeros, not just small values.
        EXPECT_EQ(run(filter, std::vector<float>(512, 0.0f), highPass), std::vector<float>(512, 0.0f));
        std::vector<float> impulse(48000, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> response = run(filter, impulse, highPass);
        float early = 0.0f, late = 0.0f;
        for (std::size_t i = 0; i < 1000; ++i)
            early = std::max(early, std::fabs(response[i]));
        for (std::size_t i = 47000; i < 48000; ++i)
            late = std::max(late, std::fabs(response[i]));
        EXPECT_GT(early, 1e-3f);
        // The last 1000 of 48000 samples must be at least 1e-4, or 80 dB, below the early peak.
        EXPECT_LT(late, early * 1e-4f);
    }
}

TEST(SVFilter4Pole1, MatchesTheTransferFunctions)
{
    const std::vector<float> input = audio_test::programme(4096, 5);
    const float cutoffs[] = {0.2f, 0.3f, 0.5f, 0.8f, 1.0f};
    std::vector<std::string> arguments;
    for (float cutoff : cutoffs)
        arguments.push_back(audio_test::argument(cutoff));
    // The reference returns, for each cutoff in order, the low-pass and then the high-pass
    // response, each input.size() long: 2 × 4096 × 5 = 40960 values.
    const std::vector<double> reference = audio_test::referenceOver("sv_filter4pole1.py", {input}, arguments);
    ASSERT_EQ(reference.size(), 2 * input.size() * std::size(cutoffs));
    const double* expected = reference.data();
    for (float cutoff : cutoffs) {
        SCOPED_TRACE(cutoff);
        for (bool highPass : {false, true}) {
            SVFilter4Pole1 filter;
            filter.setCutoff(cutoff);
            const std::vector<float> output = run(filter, input, highPass);
            double worst = 0.0;
            for (std::size_t i = 0; i < output.size(); ++i)
                worst = std::max(worst, std::fabs(output[i] - expected[i]));
            EXPECT_LT(worst, 1e-5) << (highPass ? "high-pass" : "low-pass");
            // The pointer advances one block at a time, so the loop order (cutoff, then low-pass,
            // then high-pass) must match the reference's order.
            expected += output.size();
        }
    }
}

TEST(SVFilter4Pole1, DisplayedFrequency)
{
    SVFilter4Pole1 filter;
    const auto& notes = Modulator::tables().freqTable;
    // The cases fit the table index cutoff × 127, truncated: 0.5 gives 63.5, so 63, and 0.55 gives
    // 69.85, so 69.
    EXPECT_EQ(filter.getFrequency(), notes[63]); // after reset, cutoff 0.5
    EXPECT_NEAR(filter.getFrequency(), 311.127f, 1e-3);
    struct Case {
        float cutoff;
        float frequency;
    };
    // Cutoffs below 0 or above 1, up to 1e30, display 0 Hz.
    for (const Case& c : {Case{1.0f, notes[127]}, Case{0.55f, notes[69]}, Case{-0.1f, 0.0f}, Case{1.5f, 0.0f},
                          Case{1e30f, 0.0f}}) {
        SCOPED_TRACE(c.cutoff);
        filter.setCutoff(c.cutoff);
        EXPECT_EQ(filter.getFrequency(), c.frequency);
    }
    // The scale is the shared table's own storage, compared by pointer.
    EXPECT_EQ(filter.getFrequencyScale(), Modulator::tables().waveRampLogDown.data());
}

TEST(SVFilter4Pole1, ResetReturnsToCutoffHalf)
{
    SVFilter4Pole1 filter;
    filter.setCutoff(0.9f);
    run(filter, audio_test::noise(100, 1.0f, 1), false);
    // Reset restores the coefficients for cutoff 0.5 and zeroes the filter state.
    filter.reset();
    EXPECT_EQ(filter.fCutoff, 0.5f);
    EXPECT_EQ(filter.cf, 0.015625f);
    EXPECT_EQ(filter.b1, 0.0f);
    EXPECT_EQ(filter.r3, 0.0f);
}
