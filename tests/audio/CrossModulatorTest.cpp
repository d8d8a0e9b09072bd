/*
 * Exercises CrossModulator through a small subclass that re-exports its constructor and the
 * protected fields lBandCounter, lRangeFrom and lRangeTo so tests can read them. The setters are
 * checked, and the single-signal process must leave its samples untouched. The two-signal process
 * must match a numpy reference model, let the carrier through only where the first signal has
 * energy, and allocate nothing once warmed up. In the two-signal process the carrier buffer is
 * overwritten with the result, which is why crossmodulate hands back the carrier.
 */
#include "src/audio/CrossModulator.h"

#include "tests/audio/AudioTestSignals.h"
#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// One sample rate shared by the tone generator, every modulator and the reference script
// arguments, so frequencies agree across all three.
constexpr float kRate = 48000.0f;

class Modulator : public SPECTRO::CrossModulator {
public:
    using CrossModulator::CrossModulator;
    using CrossModulator::lBandCounter;
    using CrossModulator::lRangeFrom;
    using CrossModulator::lRangeTo;
};

// Each sample sums amplitude * sin(2π f i / kRate) over the parts; for example 1000 Hz at 48000
// repeats every 48 samples.
std::vector<float> sines(std::size_t length, std::initializer_list<std::pair<double, double>> parts)
{
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        double sum = 0.0;
        for (const auto& [frequency, amplitude] : parts)
            sum += amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate);
        samples[i] = static_cast<float>(sum);
    }
    return samples;
}

// Both vectors are taken by value so the caller's signals stay intact; process writes its output
// into the carrier copy, which is returned.
std::vector<float> crossmodulate(SPECTRO::CrossModulator& modulator, std::vector<float> first, std::vector<float> carrier)
{
    modulator.process(first.data(), carrier.data(), static_cast<int>(carrier.size()));
    return carrier;
}

} // namespace

TEST(CrossModulator, SettersAndTheOneSignalProcessDoNothingElse)
{
    Modulator modulator(256, 4, kRate);
    EXPECT_EQ(modulator.getAmount(), 1.0f);
    modulator.setAmount(0.25f);
    EXPECT_EQ(modulator.getAmount(), 0.25f);
    modulator.setRange(40, 90);
    EXPECT_EQ(modulator.lRangeFrom, 40);
    EXPECT_EQ(modulator.lRangeTo, 90);

    const std::vector<float> original = audio_test::noise(2000, 0.5f, 2);
    std::vector<float> samples = original;
    modulator.process(samples.data(), static_cast<int>(samples.size()));
    // A bytewise comparison, so even a change to the sign of zero or to a NaN would fail.
    EXPECT_EQ(std::memcmp(samples.data(), original.data(), samples.size() * sizeof(float)), 0);
    // A zero counter shows the single-signal call ran no frame work at all.
    EXPECT_EQ(modulator.lBandCounter, 0);
}

// Against an independent numpy model of the whole frame path (analysis, tone walk every 8th
// frame, normalised note levels, part-by-part products including the mirrored floats, overlap-add).
TEST(CrossModulator, MatchesTheNumpyModel)
{
    struct Case {
        float amount;
        int from;
        int to;
    };
    // One case is full range at full amount, the other a narrowed range at half amount; the trace
    // uses the range start to tell them apart.
    for (const Case c : {Case{1.0f, 0, 137}, Case{0.5f, 60, 100}}) {
        SCOPED_TRACE(c.from);
        Modulator modulator(1024, 4, kRate);
        modulator.setAmount(c.amount);
        modulator.setRange(c.from, c.to);
        std::vector<float> first = sines(12000, {{440.0, 0.4}, {1318.5, 0.2}, {5000.0, 0.1}});
        const std::vector<float> hiss = audio_test::noise(12000, 0.02f, 9);
        for (std::size_t i = 0; i < first.size(); ++i)
            first[i] += hiss[i];
        const std::vector<float> carrier = audio_test::noise(12000, 0.5f, 4);
        const std::vector<float> output = crossmodulate(modulator, first, carrier);

        const std::vector<double> expected = audio_test::referenceOver(
            "CrossModulator.py", {first, carrier},
            {"1024", "4", audio_test::argument(kRate), audio_test::argument(c.amount), std::to_string(c.from), std::to_string(c.to)});
        ASSERT_EQ(expected.size(), output.size());
        double largest = 0.0;
        for (double v : expected)
            largest = std::max(largest, std::fabs(v));
        // Guards the relative tolerance below, which would collapse to zero against a silent
        // reference.
        ASSERT_GT(largest, 0.1);
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR(output[i], expected[i], 1e-3 * largest) << i;
        // With size 1024 and overlap 4 the hop is 256 samples, so 12000 samples give 12000 / 256 =
        // 46 in integer division, one count per completed hop.
        EXPECT_EQ(modulator.lBandCounter, static_cast<int>(12000 / 256));
    }
}

// The carrier's sound comes out only where the first signal has energy: a 1 kHz tone against
// noise leaves noise around 1 kHz; silence or an amount of 0 leave nothing.
TEST(CrossModulator, CarrierComesOutOnlyWhereTheFirstSignalSounds)
{
    const std::vector<float> carrier = audio_test::noise(24000, 0.5f, 8);
    {
        Modulator modulator(2048, 4, kRate);
        const std::vector<float> output = crossmodulate(modulator, sines(24000, {{1000.0, 0.5}}), carrier);
        const std::vector<double> result =
            audio_test::referenceOver("PitchShifter.py", {output}, {audio_test::argument(kRate), "4096", "1000", "60"});
        ASSERT_EQ(result.size(), 3u);
        EXPECT_GT(result[1], 0.95) << result[1];
        EXPECT_GT(result[2], 0.1) << result[2];
    }
    for (float amount : {1.0f, 0.0f}) {
        Modulator modulator(512, 4, kRate);
        modulator.setAmount(amount);
        // Amount 1 is paired with a silent first signal and amount 0 with a tone, so each case
        // alone must force every output sample to exactly zero.
        const std::vector<float> first = amount == 0.0f ? sines(4000, {{1000.0, 0.5}}) : std::vector<float>(4000, 0.0f);
        const std::vector<float> output = crossmodulate(modulator, first, audio_test::noise(4000, 0.5f, 1));
        EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return v == 0.0f; })) << amount;
    }
}

TEST(CrossModulator, ProcessingAllocatesNothing)
{
    ORV_REQUIRE_RT_PROBES();
    Modulator modulator(1024, 4, kRate);
    std::vector<float> first = sines(8192, {{440.0, 0.4}});
    std::vector<float> carrier = audio_test::noise(8192, 0.5f, 4);
    // The first 4096-sample block runs before counting starts, so any first-use allocation is
    // excluded; only the second block, offset into the same buffers, is measured.
    modulator.process(first.data(), carrier.data(), 4096); // warm-up
    orv::test::AllocationCounter allocations;
    modulator.process(first.data() + 4096, carrier.data() + 4096, 4096);
    EXPECT_EQ(allocations.count(), 0u);
}
