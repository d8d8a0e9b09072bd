/*
 * Tests the five-band stage, which splits stereo input into LP, BPL, BP, BPH and HP bands,
 * compands each band unless it is bypassed or left out by solo, meters the bands with followers,
 * and mixes them back. The fixture makes its own copy of the stage's crossover and splits the same
 * input, so each expected output can be written as a weighted sum of those reference bands. With
 * every compander's gain at 1 and a quiet input, a companded band comes out doubled, so weights of
 * 2, 1 and 0 tell companded, passed and silenced bands apart. Other tests cover the stereo mode,
 * reset, the sample rate, the 4096-frame limit, and whether processing allocates or locks.
 */
#include "src/audio/MultiBandCompander.h"

#include "tests/audio/AudioTestSignals.h"
#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {
// 1024 frames stays within the stage's 4096-frame band buffers.
constexpr std::int32_t kFrames = 1024;
using Weights = std::array<float, 5>; // LP, BPL, BP, BPH, HP
using Flags = std::array<float, 5>;

// One copy of each reference band per channel, indexed LP, BPL, BP, BPH, HP like the weights.
struct Bands {
    std::vector<float> left[5], right[5];
};

// The multiband stage, its input, and the bands a copy of its crossover makes of that input.
class MultiBandCompanderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Tests call SetUp again to start a case from a fresh stage with cleared filters and
        // meters.
        stage = std::make_unique<MultiBandCompander>();
        left = audio_test::programme(kFrames, 141);
        right = audio_test::noise(kFrames, 0.2f, 142);
        for (float& s : left)
            s *= 0.3f;
        // Gain 1 doubles a companded band while its followed peak stays below the threshold;
        // no band of this quiet input reaches it.
        for (Compander2* compander : companders())
            compander->setGain(1.0f);
        // The crossover is copied from the stage's bands before the stage processes anything, so
        // its filters start in the same state and split the input into the same bands the stage
        // will see.
        auto crossover = std::make_unique<BandSplitFilter5>(stage->bands);
        crossover->split(left.data(), right.data(), kFrames);
        const float* buffers[5][2] = {{crossover->getLPLeft(), crossover->getLPRight()},
                                      {crossover->getBPLLeft(), crossover->getBPLRight()},
                                      {crossover->getBPLeft(), crossover->getBPRight()},
                                      {crossover->getBPHLeft(), crossover->getBPHRight()},
                                      {crossover->getHPLeft(), crossover->getHPRight()}};
        for (int b = 0; b < 5; ++b) {
            bands.left[b].assign(buffers[b][0], buffers[b][0] + kFrames);
            bands.right[b].assign(buffers[b][1], buffers[b][1] + kFrames);
        }
    }

    std::array<Compander2*, 5> companders()
    {
        return {&stage->companderLP, &stage->companderBPL, &stage->companderBP, &stage->companderBPH, &stage->companderHP};
    }
    std::array<Follower*, 5> meters()
    {
        // Each follower member holds two meters, indexed by channel 0 and 1.
        return {stage->follower1, stage->follower2, stage->follower3, stage->follower4, stage->follower5};
    }
    // A nonzero flag switches a band's compander off; SwitchesAndSolo expects 0.5 to count as off.
    void setFlags(const Flags& flags)
    {
        stage->fCompanderBypassLP = flags[0];
        stage->fCompanderBypassBPL = flags[1];
        stage->fCompanderBypassBP = flags[2];
        stage->fCompanderBypassBPH = flags[3];
        stage->fCompanderBypassHP = flags[4];
    }
    // Runs the stage and checks that the output is Σ weight·band.
    void expectWeights(const Weights& weights)
    {
        // The copies are processed so the fixture's input stays unchanged for later cases; 2e-6
        // allows for the float sum against the double expectation.
        std::vector<float> L = left, R = right;
        stage->processBuffer(L.data(), R.data(), kFrames);
        for (std::int32_t i = 0; i < kFrames; ++i) {
            double expectedLeft = 0.0, expectedRight = 0.0;
            for (int b = 0; b < 5; ++b) {
                expectedLeft += weights[b] * bands.left[b][i];
                expectedRight += weights[b] * bands.right[b][i];
            }
            ASSERT_NEAR(L[i], expectedLeft, 2e-6) << "sample " << i;
            ASSERT_NEAR(R[i], expectedRight, 2e-6) << "sample " << i;
        }
    }

    std::unique_ptr<MultiBandCompander> stage;
    std::vector<float> left, right;
    Bands bands;
};
} // namespace

// A solo of 1…5 picks a band by truncation (4.7 is BPH) and silences the others; values outside
// that range (0.5, 6, −2) process no band at all, so the output is the plain input and no meter
// moves. A soloed band is metered even when switched off.
TEST_F(MultiBandCompanderTest, SwitchesAndSolo)
{
    constexpr Flags allOn = {0, 0, 0, 0, 0}, allOff = {1, 1, 1, 1, 1};
    struct Case {
        const char* name;
        float solo;
        Flags flags;
        Weights weights; // 2 companded (gain 1 doubles), 1 passed unprocessed, 0 silenced
        std::array<bool, 5> metered;
    };
    const Case cases[] = {
        {"every band companded", 0.0f, allOn, {2, 2, 2, 2, 2}, {true, true, true, true, true}},
        {"switched-off bands pass", 0.0f, {1, 0, 0.5f, 0, 1}, {1, 2, 1, 2, 1}, {false, true, false, true, false}},
        {"all off is the input", 0.0f, allOff, {1, 1, 1, 1, 1}, {false, false, false, false, false}},
        {"solo BP", 3.0f, allOn, {0, 0, 2, 0, 0}, {false, false, true, false, false}},
        {"solo BP, switched off", 3.0f, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {false, false, true, false, false}},
        {"solo HP, switched off", 5.0f, allOff, {0, 0, 0, 0, 1}, {false, false, false, false, true}},
        // Soloed LP and BPL are companded whatever their switch.
        {"solo LP, switched off", 1.0f, allOff, {2, 0, 0, 0, 0}, {true, false, false, false, false}},
        {"solo BPL, switched off", 2.0f, allOff, {0, 2, 0, 0, 0}, {false, true, false, false, false}},
        {"solo 4.7 reads as BPH", 4.7f, allOn, {0, 0, 0, 2, 0}, {false, false, false, true, false}},
        {"solo 0.5 processes nothing", 0.5f, allOn, {1, 1, 1, 1, 1}, {false, false, false, false, false}},
        {"solo 6 processes nothing", 6.0f, allOn, {1, 1, 1, 1, 1}, {false, false, false, false, false}},
        {"solo -2 processes nothing", -2.0f, allOff, {1, 1, 1, 1, 1}, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh stage per case, so meters start at 0 and the EXPECT_EQ on silent meters is
        // meaningful.
        SetUp();
        stage->fSoloMode = c.solo;
        setFlags(c.flags);
        expectWeights(c.weights);
        for (int b = 0; b < 5; ++b) {
            for (int ch = 0; ch < 2; ++ch) {
                // Without solo, only companded bands move their meters.
                if (c.metered[b])
                    EXPECT_GT(meters()[b][ch].currentPeak, 0.0) << "meter of band " << b + 1;
                else
                    EXPECT_EQ(meters()[b][ch].currentPeak, 0.0) << "meter of band " << b + 1;
            }
        }
    }
}

TEST_F(MultiBandCompanderTest, CrossoverGainsAndMutesWeighTheBands)
{
    // A companded band meets its gain twice: 2g from the compander, g in the mix.
    setFlags({0, 1, 1, 1, 1});
    stage->companderLP.setGain(0.5f);
    stage->bands.fGainLP = 0.5f;
    stage->bands.fGainBPH = 0.25f;
    // LP: compander gain 0.5 gives a factor of 2·0.5 = 1, then the mix gain 0.5 gives weight 0.5.
    // BPH is switched off, so only its mix gain of 0.25 applies.
    expectWeights({0.5f, 1, 1, 0.25f, 1});

    // A muted band is left out of the mix, companded or not.
    SetUp();
    // BPL is companded and HP switched off, yet both weigh 0 because they are muted.
    stage->bands.fBandMuteBPL = 1.0f;
    stage->bands.fBandMuteHP = 1.0f;
    setFlags({0, 0, 0, 0, 1});
    expectWeights({2, 0, 2, 2, 0});
}

TEST_F(MultiBandCompanderTest, ModesChooseTheStereoForm)
{
    enum Form { Linked, Independent, Linked2 };
    // A band mode other than 1, 2 or 3 leaves the form to the compander's own mode.
    struct Case {
        float mode;
        std::int32_t companderMode;
        Form form;
    };
    // A stage mode truncated to 1, 2 or 3 chooses Linked, Independent or Linked2 (1.9 is Linked,
    // 3.9 is Linked2). Any other value falls back to the compander's own mode, where 0 and 2 give
    // Independent, 1 gives Linked and 3 gives Linked2.
    for (const Case& c : {Case{0, 0, Independent}, Case{1, 0, Linked}, Case{2, 0, Independent}, Case{3, 0, Linked2},
                          Case{4, 0, Independent}, Case{-1, 0, Independent}, Case{1.9f, 0, Linked},
                          Case{3.9f, 0, Linked2}, Case{1e10f, 0, Independent}, Case{0, 1, Linked}, Case{0, 3, Linked2},
                          Case{4, 1, Linked}, Case{-1, 3, Linked2}, Case{2, 1, Independent}, Case{1, 3, Linked}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " over the compander's " << c.companderMode);
        SetUp();
        stage->fCompanderModeBP = c.mode;
        stage->fCompanderModeLP = c.mode;
        for (Compander2* compander : companders()) {
            compander->setMode(c.companderMode);
            compander->setMultiplier(0.7f);
            compander->setThreshold(0.9f);
        }
        std::vector<float> L = left, R = right;
        stage->processBuffer(L.data(), R.data(), kFrames);

        // Only LP and BP have their mode set. A separate compander with the same settings runs the
        // reference band in the expected form; its factors and right channel must match the
        // stage's exactly.
        for (int b : {0, 2}) {
            Compander2 expected;
            expected.setMultiplier(0.7f);
            expected.setThreshold(0.9f);
            expected.setGain(1.0f);
            std::vector<float> bandL = bands.left[b], bandR = bands.right[b];
            switch (c.form) {
            case Linked: expected.processBuffersLinked(bandL.data(), bandR.data(), kFrames); break;
            case Independent: expected.processBuffersIndependent(bandL.data(), bandR.data(), kFrames); break;
            case Linked2: expected.processBuffersLinked2(bandL.data(), bandR.data(), kFrames); break;
            }
            Compander2* actual = companders()[b];
            EXPECT_EQ(actual->getFactorL(), expected.getFactorL()) << "band " << b + 1;
            EXPECT_EQ(actual->getFactorR(), expected.getFactorR()) << "band " << b + 1;
            // After processing, the stage's band buffers hold the companded bands.
            const float* buffer = b == 0 ? stage->bands.getLPRight() : stage->bands.getBPRight();
            EXPECT_TRUE(std::equal(bandR.begin(), bandR.end(), buffer)) << "band " << b + 1;
        }
    }
}

TEST_F(MultiBandCompanderTest, ResetSwitchesEveryCompanderOn)
{
    setFlags({1, 1, 1, 1, 1});
    stage->fSoloMode = 2.0f;
    stage->fCompanderModeBPH = 3.0f;
    stage->companderBP.setThreshold(0.1f);
    stage->bands.fGainHP = 0.3f;
    std::vector<float> L = left, R = right;
    stage->processBuffer(L.data(), R.data(), kFrames);
    // reset switches every compander back on and restores band gains, meters and filter cutoffs,
    // but keeps the solo and mode settings.
    stage->reset();
    EXPECT_EQ(stage->fCompanderBypassLP, 0.0f);
    EXPECT_EQ(stage->fCompanderBypassHP, 0.0f);
    EXPECT_EQ(stage->fSoloMode, 2.0f);
    EXPECT_EQ(stage->fCompanderModeBPH, 3.0f);
    // The restored threshold works out to 0.05 + 0.9·1.9 = 1.76.
    EXPECT_FLOAT_EQ(stage->companderBP.vThreshold, 0.05f + 0.9f * 1.9f);
    EXPECT_EQ(stage->bands.fGainHP, 1.0f);
    EXPECT_EQ(stage->follower2[0].currentPeak, 0.0);
    EXPECT_EQ(stage->bands.lpf[0].fCutoff, 0.5f);
}

TEST_F(MultiBandCompanderTest, SampleRateReachesEverythingButTheLimiter)
{
    stage->follower3[1].setAttack(0.5f);
    stage->companderBPH.setRelease(3.0f);
    // The rate reaches the crossover filters, the meters, the companders' followers and the tube
    // with its stages. As in Follower, their times go back to defaults at the new rate (441 and
    // 22050 samples) instead of keeping 0.5 s or 3 s. The limiter keeps 48000.
    stage->setSamplerate(44100.0f);
    EXPECT_EQ(stage->fSamplerate, 44100.0f);
    EXPECT_EQ(stage->bands.hpf[1].fSamplerate, 44100.0f);
    EXPECT_EQ(stage->follower3[1].attackTime, 441.0f);
    EXPECT_EQ(stage->companderBPH.inputFollower[0].releaseTime, 22050.0f);
    EXPECT_EQ(stage->tube.fSamplerate, 44100.0f);
    EXPECT_EQ(stage->tube.t[0].fSamplerate, 44100.0f);
    EXPECT_EQ(stage->limiter.fSamplerate, 48000.0f);
}

TEST_F(MultiBandCompanderTest, LongCallsStopAt4096Frames)
{
    // Every part stays inside its 4096-frame band buffers; later samples are left alone.
    std::vector<float> L = audio_test::noise(6000, 0.3f, 151), R = audio_test::noise(6000, 0.3f, 152);
    const std::vector<float> originalL = L, originalR = R;
    // Both the normal path and the solo path must leave every sample past 4096 untouched.
    for (float solo : {0.0f, 2.0f}) {
        stage->fSoloMode = solo;
        stage->processBuffer(L.data(), R.data(), 6000);
        EXPECT_TRUE(std::equal(L.begin() + 4096, L.end(), originalL.begin() + 4096));
        EXPECT_TRUE(std::equal(R.begin() + 4096, R.end(), originalR.begin() + 4096));
    }
    // These two calls get oversized counts directly and have no expectation; the test only needs
    // them to return.
    stage->processBand3(100000);
    stage->bands.silentBuffers(1, 100000);
}

TEST_F(MultiBandCompanderTest, ProcessingAndSettingsAllocateNothing)
{
    ORV_REQUIRE_RT_PROBES();
    // The counters cover the whole loop: each slice changes a cutoff, a compander's attack and
    // threshold, and the solo mode, then processes a buffer, and none of it may allocate or take a
    // lock.
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    std::vector<float>& L = left;
    std::vector<float>& R = right;
    for (int slice = 0; slice < 8; ++slice) {
        stage->bands.setCutoff2(0.3f + 0.05f * static_cast<float>(slice));
        stage->companderBPL.setAttack(0.02f);
        stage->companderBPL.setThreshold(0.4f);
        stage->fSoloMode = static_cast<float>(slice % 6);
        stage->processBuffer(L.data(), R.data(), kFrames);
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}
