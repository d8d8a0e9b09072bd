/*
 * Tests a set of small processors: Tube1 and Tube2, the limiters, the mid/side splitter,
 * Interpolator2, the rounding helpers and Compander. Tube1's eight derived coefficients are
 * gathered by coefficientsOf and compared with the output of the tube1.py reference script, called
 * through referenceTube, using the tolerance in expectCoefficientsNear. The other tests set fields
 * or call setters and then read public state directly. They check clamping, reset defaults, and
 * whether a setting is passed on to the inner stages.
 */
#include "src/audio/AuxiliaryFunctions.h"
#include "src/audio/Compander.h"
#include "src/audio/Interpolator2.h"
#include "src/audio/Limiter2.h"
#include "src/audio/MidSideSplitter.h"
#include "src/audio/Tube2.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace {
using TubeCoefficients = std::array<float, 8>;

// The order here must match the order in which tube1.py prints its numbers, because the two arrays
// are compared index by index.
TubeCoefficients coefficientsOf(const Tube1& t)
{
    return {t.pwrq, t.kpa, t.kpb, t.kna, t.knb, t.ap, t.an, t.srct};
}

TubeCoefficients referenceTube(float drive, float blend, float rate)
{
    const std::vector<double> numbers = orv::test::parseNumbers(orv::test::runReference(
        "tube1.py", {audio_test::argument(drive), audio_test::argument(blend), audio_test::argument(rate)}));
    // If the script prints the wrong count, a failure is recorded but the test goes on: only the
    // shorter length is copied and the remaining coefficients stay 0.
    TubeCoefficients result{};
    EXPECT_EQ(numbers.size(), result.size());
    for (std::size_t i = 0; i < result.size() && i < numbers.size(); ++i)
        result[i] = static_cast<float>(numbers[i]);
    return result;
}

void expectCoefficientsNear(const TubeCoefficients& actual, const TubeCoefficients& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 2e-6 * std::max(1.0f, std::fabs(expected[i]))) << "coefficient " << i;
}
} // namespace

TEST(Tube1, SetterTable)
{
    struct Case {
        const char* name;
        void (*apply)(Tube1&);
        float fDrive, _drive, fBlend, _blend;
    };
    // The rows fit inputs clamped to 0 … 1, with _drive = 9.9·fDrive + 0.1 and _blend = 20·fBlend
    // − 10. For example, the default drive 0.1 gives 1.09, and blend 0.5 gives 0.
    const Case cases[] = {
        {"drive 2", [](Tube1& t) { t.setDrive(2.0f); }, 1.0f, 10.0f, 1.0f, 10.0f},
        {"drive -1", [](Tube1& t) { t.setDrive(-1.0f); }, 0.0f, 0.1f, 1.0f, 10.0f},
        {"blend 1.5", [](Tube1& t) { t.setBlend(1.5f); }, 0.1f, 1.09f, 1.0f, 10.0f},
        {"blend 0", [](Tube1& t) { t.setBlend(0.0f); }, 0.1f, 1.09f, 0.0f, -10.0f},
        {"blend 0.5", [](Tube1& t) { t.setBlend(0.5f); }, 0.1f, 1.09f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tube1 tube;
        c.apply(tube);
        EXPECT_FLOAT_EQ(tube.fDrive, c.fDrive);
        EXPECT_FLOAT_EQ(tube._drive, c._drive);
        EXPECT_FLOAT_EQ(tube.fBlend, c.fBlend);
        EXPECT_FLOAT_EQ(tube._blend, c._blend);
    }
}

TEST(Tube1, CoefficientsAreComputedOnlyWhenDriveOrBlendChange)
{
    Tube1 tube;
    EXPECT_EQ(coefficientsOf(tube), TubeCoefficients{}); // cleared by init at the end of construction
    // Both start below anything the table above can produce (_drive 0.1 … 10, _blend −10 … 10).
    EXPECT_EQ(tube.prev_drive, -1.0f);
    EXPECT_EQ(tube.prev_blend, -11.0f);

    tube.setSamplerate(44100.0f); // the forced update
    expectCoefficientsNear(coefficientsOf(tube), referenceTube(0.1f, 1.0f, 44100.0f));

    // Same drive and blend: nothing is recomputed, so the rate-dependent coefficient stays.
    const TubeCoefficients computed = coefficientsOf(tube);
    tube.setSamplerate(96000.0f);
    tube.setDrive(0.1f);
    // setDrive(0.1) matches the value already set, so the coefficients are not recomputed. srct
    // therefore still holds its 44100 Hz value.
    EXPECT_EQ(coefficientsOf(tube), computed);

    tube.setDrive(0.7f);
    // A new drive recomputes every coefficient at the rate stored by the previous setSamplerate,
    // which is 96000.
    expectCoefficientsNear(coefficientsOf(tube), referenceTube(0.7f, 1.0f, 96000.0f));
    tube.setBlend(0.25f);
    expectCoefficientsNear(coefficientsOf(tube), referenceTube(0.7f, 0.25f, 96000.0f));

    // init restores the settings but not the derived drive and blend.
    tube.init();
    EXPECT_EQ(tube.fDrive, 0.1f);
    EXPECT_EQ(tube.fBlend, 1.0f);
    // 0.7 · 9.9 + 0.1 = 7.03, the value left from the setDrive(0.7) above.
    EXPECT_FLOAT_EQ(tube._drive, 0.7f * 9.9f + 0.1f);
    EXPECT_EQ(coefficientsOf(tube), TubeCoefficients{});
}

TEST(Tube2, ResetRestoresTheDefaultSettings)
{
    auto tube = std::make_unique<Tube2>();
    // Construction has already computed the stages' coefficients at 48000 Hz.
    expectCoefficientsNear(coefficientsOf(tube->t[1]), referenceTube(0.1f, 1.0f, 48000.0f));
    tube->setDrive(0.9f);
    tube->setBlend(0.2f);
    tube->setMix(1.7f);
    // setMix clamps to 0 … 1 and passes the value on to the stages.
    EXPECT_EQ(tube->fMix, 1.0f);
    tube->setMix(-0.2f);
    EXPECT_EQ(tube->t[0].fMix, 0.0f);
    tube->ms.buffer[1][17] = 3.0f;
    tube->reset();
    EXPECT_EQ(tube->fDrive, 0.1f);
    EXPECT_EQ(tube->t[1].fDrive, 0.1f);
    EXPECT_EQ(tube->fBlend, 1.0f);
    EXPECT_EQ(tube->t[0].fMix, 1.0f);
    EXPECT_EQ(tube->ms.buffer[1][17], 0.0f);
    tube->setSamplerate(88200.0f);
    EXPECT_EQ(tube->t[0].fSamplerate, 88200.0f);
}

TEST(Limiter2, DerivedValues)
{
    auto limiter = std::make_unique<Limiter2>();
    for (const Limiter1& stage : limiter->l) {
        EXPECT_FLOAT_EQ(stage.pgain, 1.0f);
        EXPECT_NEAR(stage.thresh, std::pow(10.0, -0.8), 1e-6);
        EXPECT_NEAR(stage.trim, std::pow(10.0, 0.2), 1e-6);
        EXPECT_NEAR(stage.att, std::pow(10.0, -0.2), 1e-6);
        EXPECT_NEAR(stage.rel, std::pow(10.0, -3.98), 1e-9);
        EXPECT_EQ(stage.level, 0.0f);
        EXPECT_EQ(stage.gain, 1.0f);
    }
    Limiter1 soft;
    soft.fKnee = 0.5f;
    soft.fThreshold = 0.25f;
    soft.level = 0.4f;
    soft.reset();
    // reset derives thresh from fThreshold and fKnee and clears level. A Limiter1 that has never
    // been reset still reads 0.
    EXPECT_NEAR(soft.thresh, std::pow(10.0, -1.5), 1e-7);
    EXPECT_EQ(soft.level, 0.0f);
    Limiter1 fresh;
    EXPECT_EQ(fresh.thresh, 0.0f); // derived first by reset
}

TEST(MidSideSplitter, ResetClearsBothBuffers)
{
    auto splitter = std::make_unique<MidSideSplitter>();
    splitter->buffer[0][0] = 1.0f;
    splitter->buffer[1][4095] = -2.0f;
    splitter->reset();
    EXPECT_EQ(splitter->buffer[0][0], 0.0f);
    EXPECT_EQ(splitter->buffer[1][4095], 0.0f);
}

TEST(Interpolator2, GlidesInEqualSteps)
{
    Interpolator2 glide;
    EXPECT_EQ(glide.getValue(), 0.5f);
    // From 0.5 to 1.5 in 4 calls means steps of 0.25. Once the destination is reached, the value
    // holds.
    glide.setDestinationValue(1.5f, 4);
    for (float expected : {0.75f, 1.0f, 1.25f, 1.5f, 1.5f})
        EXPECT_EQ(glide.getValue(), expected);

    // Downwards, with fewer than one step given.
    glide.setDestinationValue(1.0f, 0);
    EXPECT_EQ(glide.time, 1);
    EXPECT_EQ(glide.getValue(), 1.0f);
    EXPECT_EQ(glide.increase, 0.0f);

    // A destination 0.00005 away is taken at once.
    glide.setDestinationValue(1.00005f, 1000);
    EXPECT_EQ(glide.currentValue, 1.00005f);
    EXPECT_EQ(glide.increase, 0.0f);

    // The same destination again changes nothing, not even the step count.
    glide.setDestinationValue(2.0f, 10);
    glide.getValue();
    glide.setDestinationValue(2.0f, 3);
    EXPECT_EQ(glide.time, 10);

    // A delay holds the value for that many calls.
    Interpolator2 delayed;
    delayed.delay = 2;
    delayed.setDestinationValue(0.0f, 2);
    // The delay holds the start value for two calls, and only then do the two steps of 0.25 begin.
    for (float expected : {0.5f, 0.5f, 0.25f, 0.0f})
        EXPECT_EQ(delayed.getValue(), expected);
}

TEST(AuxiliaryFunctions, RoundingAndAbsoluteValue)
{
    struct Case {
        float x;
        int rounded;
    };
    // The rows fit adding 0.5 and truncating toward zero: −1.7 gives −1.2, which truncates to −1.
    // Out-of-range values saturate, and NaN reads 0.
    for (const Case& c : {Case{2.5f, 3}, Case{2.4f, 2}, Case{-0.7f, 0}, Case{-1.7f, -1}, Case{0.0f, 0},
                          Case{1e20f, INT_MAX}, Case{-1e20f, INT_MIN},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(round1(c.x), c.rounded);
    }
    EXPECT_EQ(getAbsVal(-3.5f), 3.5f);
    EXPECT_EQ(getAbsVal(2.0f), 2.0f);
}

TEST(Compander, SpareCompanderSettings)
{
    Compander compander;
    EXPECT_EQ(compander.fMultiplier, 1.0f);
    EXPECT_EQ(compander.factor, 1.0f);
    EXPECT_FALSE(compander.bInverted);
    compander.setMultiplier(-3.0f);
    // The multiplier is clamped to −1 … 1.
    EXPECT_EQ(compander.fMultiplier, -1.0f);
    compander.inputFollower.setAttack(0.5f);
    compander.setSamplerate(96000.0f);
    // The attack time in samples follows the new rate.
    EXPECT_EQ(compander.inputFollower.attackTime, 960.0f);
    EXPECT_EQ(compander.outputFollower.fSamplerate, 96000.0f);
    compander.factor = 0.3f;
    compander.inputFollower.currentPeak = 0.4;
    compander.reset();
    EXPECT_EQ(compander.factor, 1.0f);
    EXPECT_EQ(compander.inputFollower.getPeak(), 0.0f);
    EXPECT_EQ(compander.outputFollower.getPeak(), 0.0f);
}
