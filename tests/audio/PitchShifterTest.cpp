/*
 * Tests a spectral pitch shifter through a subclass that exposes its protected buffers, counters
 * and glide state. The tests cover five behaviours: a factor of 1 passing audio untouched, and the
 * factor gliding to a new setting frame by frame. They also cover the bin mapping and limit done
 * by shiftPitch, the guard against factors that are not positive numbers, and an end-to-end shift
 * of a tone judged by a Python reference. Each test builds its own Shifter, so no state carries
 * between tests.
 */
#include "src/audio/PitchShifter.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Shared sample rate; test 84 expects the frequency limit to be half of it, 24000 Hz.
constexpr float kRate = 48000.0f;

// Re-exports protected members so the tests can seed the analysis arrays directly and read the
// synthesis results and the FIFO position.
class Shifter : public SPECTRO::PitchShifter {
public:
    using PitchShifter::PitchShifter;
    using PitchShifter::complex;
    using PitchShifter::fFrequencyLimit;
    using PitchShifter::fftFrameSize;
    using PitchShifter::freqPerBin;
    using PitchShifter::frequencies;
    using PitchShifter::interpolator;
    using PitchShifter::iterator;
    using PitchShifter::magnitudes;
    using PitchShifter::stepSize;
    using PitchShifter::synFrequencies;
    using PitchShifter::synMagnitudes;
};

// Builds a tone at kRate, e.g. 750 Hz gives a period of 64 samples.
std::vector<float> sine(std::size_t length, double frequency, double amplitude)
{
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
    return samples;
}

} // namespace

TEST(PitchShifter, ShiftOfOnePassesTheBufferBitIdenticalAndHoldsTheFifo)
{
    Shifter shifter(1024, 4, kRate);
    EXPECT_EQ(shifter.getShift(), 1.0f);
    const std::vector<float> original = audio_test::noise(3000, 0.8f, 7);

    std::vector<float> samples = original;
    shifter.process(samples.data(), static_cast<int>(samples.size()));
    // memcmp demands identical bits, which is stricter than a float comparison, since it also
    // catches a sign flip on zero.
    EXPECT_EQ(std::memcmp(samples.data(), original.data(), samples.size() * sizeof(float)), 0);

    // Shifting for a while and switching back to 1: again untouched, and the FIFO stands still.
    shifter.setShift(1.5f);
    std::vector<float> shifted = original;
    shifter.process(shifted.data(), 1000);
    // The FIFO position after 1000 shifted samples, kept so the check at the end can show that a
    // factor of 1 leaves it where it was.
    const int position = shifter.iterator;
    shifter.setShift(1.0f);
    samples = original;
    shifter.process(samples.data(), static_cast<int>(samples.size()));
    EXPECT_EQ(std::memcmp(samples.data(), original.data(), samples.size() * sizeof(float)), 0);
    EXPECT_EQ(shifter.iterator, position);
}

TEST(PitchShifter, FactorGlidesToANewSettingOverTwelveAnalysedFrames)
{
    Shifter shifter(256, 4, kRate);
    shifter.setShift(2.0f);
    EXPECT_EQ(shifter.getShift(), 2.0f);
    // The hop is stepSize samples long, so each process call below completes exactly one more
    // analysed frame.
    std::vector<float> hop = audio_test::noise(static_cast<std::size_t>(shifter.stepSize), 0.5f, 3);
    for (int frame = 1; frame <= 14; ++frame) {
        shifter.process(hop.data(), static_cast<int>(hop.size()));
        // The glide is linear from 1 to 2 over 12 frames, e.g. after frame 6 it is 1 + 6/12 = 1.5,
        // and from frame 12 on it holds at 2.
        const float expected = frame >= 12 ? 2.0f : 1.0f + static_cast<float>(frame) / 12.0f;
        EXPECT_NEAR(shifter.interpolator.currentValue, expected, 1e-5f) << "after frame " << frame;
    }
}

// With s = 2 output bin k takes input bin round1(k/2), halves rounding up, at twice its frequency;
// components that land above the limit (half the sample rate) are dropped, and the negative
// frequencies are cleared.
TEST(PitchShifter, ShiftByTwoMapsBinsWithHalvesRoundedUpAndDropsComponentsAboveTheLimit)
{
    // A 64-point frame has 33 usable bins, 0 to 32.
    Shifter shifter(64, 4, kRate);
    EXPECT_EQ(shifter.fFrequencyLimit, kRate / 2.0f);
    shifter.setShift(2.0f);
    // Setting the interpolator's start value skips the glide, so shiftPitch uses 2 at once.
    shifter.interpolator.setInitialValue(2.0f);
    const int bins = 33;
    for (int k = 0; k < bins; ++k) {
        shifter.magnitudes[k] = 10.0f + static_cast<float>(k);
        // The +1 Hz offset keeps each frequency off its bin centre, so the doubling shows up and
        // bin 16 is pushed over the limit.
        shifter.frequencies[k] = static_cast<float>(k) * shifter.freqPerBin + 1.0f;
    }
    // Pre-filling with 1 makes every entry that shiftPitch clears show up as an exact zero.
    for (int i = 0; i < 2 * 64; ++i)
        shifter.complex[i] = 1.0f;
    shifter.shiftPitch();

    struct Case {
        int outputBin;
        int inputBin; // -1: silent
    };
    // Worked cases: output 3 gives 1.5, which rounds up to 2; output 5 gives 2.5, which rounds up
    // to 3. Output 31 gives 15.5, which rounds to 16, and output 32 gives 16; both are over the
    // limit and silent. Output bin 0 is expected silent.
    const Case cases[] = {{0, -1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {15, 8}, {30, 15}, {31, -1}, {32, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputBin);
        if (c.inputBin < 0) {
            EXPECT_EQ(shifter.synMagnitudes[c.outputBin], 0.0f);
            EXPECT_EQ(shifter.synFrequencies[c.outputBin], 0.0f);
            continue;
        }
        EXPECT_EQ(shifter.synMagnitudes[c.outputBin], 10.0f + static_cast<float>(c.inputBin));
        EXPECT_FLOAT_EQ(shifter.synFrequencies[c.outputBin],
                        2.0f * (static_cast<float>(c.inputBin) * shifter.freqPerBin + 1.0f));
        const float re = shifter.complex[2 * c.outputBin];
        const float im = shifter.complex[2 * c.outputBin + 1];
        // Only the magnitude of each complex pair is checked against synMagnitudes, not its phase.
        EXPECT_NEAR(std::hypot(re, im), shifter.synMagnitudes[c.outputBin], 1e-4f);
    }
    // Input bin 16 lands on 32·freqPerBin + 2 Hz, just above the limit.
    for (int k = 31; k < bins; ++k)
        EXPECT_EQ(shifter.synMagnitudes[k], 0.0f) << k;
    // Index 66 is bin 33, so every entry of the upper half of the 64-bin frame must be zero.
    for (int i = 64 + 2; i < 2 * 64; ++i)
        EXPECT_EQ(shifter.complex[i], 0.0f) << i;
}

TEST(PitchShifter, FactorThatIsNotAPositiveNumberLeavesTheSpectrumAsAnalysed)
{
    // The cases are zero, a negative value and NaN, and each must leave the spectrum as analysed.
    for (float factor : {0.0f, -1.0f, std::nanf("")}) {
        Shifter shifter(64, 4, kRate);
        shifter.interpolator.setInitialValue(factor);
        for (int i = 0; i < 2 * 64; ++i)
            shifter.complex[i] = static_cast<float>(i);
        shifter.shiftPitch();
        for (int i = 0; i < 2 * 64; ++i)
            ASSERT_EQ(shifter.complex[i], static_cast<float>(i)) << factor;
    }
}

// End to end: a 750 Hz tone comes out at 1500 Hz (and at 500 Hz for a factor of 2/3).
TEST(PitchShifter, ShiftsTheFrequencyOfATone)
{
    struct Case {
        float factor;
        double expected;
    };
    for (const Case c : {Case{2.0f, 1500.0}, Case{2.0f / 3.0f, 500.0}}) {
        SCOPED_TRACE(c.factor);
        Shifter shifter(2048, 4, kRate);
        shifter.setShift(c.factor);
        std::vector<float> samples = sine(48000, 750.0, 0.5);
        shifter.process(samples.data(), static_cast<int>(samples.size()));
        // The glide and the latency are over after 12 hops plus a frame; look at the last half.
        const std::vector<double> result = audio_test::referenceOver(
            "PitchShifter.py", {samples}, {audio_test::argument(kRate), "24000", audio_test::argument(c.expected), "60"});
        // The reference returns three values; the first is compared with the expected frequency to
        // within 2 Hz.
        ASSERT_EQ(result.size(), 3u);
        EXPECT_NEAR(result[0], c.expected, 2.0);
        EXPECT_GT(result[1], 0.85) << result[1];
        EXPECT_GT(result[2], 0.2) << result[2];
    }
}
