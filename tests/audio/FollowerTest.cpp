/*
 * Tests the peak follower: its per-sample rise, hold and fall, how its setters turn seconds into
 * sample counts and refuse out-of-range values, its three peak readings, a bit-exact match against
 * a Python reference, NaN input, and GroupRun, which steps several followers together. The tests
 * read and write the follower's public fields (currentPeak, attackTime, increase, releaseTime,
 * decrease, decayTime) directly, so they fix its internal state as well as its output. Expected
 * numbers assume the default rate of 48000 Hz unless a test sets another.
 */
#include "src/audio/Follower.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// With a constant input of 1 the peak climbs by a fixed step, increase = 1/480, rather than
// approaching the input by a proportion of the distance.
TEST(Follower, RisesHoldsAndFallsInExactSteps)
{
    Follower follower;
    const float one = 1.0f, zero = 0.0f;

    int rise = 0;
    while (follower.currentPeak < 1.0) {
        const double before = follower.currentPeak;
        follower.processSample(&one);
        ++rise;
        // The tolerance of 1e-15 holds every step to exactly one increase, so a rise that slowed
        // near the input would fail here.
        ASSERT_NEAR(follower.currentPeak - before, 1.0 / 480.0, 1e-15);
    }
    // 480 steps would reach 1 exactly in real arithmetic, but the test expects the double sum to
    // stay just under 1, so a 481st step is taken and the peak ends near 1 + 1/480.
    EXPECT_EQ(rise, 481);
    EXPECT_NEAR(follower.currentPeak, 1.0 + 1.0 / 480.0, 1e-12);

    // The input now equals the peak's float value only if the peak is exactly 1; it is above, so
    // the follower holds for 4 samples and then falls by 1/24000 per sample until it reaches 0.
    const double top = follower.currentPeak;
    // The default hold of 4 samples keeps the peak unchanged although the input has dropped to 0.
    for (int i = 0; i < 4; ++i) {
        follower.processSample(&zero);
        ASSERT_EQ(follower.currentPeak, top) << "hold sample " << i;
    }
    int fall = 0;
    while (follower.currentPeak > 0.0) {
        const double before = follower.currentPeak;
        follower.processSample(&zero);
        ++fall;
        // The step that ends the loop may be a partial one, so only steps that leave the peak
        // above 0 are checked for size.
        if (follower.currentPeak > 0.0) {
            ASSERT_NEAR(before - follower.currentPeak, 1.0 / 24000.0, 1e-15);
        }
    }
    // The count of falling steps is top divided by the fall step of 1/24000, rounded up, because
    // the last partial step counts as one.
    EXPECT_EQ(fall, static_cast<int>(std::ceil(top * 24000.0)));
}

// Each case starts from a fresh follower, applies one setter call and checks all five timing
// fields; decrease must always equal 1/releaseTime. At 48000 Hz, setRelease(5) gives 240000
// samples and setDecay(0.001) gives 48. Attack above 1 s, negative or NaN, release above 10 s and
// a hold of 2 s leave the defaults in place, while 0 is raised to a floor of 16 samples.
TEST(Follower, SetterTable)
{
    struct Case {
        const char* name;
        void (*apply)(Follower&);
        float attackTime;
        double increase;
        float releaseTime;
        std::int32_t hold;
    };
    const Case cases[] = {
        {"defaults", [](Follower&) {}, 480.0f, 1.0 / 480.0, 24000.0f, 4},
        {"attack 0 is raised to 16 samples", [](Follower& f) { f.setAttack(0.0f); }, 16.0f, 0.0625, 24000.0f, 4},
        {"attack 1.5 is ignored", [](Follower& f) { f.setAttack(1.5f); }, 480.0f, 1.0 / 480.0, 24000.0f, 4},
        {"attack -0.1 is ignored", [](Follower& f) { f.setAttack(-0.1f); }, 480.0f, 1.0 / 480.0, 24000.0f, 4},
        {"attack NaN is ignored", [](Follower& f) { f.setAttack(std::nanf("")); }, 480.0f, 1.0 / 480.0, 24000.0f, 4},
        {"attack 1", [](Follower& f) { f.setAttack(1.0f); }, 48000.0f, 1.0 / 48000.0, 24000.0f, 4},
        {"release 5 is accepted", [](Follower& f) { f.setRelease(5.0f); }, 480.0f, 1.0 / 480.0, 240000.0f, 4},
        {"release 10.5 is ignored", [](Follower& f) { f.setRelease(10.5f); }, 480.0f, 1.0 / 480.0, 24000.0f, 4},
        {"release 0 is raised to 16 samples", [](Follower& f) { f.setRelease(0.0f); }, 480.0f, 1.0 / 480.0, 16.0f, 4},
        {"hold 0.001 s", [](Follower& f) { f.setDecay(0.001f); }, 480.0f, 1.0 / 480.0, 24000.0f, 48},
        {"hold 2 s is ignored", [](Follower& f) { f.setDecay(2.0f); }, 480.0f, 1.0 / 480.0, 24000.0f, 4},
        {"44100 Hz brings back the default times",
         [](Follower& f) {
             f.setAttack(0.5f);
             f.setRelease(2.0f);
             f.setDecay(0.5f);
             // Setting the rate last brings back the defaults at the new rate (441, 22050 and a
             // hold of 4 samples) instead of rescaling the times set just before.
             f.setSamplerate(44100.0f);
         },
         441.0f, 1.0 / 441.0, 22050.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Follower follower;
        c.apply(follower);
        EXPECT_EQ(follower.attackTime, c.attackTime);
        EXPECT_EQ(follower.increase, c.increase);
        EXPECT_EQ(follower.releaseTime, c.releaseTime);
        EXPECT_EQ(follower.decrease, 1.0 / c.releaseTime);
        EXPECT_EQ(follower.decayTime, c.hold);
    }
}

TEST(Follower, PeakReadings)
{
    Follower follower;
    follower.currentPeak = 1.5;
    EXPECT_EQ(follower.getPeak(), 1.5f);
    EXPECT_EQ(follower.getPeakLimited(), 1.0f);
    EXPECT_EQ(follower.getPeakInverted(), 0.0f);
    follower.currentPeak = 0.25;
    EXPECT_EQ(follower.getPeakLimited(), 0.25f);
    EXPECT_EQ(follower.getPeakInverted(), 0.75f);
    follower.reset();
    EXPECT_EQ(follower.getPeak(), 0.0f);
    EXPECT_EQ(follower.attackTime, 480.0f); // the times stay
}

TEST(Follower, MatchesTheReferenceSampleForSample)
{
    // A bursty envelope: noise bursts of changing level with silent gaps.
    std::vector<float> input = audio_test::noise(4000, 1.0f, 81);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::size_t block = i / 500;
        // Each 500-sample block is scaled by 0.2 + 0.15·(block % 5), and every block with block %
        // 3 == 2 is silenced; for example block 1 gets 0.35 and block 2 is silent.
        input[i] *= block % 3 == 2 ? 0.0f : 0.2f + 0.15f * static_cast<float>(block % 5);
    }
    struct Setting {
        float attack, release, decay, rate;
    };
    // The third setting gives zero for every time at 44100 Hz, so all three times fall back to
    // their floors.
    for (const Setting& s : {Setting{0.002f, 0.05f, 0.001f, 48000.0f}, Setting{0.01f, 0.5f, 0.0001f, 48000.0f},
                             Setting{0.0f, 0.0f, 0.0f, 44100.0f}}) {
        SCOPED_TRACE(testing::Message() << s.attack << " " << s.release << " " << s.decay << " " << s.rate);
        Follower follower;
        // The rate is set before the times because setSamplerate brings the times back to their
        // defaults, as the setter table shows.
        follower.setSamplerate(s.rate);
        follower.setAttack(s.attack);
        follower.setRelease(s.release);
        follower.setDecay(s.decay);
        const std::vector<double> reference =
            audio_test::referenceOver("follower.py", {input},
                                      {audio_test::argument(s.attack), audio_test::argument(s.release),
                                       audio_test::argument(s.decay), audio_test::argument(s.rate)});
        ASSERT_EQ(reference.size(), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            follower.processSample(&input[i]);
            // Exact equality on doubles: the reference script must make the same rounding at every
            // sample.
            ASSERT_EQ(follower.currentPeak, reference[i]) << "sample " << i;
        }
    }
}

TEST(Follower, NaNSamplesLeaveThePeak)
{
    Follower follower;
    // After one sample of 0.5 the peak is partway up its rise; a NaN sample must not move it.
    const float half = 0.5f, nan = std::numeric_limits<float>::quiet_NaN();
    follower.processBuffer(&half, 1);
    const double peak = follower.currentPeak;
    follower.processSample(&nan);
    EXPECT_EQ(follower.currentPeak, peak);
}

namespace {

// kCount followers with their own times stepped together by a GroupRun, against each follower
// stepping alone: after every sample the same peak (bit for bit) and at the end the same state.
// The signals cross their peaks, hold, fall to 0, and meet -0, NaN and values equal to the peak.
template <std::size_t kCount>
void expectGroupStepsAsFollowersAlone()
{
    SCOPED_TRACE(testing::Message() << kCount << " followers");
    Follower alone[kCount];
    Follower grouped[kCount];
    Follower* members[kCount];
    std::vector<std::vector<float>> signals;
    for (std::size_t f = 0; f < kCount; ++f) {
        for (Follower* follower : {&alone[f], &grouped[f]}) {
            follower->setAttack(0.0005f * float(f + 1));
            follower->setRelease(0.002f * float(f + 1));
            // Each index gets its own attack and release, and the hold cycles through 0, 0.2 ms
            // and 0.4 ms by f % 3.
            follower->setDecay(0.0002f * float(f % 3));
        }
        members[f] = &grouped[f];
        std::vector<float> signal = audio_test::noise(3000, 1.0f, std::uint32_t(90 + f));
        for (std::size_t i = 0; i < signal.size(); ++i) {
            const std::size_t block = i / 250;
            signal[i] *= block % 3 == 2 ? 0.0f : 0.1f * float(block % 7);
        }
        signal[100] = -0.0f;
        signal[200] = std::numeric_limits<float>::quiet_NaN();
        signals.push_back(std::move(signal));
    }
    Follower::GroupRun<kCount> run(members);
    for (std::size_t i = 0; i < signals[0].size(); ++i) {
        float x[kCount];
        for (std::size_t f = 0; f < kCount; ++f) {
            // Now and then exactly the peak a follower holds.
            x[f] = i % 97 == 0 ? alone[f].getPeak() : signals[f][i];
            // x[f] was read before this follower stepped, so the grouped and the lone follower
            // both take the peak it held going into this sample.
            alone[f].processSample(&x[f]);
        }
        run.step(x);
        for (std::size_t f = 0; f < kCount; ++f)
            ASSERT_EQ(run.peakOf(f), alone[f].getPeak()) << "follower " << f << " sample " << i;
    }
    // store writes the run's state back into the grouped followers; their peak and hold counter
    // must then match the followers that ran alone.
    run.store(members);
    for (std::size_t f = 0; f < kCount; ++f) {
        EXPECT_EQ(grouped[f].currentPeak, alone[f].currentPeak) << f;
        EXPECT_EQ(grouped[f].decayTime, alone[f].decayTime) << f;
    }
}

} // namespace

TEST(Follower, GroupsStepEachFollowerAsItStepsAlone)
{
    expectGroupStepsAsFollowersAlone<2>();
    expectGroupStepsAsFollowersAlone<4>();
    expectGroupStepsAsFollowersAlone<6>();
    expectGroupStepsAsFollowersAlone<8>();
    expectGroupStepsAsFollowersAlone<10>();
}
