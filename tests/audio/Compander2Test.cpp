/*
 * Tests for Compander2, a stereo compander whose per-channel factor is driven by envelope
 * followers, in its three stereo forms. process() dispatches a test Mode to the matching
 * processBuffers call. configure() sets threshold, multiplier, gain and mix, deriving the
 * multiplier from a ratio. The tests read public fields and the factor getters directly, covering
 * setter scaling and clamping, a worked steady-state curve, the mapping of the integer mode,
 * bit-identical results between long blocks and one-frame calls, mix and inversion, reset, and
 * frame-by-frame agreement with a single-precision reference script.
 */
#include "src/audio/Compander2.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// Names used by the tests for the three forms; the processor itself selects among them by an
// integer passed to setMode.
enum class Mode { Linked, Independent, Linked2 };

const char* nameOf(Mode mode)
{
    return mode == Mode::Linked ? "linked" : mode == Mode::Independent ? "independent" : "linked2";
}

// n is the frame count shared by both channels, which are processed in place.
void process(Compander2& compander, Mode mode, float* L, float* R, std::int64_t n)
{
    switch (mode) {
    case Mode::Linked: compander.processBuffersLinked(L, R, n); break;
    case Mode::Independent: compander.processBuffersIndependent(L, R, n); break;
    case Mode::Linked2: compander.processBuffersLinked2(L, R, n); break;
    }
}

// The band settings as the kernel applies them: threshold t, ratio ρ (multiplier 2ρ − 1), gain g.
void configure(Compander2& compander, float t, float ratio, float g, float mix)
{
    compander.setThreshold(t);
    // ρ 0.5 gives M 0, ρ 1 gives M 1, and ρ 0 gives M -1.
    compander.setMultiplier(2.0f * ratio - 1.0f);
    compander.setGain(g);
    compander.setMix(mix);
}

constexpr Mode kModes[] = {Mode::Linked, Mode::Independent, Mode::Linked2};
} // namespace

TEST(Compander2, SettingsAfterConstruction)
{
    // A fresh object has unity gain and threshold scale, multiplier 0, full wet mix, mode 0, no
    // inversion and both factors at 1. The follower attack of 480 samples matches the 0.01 s that
    // becomes 441 after setSamplerate(44100) below.
    const Compander2 compander;
    EXPECT_EQ(compander.fGain, 1.0f);
    EXPECT_EQ(compander.vThreshold, 1.0f);
    EXPECT_EQ(compander.vThresholdInv, 1.0f);
    EXPECT_EQ(compander.fMultiplier, 0.0f);
    EXPECT_EQ(compander.fMix, 1.0f);
    EXPECT_EQ(compander.lMode, 0);
    EXPECT_FALSE(compander.bInverted);
    EXPECT_EQ(compander.getFactorL(), 1.0f);
    EXPECT_EQ(compander.getFactorR(), 1.0f);
    EXPECT_EQ(compander.inputFollower[1].attackTime, 480.0f);
}

TEST(Compander2, SetterTable)
{
    struct Case {
        float t;
        float scale;
    };
    // The threshold scale is max(0.01, 0.05 + (1 − t)·1.9). t = 0 gives 1.95, 0.5 gives 1 and 1
    // gives 0.05, while 1.2 would give -0.33, so the floor of 0.01 applies. vThresholdInv must be
    // the exact reciprocal.
    for (const Case& c : {Case{0.0f, 1.95f}, Case{0.5f, 1.0f}, Case{1.0f, 0.05f}, Case{1.2f, 0.01f}}) {
        SCOPED_TRACE(c.t);
        Compander2 compander;
        compander.setThreshold(c.t);
        EXPECT_FLOAT_EQ(compander.vThreshold, c.scale);
        EXPECT_EQ(compander.vThresholdInv, 1.0f / compander.vThreshold);
    }
    Compander2 compander;
    // A multiplier below -1 is clamped to -1, while 4 is kept as given.
    compander.setMultiplier(-3.0f);
    EXPECT_EQ(compander.fMultiplier, -1.0f);
    compander.setMultiplier(4.0f);
    EXPECT_EQ(compander.fMultiplier, 4.0f);
    // The gain is stored doubled: 0.75 becomes 1.5.
    compander.setGain(0.75f);
    EXPECT_EQ(compander.fGain, 1.5f);

    // Attack and release reach the input followers only.
    compander.setAttack(0.1f);
    compander.setRelease(2.0f);
    // Times are stored in samples at 48 kHz, so 0.1 s is 4800 and 2 s is 96000. The output
    // followers keep their 480.
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(compander.inputFollower[c].attackTime, 4800.0f);
        EXPECT_EQ(compander.inputFollower[c].releaseTime, 96000.0f);
        EXPECT_EQ(compander.outputFollower[c].attackTime, 480.0f);
    }
    // A new rate brings every follower back to its default times; the settings stay.
    compander.setSamplerate(44100.0f);
    // At 44100 the defaults are an attack of 441 samples (0.01 s) and a release of 22050 (0.5 s),
    // not the 0.1 s and 2 s set above.
    EXPECT_EQ(compander.inputFollower[0].attackTime, 441.0f);
    EXPECT_EQ(compander.inputFollower[1].releaseTime, 22050.0f);
    EXPECT_EQ(compander.fGain, 1.5f);
    EXPECT_EQ(compander.fMultiplier, 4.0f);
}

TEST(Compander2, WorkedExampleInEveryMode)
{
    // t 0.5, ρ 0.5, g 0.5, mix 1 and a constant 2.0: the followed peak reaches 1 after 480
    // samples, and from then on the band is scaled back by 1 / peak until the peak reaches 2.
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        Compander2 compander;
        // t 0.5 gives scale 1, ρ 0.5 gives M 0 and g 0.5 gives fGain 1, so the wet output is
        // simply input × factor.
        configure(compander, 0.5f, 0.5f, 0.5f, 1.0f);
        std::vector<float> factors, outputs;
        for (int i = 0; i < 2000; ++i) {
            float l = 2.0f, r = 2.0f;
            // One frame per call, so each step's factor can be recorded.
            process(compander, mode, &l, &r, 1);
            // Equal channels must give equal results in every form.
            ASSERT_EQ(l, r);
            ASSERT_EQ(compander.getFactorL(), compander.getFactorR());
            factors.push_back(compander.getFactorL());
            outputs.push_back(l);
        }
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ(factors[i], 1.0f) << i;
        for (int i = 480; i < 2000; ++i)
            ASSERT_LT(factors[i], 1.0f) << i;
        EXPECT_FLOAT_EQ(outputs[479], 2.0f);
        // At sample 480 the factor first drops below 1: 2 × 480/481 ≈ 1.996.
        EXPECT_NEAR(outputs[480], 2.0f * 480.0f / 481.0f, 1e-5);
        // By sample 960 the output has reached 1, and it stays within 1.1e-3 of 1 to the end.
        EXPECT_NEAR(outputs[960], 1.0f, 1e-6);
        for (int i = 960; i < 2000; ++i)
            ASSERT_NEAR(outputs[i], 1.0f, 1.1e-3) << i;
    }
}

TEST(Compander2, StaticCurve)
{
    // Steady state for a constant input A: above the threshold (A·T > 1) the wet level is 2g/T;
    // below it, 2g·A·(1 + (1 − A·T)·M). The follower ripples by one attack step, so 0.5 %.
    struct Case {
        float amplitude, t, ratio, g;
    };
    const Case cases[] = {{2.0f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.0f, 0.5f},
                          {0.5f, 0.5f, 0.0f, 0.5f}, {0.25f, 0.2f, 0.8f, 0.7f}, {0.9f, 0.0f, 0.3f, 0.3f},
                          {0.1f, 1.0f, 0.5f, 1.0f}, {0.01f, 0.9f, 1.0f, 0.4f}, {0.3f, 0.6f, 0.25f, 0.6f}};
    for (const Case& c : cases) {
        for (Mode mode : kModes) {
            SCOPED_TRACE(testing::Message() << nameOf(mode) << " A " << c.amplitude << " t " << c.t << " ratio "
                                            << c.ratio << " g " << c.g);
            Compander2 compander;
            configure(compander, c.t, c.ratio, c.g, 1.0f);
            // One second of constant input, so the followers settle before the last sample.
            std::vector<float> L(48000, c.amplitude), R(48000, c.amplitude);
            process(compander, mode, L.data(), R.data(), 48000);

            // T and M repeat the setters' formulas. For A 2, t 0.5, ρ 0.5, g 0.5: T = 1, the level
            // 2 exceeds 1, and the output is 2·0.5/1 = 1. For A 0.5 with ρ 1: the level is 0.5,
            // and the output is 2·0.5·0.5·(1 + 0.5·1) = 0.75.
            const double T = std::max(0.01, 0.05 + (1.0 - c.t) * 1.9);
            const double M = 2.0 * c.ratio - 1.0;
            const double level = c.amplitude * T;
            const double expected =
                level > 1.0 ? 2.0 * c.g / T : 2.0 * c.g * c.amplitude * (1.0 + (1.0 - level) * M);
            // Only the last sample is checked, within 0.5 % of the expected value.
            EXPECT_NEAR(L.back(), expected, 0.005 * expected);
            EXPECT_NEAR(R.back(), expected, 0.005 * expected);
        }
    }
}

TEST(Compander2, FactorsOnSilenceAndOneSidedSignals)
{
    // On silence the factor settles at 1 + M: 2, 0 and 1.5 for these three multipliers.
    for (float multiplier : {1.0f, -1.0f, 0.5f}) {
        SCOPED_TRACE(multiplier);
        Compander2 compander;
        compander.setMultiplier(multiplier);
        std::vector<float> L(256, 0.0f), R(256, 0.0f);
        compander.processBuffersIndependent(L.data(), R.data(), 256);
        EXPECT_EQ(compander.getFactorL(), 1.0f + multiplier);
        EXPECT_EQ(compander.getFactorR(), 1.0f + multiplier);
    }

    // Left only: independently the right factor stays 1 + M while the left one follows; linked
    // forms give equal factors, the mid seeing half of what the left follower sees.
    const std::vector<float> left = audio_test::noise(2000, 0.8f, 91);
    // Recorded from the two linked forms for the comparison after the loop.
    float linkedFactor = 0.0f, linked2Factor = 0.0f;
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        Compander2 compander;
        compander.setMultiplier(1.0f);
        std::vector<float> L = left, R(left.size(), 0.0f);
        process(compander, mode, L.data(), R.data(), static_cast<std::int64_t>(L.size()));
        if (mode == Mode::Independent) {
            // The silent right channel gives exactly 1 + 1 = 2.
            EXPECT_EQ(compander.getFactorR(), 2.0f);
            EXPECT_LT(compander.getFactorL(), 1.9f);
        } else {
            EXPECT_EQ(compander.getFactorL(), compander.getFactorR());
            (mode == Mode::Linked ? linkedFactor : linked2Factor) = compander.getFactorL();
        }
    }
    // On a one-sided signal the two linked forms must differ, with linked giving the larger
    // factor.
    EXPECT_GT(linkedFactor, linked2Factor);
}

TEST(Compander2, ProcessBuffersChoosesTheStereoForm)
{
    const std::vector<float> left = audio_test::noise(1000, 1.0f, 101), right = audio_test::noise(1000, 0.3f, 102);
    // Runs a fresh, identically configured compander on copies of the same noise and returns left
    // followed by right, so whole outputs compare with a single ==.
    auto outputOf = [&](auto&& run) {
        Compander2 compander;
        configure(compander, 0.8f, 0.2f, 0.6f, 1.0f);
        std::vector<float> L = left, R = right;
        run(compander, L.data(), R.data());
        L.insert(L.end(), R.begin(), R.end());
        return L;
    };
    const auto linked = outputOf([](Compander2& c, float* L, float* R) { c.processBuffersLinked(L, R, 1000); });
    const auto independent = outputOf([](Compander2& c, float* L, float* R) { c.processBuffersIndependent(L, R, 1000); });
    const auto linked2 = outputOf([](Compander2& c, float* L, float* R) { c.processBuffersLinked2(L, R, 1000); });
    // If the forms coincided, the mode cases below could not tell them apart.
    ASSERT_NE(linked, independent);
    ASSERT_NE(linked2, independent);
    struct Case {
        std::int32_t mode;
        const std::vector<float>* expected;
    };
    // Mode 1 selects linked and 3 selects linked2; 0, 2, 7 and -1 all select independent.
    for (const Case& c : {Case{0, &independent}, Case{1, &linked}, Case{2, &independent}, Case{3, &linked2},
                          Case{7, &independent}, Case{-1, &independent}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(outputOf([&](Compander2& comp, float* L, float* R) {
                      comp.setMode(c.mode);
                      comp.processBuffers(L, R, 1000);
                  }),
                  *c.expected);
    }
}

// Long calls take four frames at a time in vector lanes, in stages of 128, with the rest one by
// one; calls of one frame take only the single-frame arithmetic. Both must give the same bits:
// the output, the factors and the followers' state, in every stereo form, mixed or inverted. The
// input crosses the threshold, holds a followed peak of exactly 1 and goes silent.
TEST(Compander2, BlocksGiveTheBitsOfSingleFrames)
{
    constexpr std::size_t kLength = 1031; // stages of 128 and a tail that is not a multiple of 4
    // 1031 frames are eight stages of 128 plus 7.
    std::vector<float> left = audio_test::programme(kLength, 151), right = audio_test::noise(kLength, 0.9f, 152);
    // Quadrupling frames 300 … 599 drives the left channel well over the threshold. Frames 700 …
    // 799 silence both channels so the followers release.
    for (std::size_t i = 300; i < 600; ++i)
        left[i] *= 4.0f;
    for (std::size_t i = 700; i < 800; ++i)
        left[i] = right[i] = 0.0f;
    struct Setting {
        float t, multiplier, g, mix;
        bool inverted;
    };
    // Three settings: a positive multiplier with partial mix, a negative one with inversion, and
    // zero with a mostly dry mix.
    for (const Setting& s : {Setting{0.7f, 0.6f, 0.6f, 0.8f, false}, Setting{0.2f, -0.5f, 0.9f, 1.0f, true},
                             Setting{0.5f, 0.0f, 0.5f, 0.3f, false}}) {
        for (Mode mode : kModes) {
            SCOPED_TRACE(testing::Message() << nameOf(mode) << " t " << s.t << " inverted " << s.inverted);
            Compander2 block, single;
            for (Compander2* c : {&block, &single}) {
                // 0.5(M + 1) is the ratio that configure turns back into M, since 2·0.5(M + 1) − 1
                // = M.
                configure(*c, s.t, 0.5f * (s.multiplier + 1.0f), s.g, s.mix);
                c->setInverted(s.inverted);
                // Attack and release of 24 and 480 samples at 48 kHz let the followers move within
                // this short signal.
                c->setAttack(0.0005f);
                c->setRelease(0.01f);
            }
            // The threshold scale at t = 0.5 is exactly 1: a sample of 1 puts the followed peak
            // at 1 and holds it there.
            std::vector<float> L = left, R = right;
            // Only t 0.5 gives a scale of exactly 1, so only then does a run of 1.0 hold the
            // followed peak at exactly 1.
            if (s.t == 0.5f)
                std::fill(L.begin() + 900, L.begin() + 1000, 1.0f);
            std::vector<float> l = L, r = R;
            process(block, mode, L.data(), R.data(), std::int64_t(kLength));
            for (std::size_t i = 0; i < kLength; ++i)
                process(single, mode, &l[i], &r[i], 1);
            for (std::size_t i = 0; i < kLength; ++i) {
                // Bit patterns are compared, so even values that compare equal as floats, such as
                // -0 and +0, count as different.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(L[i]), std::bit_cast<std::uint32_t>(l[i])) << "left " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(R[i]), std::bit_cast<std::uint32_t>(r[i])) << "right " << i;
            }
            EXPECT_EQ(block.getFactorL(), single.getFactorL());
            EXPECT_EQ(block.getFactorR(), single.getFactorR());
            // The followers' peak and decay state must match too, so later calls would also agree.
            for (int f = 0; f < 2; ++f) {
                EXPECT_EQ(block.inputFollower[f].currentPeak, single.inputFollower[f].currentPeak);
                EXPECT_EQ(block.inputFollower[f].decayTime, single.inputFollower[f].decayTime);
            }
        }
    }
}

TEST(Compander2, MixAndInversion)
{
    const std::vector<float> left = audio_test::noise(1000, 1.0f, 111), right = audio_test::noise(1000, 1.0f, 112);
    Compander2 dry;
    // A mix of 0 gives only the dry signal.
    configure(dry, 0.9f, 1.0f, 0.8f, 0.0f);
    std::vector<float> L = left, R = right;
    dry.processBuffersIndependent(L.data(), R.data(), 1000);
    EXPECT_EQ(L, left);
    EXPECT_EQ(R, right);
    EXPECT_NE(dry.getFactorL(), 1.0f); // the factors still run
    // The input follower has still tracked the noise.
    EXPECT_GT(dry.inputFollower[0].currentPeak, 0.0);

    // Inverted: dry minus wet, the wet being input × factor × gain.
    Compander2 inverted;
    // Scale 1 and fGain 1 make the wet signal input × factor.
    configure(inverted, 0.5f, 0.5f, 0.5f, 1.0f);
    inverted.setInverted(true);
    std::vector<float> l = {0.25f}, r = {-0.5f};
    inverted.processBuffersIndependent(l.data(), r.data(), 1);
    EXPECT_FLOAT_EQ(l[0], 0.25f - 0.25f * inverted.getFactorL());
    // For r = -0.5: dry − wet = -0.5 − (-0.5 × factor).
    EXPECT_FLOAT_EQ(r[0], -0.5f + 0.5f * inverted.getFactorR());
}

TEST(Compander2, ResetKeepsTheSettings)
{
    Compander2 compander;
    // 0.7 gives fGain 1.4, and 0.2 s of attack is 9600 samples.
    configure(compander, 0.3f, 0.9f, 0.7f, 0.6f);
    compander.setAttack(0.2f);
    std::vector<float> L = audio_test::noise(500, 1.0f, 121), R = L;
    compander.processBuffersLinked(L.data(), R.data(), 500);
    // reset returns the factors to 1 and the follower peaks to 0.
    compander.reset();
    EXPECT_EQ(compander.getFactorL(), 1.0f);
    EXPECT_EQ(compander.inputFollower[0].currentPeak, 0.0);
    EXPECT_EQ(compander.outputFollower[1].currentPeak, 0.0);
    // The attack set before reset survives it, as do gain and mix.
    EXPECT_EQ(compander.inputFollower[0].attackTime, 9600.0f);
    EXPECT_FLOAT_EQ(compander.fGain, 1.4f);
    EXPECT_FLOAT_EQ(compander.fMix, 0.6f);
}

TEST(Compander2, MatchesTheSinglePrecisionReference)
{
    std::vector<float> left = audio_test::programme(2000, 131), right = audio_test::noise(2000, 0.9f, 132);
    for (std::size_t i = 1000; i < 2000; ++i)
        left[i] *= 3.0f; // a loud second half
    struct Setting {
        float attack, release, t, multiplier, g, mix;
    };
    // The second setting uses an attack of 0.
    for (const Setting& s : {Setting{0.003f, 0.08f, 0.7f, 0.6f, 0.6f, 0.8f}, Setting{0.0f, 0.01f, 0.2f, -0.5f, 0.9f, 1.0f}}) {
        for (Mode mode : kModes) {
            SCOPED_TRACE(testing::Message() << nameOf(mode) << " t " << s.t << " M " << s.multiplier);
            Compander2 compander;
            compander.setAttack(s.attack);
            compander.setRelease(s.release);
            compander.setThreshold(s.t);
            compander.setMultiplier(s.multiplier);
            compander.setGain(s.g);
            compander.setMix(s.mix);
            // The reference receives both channels and every setting, and returns four values per
            // frame: left, right, left factor and right factor.
            const std::vector<double> reference = audio_test::referenceOver(
                "compander2.py", {left, right},
                {nameOf(mode), audio_test::argument(s.attack), audio_test::argument(s.release), audio_test::argument(s.t),
                 audio_test::argument(s.multiplier), audio_test::argument(s.g), audio_test::argument(s.mix)});
            ASSERT_EQ(reference.size(), 4 * left.size());
            std::vector<float> L = left, R = right;
            for (std::size_t i = 0; i < L.size(); ++i) {
                // One frame per call, checked after each, so the first diverging sample is the one
                // reported.
                process(compander, mode, &L[i], &R[i], 1);
                const double* expected = &reference[4 * i];
                ASSERT_NEAR(L[i], expected[0], 1e-6) << "sample " << i;
                ASSERT_NEAR(R[i], expected[1], 1e-6) << "sample " << i;
                ASSERT_NEAR(compander.getFactorL(), expected[2], 1e-6) << "sample " << i;
                ASSERT_NEAR(compander.getFactorR(), expected[3], 1e-6) << "sample " << i;
            }
        }
    }
}
