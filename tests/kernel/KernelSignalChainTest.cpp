// The kernel's slice: events at their sample times, bypass, audition, analyser feed, meters and
// crossover queries, and settings that survive re-initialisation.

#include "tests/kernel/KernelTestSupport.h"

#include "src/audio/Modulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kernel_test;

namespace {

float noteFrequency(float splitPoint) { return Modulator::tables().freqTable[int(splitPoint * 127.0f)]; }

double rms(const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    // An empty vector would give 0 / 0, a NaN; every caller here passes 2048 frames.
    return std::sqrt(sum / double(x.size()));
}

// A fresh kernel with setWorkingParameters applied, so two kernels built this way render
// identically and their outputs can be compared bit for bit.
std::unique_ptr<Orv_Zelk_Pro_Extension_DSPKernel> workingKernel()
{
    auto kernel = makeKernel();
    setWorkingParameters(*kernel);
    return kernel;
}

} // namespace

TEST(KernelSignalChain, ParameterStepLandsOnItsSample)
{
    Stereo input(512, 7);
    Stereo output = Stereo::filled(512, 0.0f);
    auto kernel = workingKernel();
    // The event's time is absolute: the call starts at sample 48000, so 48000 + 100 puts the
    // bypass step on frame 100 of this 512-frame block.
    std::vector<platform::AURenderEvent> events{parameterEvent(48000 + 100, kBypass, 1.0f)};
    renderKernel(*kernel, input, output, link(events), 48000);

    // Up to the event: exactly what a call of 100 frames renders.
    Stereo head(100, 7);
    auto reference = workingKernel();
    // Renders in place from the same start time and state, giving the 100 processed frames that
    // must precede the event.
    renderKernel(*reference, head, head, nullptr, 48000);
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(output.left[i], head.left[i]) << i;
        ASSERT_EQ(output.right[i], head.right[i]) << i;
    }
    // Makes sure the processed head really differs from the input, so the match before the event
    // cannot be a plain copy.
    EXPECT_NE(output.left[99], input.left[99]);
    // From the event's sample on: the input, untouched.
    for (std::size_t i = 100; i < 512; ++i) {
        ASSERT_EQ(output.left[i], input.left[i]) << i;
        ASSERT_EQ(output.right[i], input.right[i]) << i;
    }
    kernel->flushParameterLog();
}

TEST(KernelSignalChain, BypassesAreBitExactAndOnlyTheParameterFeedsTheAnalyser)
{
    const std::size_t frames = 3 * 4096; // several analyser frames
    {
        auto kernel = workingKernel();
        kernel->setBypassed(true); // the host's bypass: a plain copy, no analyser feed
        Stereo input(frames, 3);
        Stereo output = Stereo::filled(frames, 0.0f);
        renderKernel(*kernel, input, output);
        EXPECT_EQ(output.left, input.left);
        EXPECT_EQ(output.right, input.right);
        const float* magnitudes = kernel->getMagnitudes();
        // A 4096-sample frame has 2049 magnitude bins; all stay 0 because the host's bypass never
        // reaches the analyser, even after three frames of input.
        EXPECT_TRUE(std::all_of(magnitudes, magnitudes + 2049, [](float m) { return m == 0.0f; }));
    }
    {
        auto kernel = workingKernel();
        {
            orv::test::PrintCapture quiet;
            // The bypass parameter also passes the input through bit-exact, yet the analyser still
            // receives it, so some bin must end above 0.
            kernel->setParameter(kBypass, 1.0f);
        }
        Stereo input(frames, 3);
        Stereo output = Stereo::filled(frames, 0.0f);
        renderKernel(*kernel, input, output);
        EXPECT_EQ(output.left, input.left);
        EXPECT_EQ(output.right, input.right);
        const float* magnitudes = kernel->getMagnitudes();
        EXPECT_TRUE(std::any_of(magnitudes, magnitudes + 2049, [](float m) { return m > 0.0f; }));
    }
}

TEST(KernelSignalChain, AuditionOutputsProcessedMinusDry)
{
    Stereo input(2048, 11);
    Stereo processed = Stereo::filled(2048, 0.0f);
    Stereo audition = Stereo::filled(2048, 0.0f);
    auto plain = workingKernel();
    renderKernel(*plain, input, processed);
    auto listening = workingKernel();
    {
        orv::test::PrintCapture quiet;
        listening->setParameter(kAudition, 1.0f);
    }
    renderKernel(*listening, input, audition);
    for (std::size_t i = 0; i < input.frames(); ++i) {
        // Exact equality holds because the audition output is the same float subtraction of dry
        // from processed that the test performs.
        ASSERT_EQ(audition.left[i], processed.left[i] - input.left[i]) << i;
        ASSERT_EQ(audition.right[i], processed.right[i] - input.right[i]) << i;
    }

    // With every compander off and every gain 1 the bands add up to the input: nearly silence.
    auto neutral = workingKernel();
    {
        orv::test::PrintCapture quiet;
        for (int b = 1; b <= kBandCount; ++b) {
            // The active switches sit at consecutive addresses, band b at kCompander1Active + (b −
            // 1).
            neutral->setParameter(kCompander1Active + std::uint64_t(b - 1), 0.0f);
            neutral->setParameter(bandParameterAddress(b, 5), 1.0f);
        }
        neutral->setParameter(kAudition, 1.0f);
    }
    Stereo silent(2048, 11);
    // Renders in place from input built with the same arguments as `input`, whose RMS serves as
    // the dry reference for the 1e-5 bound.
    renderKernel(*neutral, silent, silent);
    EXPECT_LT(rms(silent.left), 1e-5 * rms(input.left));
    EXPECT_LT(rms(silent.right), 1e-5 * rms(input.right));
}

TEST(KernelSignalChain, MetersShowTheBandCompandersAndFollowers)
{
    auto kernel = workingKernel();
    // Indices 0 and 6 lie outside the five bands, so only 1 … 5 start at factor 1; every band's
    // peak starts at 0.
    for (int b = 0; b <= 6; ++b) {
        // After reset: factors 1, peaks 0.
        const float expected = (b >= 1 && b <= 5) ? 1.0f : 0.0f;
        EXPECT_EQ(kernel->getDynamicsValue1(b), expected);
        EXPECT_EQ(kernel->getOutputValue2(b), 0.0f);
    }
    Stereo input(4096, 5);
    renderKernel(*kernel, input, input);
    const MultiBandCompander& zelk = kernel->multiband();
    const Compander2* companders[] = {&zelk.companderLP, &zelk.companderBPL, &zelk.companderBP, &zelk.companderBPH,
                                      &zelk.companderHP};
    const Follower* followers[] = {zelk.follower1, zelk.follower2, zelk.follower3, zelk.follower4, zelk.follower5};
    for (int b = 1; b <= 5; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(kernel->getDynamicsValue1(b), companders[b - 1]->factor[0]);
        EXPECT_EQ(kernel->getDynamicsValue2(b), companders[b - 1]->factor[1]);
        // The output meter is the follower's peak held to 0 … 1 and doubled, so it spans 0 … 2: a
        // peak of 0.3 reads 0.6, a peak of 1.7 reads 2.
        const float left = float(std::clamp(followers[b - 1][0].currentPeak, 0.0, 1.0));
        const float right = float(std::clamp(followers[b - 1][1].currentPeak, 0.0, 1.0));
        EXPECT_EQ(kernel->getOutputValue1(b), 2.0f * left);
        EXPECT_EQ(kernel->getOutputValue2(b), 2.0f * right);
        EXPECT_GT(kernel->getOutputValue1(b) + kernel->getOutputValue2(b), 0.0f);
    }
    // Any index outside 1 … 5, negative included, reads 0 on all four meters.
    for (int b : {0, 6, -1}) {
        EXPECT_EQ(kernel->getDynamicsValue1(b), 0.0f);
        EXPECT_EQ(kernel->getDynamicsValue2(b), 0.0f);
        EXPECT_EQ(kernel->getOutputValue1(b), 0.0f);
        EXPECT_EQ(kernel->getOutputValue2(b), 0.0f);
    }
    EXPECT_EQ(kernel->getPeakInput(), 0.0f);
    EXPECT_EQ(kernel->getPeakOutput(), 0.0f);
}

TEST(KernelSignalChain, CrossoverFrequenciesFollowTheSplitPoints)
{
    auto kernel = workingKernel();
    const float split[] = {0.2f, 0.35f, 0.55f, 0.8f};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(kernel->getFrequency(n), noteFrequency(split[n - 1])) << n;
    EXPECT_NEAR(kernel->getFrequency(3), 440.0f, 1e-3f); // 0.55 → note 69
    // Band 5's upper edge is half the sample rate: 48000 / 2 = 24000, and 22050 after the switch
    // to 44100.
    EXPECT_EQ(kernel->getFrequency(5), 24000.0f);
    EXPECT_EQ(kernel->getFrequency(0), 0.0f);
    EXPECT_EQ(kernel->getFrequency(6), 0.0f);
    kernel->setSamplerate(44100.0f);
    EXPECT_EQ(kernel->getFrequency(5), 22050.0f);
    EXPECT_EQ(kernel->getSamplerate(), 44100.0f);
}

// init, reset and a new sample rate put the objects back to their defaults; every value received
// before is applied again, split points included whatever order they would need.
TEST(KernelSignalChain, ReceivedSettingsSurviveReinitialisation)
{
    auto kernel = makeKernel();
    {
        orv::test::PrintCapture quiet;
        // Set one by one upwards: each point is held by a neighbour that has not moved yet; the
        // re-initialisation settles the four received values together, so all four land.
        kernel->setParameter(kFrequency1, 0.6f);
        kernel->setParameter(kFrequency2, 0.7f);
        kernel->setParameter(kFrequency3, 0.75f);
        kernel->setParameter(kFrequency4, 0.9f);
        kernel->setParameter(kCompander3Active, 0.5f);
        kernel->setParameter(kCompander2Attack, 0.2f);
        kernel->setParameter(kCompander4Gain, 0.7f);
    }
    EXPECT_EQ(kernel->multiband().bands.fCutoff1, 0.35f); // held by point 2 as it stood
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // The three re-initialisations run one after another on the same kernel, so the received
        // values must survive each of them in turn.
        if (step == 0)
            kernel->reset();
        else if (step == 1)
            kernel->setSamplerate(96000.0f);
        else
            kernel->init(2, 44100.0);
        const MultiBandCompander& zelk = kernel->multiband();
        const float split[] = {0.6f, 0.7f, 0.75f, 0.9f};
        const float stored[] = {zelk.bands.fCutoff1, zelk.bands.fCutoff2, zelk.bands.fCutoff3, zelk.bands.fCutoff4};
        // Checks the second channel's filter of each pair; the robustness tests check both
        // channels or the first.
        const SVFilter4Pole1* filters[] = {&zelk.bands.lpf[1], &zelk.bands.bpf1[1], &zelk.bands.bpf2[1], &zelk.bands.hpf[1]};
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(stored[n], split[n]);
            EXPECT_EQ(filters[n]->fCutoff, split[n]);
            EXPECT_EQ(kernel->getFrequency(n + 1), noteFrequency(split[n]));
        }
        // Band 3's received 0.5 on its active switch shows up as 1.0 in the BP bypass field.
        EXPECT_EQ(zelk.fCompanderBypassBP, 1.0f);
        EXPECT_EQ(zelk.fCompanderBypassLP, 0.0f); // never received: the default
        EXPECT_EQ(zelk.companderBPL.inputFollower[0].fAttack, 0.2f);
        EXPECT_EQ(zelk.bands.fGainBPH, 0.7f);
        EXPECT_EQ(kernel->getParameter(kCompander4Gain), 0.7f);
    }
}

TEST(KernelSignalChain, ScaledSpectrumFoldsBinsOntoDisplayPositions)
{
    auto kernel = workingKernel();
    // A 1 kHz tone: at scaling 0 its bins fall on position (int)(1000 / 12000 × (n − 1)).
    Stereo tone = Stereo::filled(4 * 4096, 0.0f);
    for (std::size_t i = 0; i < tone.frames(); ++i)
        tone.left[i] = tone.right[i] = 0.5f * std::sin(6.2831853f * 1000.0f * float(i) / 48000.0f);
    {
        orv::test::PrintCapture quiet;
        kernel->setParameter(kBypass, 1.0f);
    }
    renderKernel(*kernel, tone, tone);
    const int n = 121;
    const float* linear = kernel->getMagnitudesScaled(n, 0.0f);
    // With n = 121 the positions span 0 … 120, and 1000 / 12000 × 120 = 10, so the linear peak
    // sits at position 10.
    EXPECT_EQ(std::max_element(linear, linear + n) - linear, 10);
    const float* logarithmic = kernel->getMagnitudesScaled(n, 1.0f);
    const int logPeak = int(std::max_element(logarithmic, logarithmic + n) - logarithmic);
    // At scaling 1 the same relative frequency goes through the inverse of the logarithmic
    // frequency scale before it is spread over the 120 steps.
    EXPECT_EQ(logPeak, int(Modulator::getValueFrequencyScaledInv(1000.0f / 12000.0f) * float(n - 1)));

    // Counts are held to 1 … 4096.
    const float* one = kernel->getMagnitudesScaled(0, 0.5f);
    EXPECT_GT(one[0], 0.0f); // every bin lands on the single position
    // 10000 is held down to 4096, so the first 4096 values are filled and must all be finite and
    // non-negative.
    const float* all = kernel->getMagnitudesScaled(10000, 0.5f);
    EXPECT_TRUE(std::all_of(all, all + 4096, [](float v) { return std::isfinite(v) && v >= 0.0f; }));
    // The frequency scale is the shared table inside Modulator's tables, compared by address.
    EXPECT_EQ(kernel->getFrequencyScale(), Modulator::tables().waveRampLogDown.data());
}
