// What hosts, automation and saved sessions may feed the kernel: non-finite and huge samples,
// parameter values outside their ranges or not numbers at all, split points in any order, and a
// reset at any moment. Each case shows a fault the kernel once had.

#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <limits>
#include <thread>

using namespace kernel_test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kHuge = 3.4e38f;

std::unique_ptr<Orv_Zelk_Pro_Extension_DSPKernel> workingKernel()
{
    auto kernel = makeKernel();
    setWorkingParameters(*kernel);
    return kernel;
}

bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

// Renders `in` in host blocks of 512 frames (so the kernel sees one slice per block).
Stereo renderBlocks(Orv_Zelk_Pro_Extension_DSPKernel& kernel, const Stereo& in)
{
    Stereo out = in;
    for (std::size_t at = 0; at < in.frames(); at += 512) {
        Stereo block, result;
        block.left.assign(in.left.begin() + long(at), in.left.begin() + long(at + 512));
        block.right.assign(in.right.begin() + long(at), in.right.begin() + long(at + 512));
        result = Stereo::filled(512, 0.0f);
        renderKernel(kernel, block, result, nullptr, double(at));
        std::copy(result.left.begin(), result.left.end(), out.left.begin() + long(at));
        std::copy(result.right.begin(), result.right.end(), out.right.begin() + long(at));
    }
    return out;
}

// What a crossover filter at `cutoff` reports as its frequency.
float shownFrequency(float cutoff)
{
    SVFilter4Pole1 filter;
    filter.setCutoff(cutoff);
    return filter.getFrequency();
}

} // namespace

// One NaN or infinite sample, in any mode, used to leave that channel NaN until a reset. Now the
// bad sample counts as silence: the output is what the same signal with a 0 there gives, on both
// channels, bit for bit.
TEST(KernelBadAudio, ANonFiniteInputSampleActsAsSilenceAndLeavesNoTrace)
{
    for (float bad : {kNaN, kInf, -kInf}) {
        for (float mode : {0.0f, 1.0f, 2.0f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << "sample " << bad << ", mode " << mode);
            auto hit = workingKernel();
            auto clean = workingKernel();
            for (auto* kernel : {hit.get(), clean.get()}) {
                orv::test::PrintCapture quiet;
                for (int b = 1; b <= kBandCount; ++b)
                    kernel->setParameter(bandParameterAddress(b, 7), mode);
            }
            Stereo input(8 * 512);
            Stereo withZero = input;
            input.left[700] = bad;
            withZero.left[700] = 0.0f;
            const Stereo out = renderBlocks(*hit, input);
            const Stereo expected = renderBlocks(*clean, withZero);
            EXPECT_EQ(out.left, expected.left);
            EXPECT_EQ(out.right, expected.right);
        }
    }
}

// A burst of ±3.4e38 is finite but overflows the filters into NaN. The slice it lands in is lost on
// that channel; from the next slice on the channel plays again, without a reset.
TEST(KernelBadAudio, AnOverflowingBurstIsGoneByTheNextSlice)
{
    auto kernel = workingKernel();
    Stereo input(12 * 512);
    for (std::size_t i = 1024; i < 1024 + 64; ++i)
        input.left[i] = (i % 2) ? kHuge : -kHuge;
    const Stereo out = renderBlocks(*kernel, input);
    EXPECT_TRUE(allFinite(out.left));
    EXPECT_TRUE(allFinite(out.right));
    // The channel sounds again: the last blocks carry about the energy of the first ones.
    const double before = energy(out.left, 0, 1024);
    const double after = energy(out.left, 10 * 512, 12 * 512);
    EXPECT_GT(after, 0.1 * before);
    EXPECT_TRUE(std::isfinite(kernel->getDynamicsValue1(1)));
}

// With the bands switched off (the bypass parameter) the analyser takes the input as it came,
// but for the samples that are no audio (non-finite, or of magnitude 2^20 or more), which are
// removed before. One sample of 1e20 used to leave the spectrum the editor draws at 0 for good.
// Once the sample has left the analyser's frame, the spectrum of a tone is what the same input
// without it gives.
TEST(KernelBadAudio, AHugeSampleLeavesNoTraceInTheSpectrumOnceItsFrameHasPassed)
{
    const std::size_t hop = 2048;
    const std::size_t toneStart = 6 * hop; // the sample, in hop 3, has left the 4096-sample frame by then
    Stereo input = Stereo::filled(10 * hop, 0.0f);
    for (std::size_t i = toneStart; i < input.frames(); ++i)
        input.left[i] = input.right[i] = float(0.5 * std::cos(2 * M_PI * 64.0 / 4096.0 * double(i - toneStart)));
    Stereo withZero = input;
    input.left[3 * hop + 100] = 1e20f;
    auto hit = workingKernel();
    auto clean = workingKernel();
    for (auto* kernel : {hit.get(), clean.get()}) {
        orv::test::PrintCapture quiet;
        kernel->setParameter(kBypass, 1.0f);
    }
    renderBlocks(*hit, input);
    renderBlocks(*clean, withZero);
    const int n = 512;
    const float* cleanSpectrum = clean->getMagnitudesScaled(n, 0.5f);
    const std::vector<float> expected(cleanSpectrum, cleanSpectrum + n);
    const float* hitSpectrum = hit->getMagnitudesScaled(n, 0.5f);
    const std::vector<float> drawn(hitSpectrum, hitSpectrum + n);
    EXPECT_EQ(drawn, expected);
    EXPECT_GE(*std::max_element(drawn.begin(), drawn.end()), 1.0f) << "the tone's bin, normalised to 1";
}

// Parameter values arrive from the tree and from render events: each is held to its range, and a
// value that is no number changes nothing; nor does a split point outside 0 … 1, which has no
// nearer value the crossover would take for it. Before, a NaN threshold or an infinite gain went
// straight into the companders and finite input came out NaN.
TEST(KernelParameterValues, AreHeldToTheirRangesAndNonNumbersAreIgnored)
{
    struct Case {
        std::uint64_t address;
        float value;
        float expected; // the value held, given that the previous value was `before`
    };
    const float before = 0.5f;
    const Case cases[] = {
        {kCompander3Threshold, kNaN, before},  {kCompander3Threshold, kHuge, 1.0f},
        {kCompander3Threshold, -kHuge, 0.0f},  {kCompander2Gain, kInf, before},
        {kCompander2Gain, -kInf, before},      {kCompander2Gain, 7.0f, 1.0f},
        {kCompander1Mode, 9.0f, 4.0f},         {kCompander1Mode, -1.0f, 0.0f},
        {kCompander5Attack, -0.25f, 0.0f},     {kFrequency3, 2.0f, before},
        {kContrast, kNaN, before},
    };
    for (bool asEvent : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.address << " = " << c.value << (asEvent ? " (event)" : ""));
            auto kernel = workingKernel();
            orv::test::PrintCapture quiet;
            kernel->setParameter(c.address, before);
            if (asEvent) {
                std::vector<platform::AURenderEvent> events{parameterEvent(0, c.address, c.value)};
                Stereo in(512), out = Stereo::filled(512, 0.0f);
                renderKernel(*kernel, in, out, link(events));
            } else {
                kernel->setParameter(c.address, c.value);
            }
            EXPECT_EQ(kernel->getParameter(c.address), c.expected);
        }
    }
}

TEST(KernelParameterValues, HostileValuesNeverTurnFiniteInputIntoNonFiniteOutput)
{
    auto kernel = workingKernel();
    const float hostile[] = {kNaN, kInf, -kInf, kHuge, -kHuge, 1e-45f, -3.0f, 12.0f};
    std::vector<platform::AURenderEvent> events;
    std::int64_t time = 0;
    for (const auto& address : {kCompander1Threshold, kCompander2Gain, kCompander3Ratio, kCompander4Attack,
                             kCompander5Release, kCompander1Mix, kFrequency2, kCompander3Mode})
        for (float value : hostile)
            events.push_back(parameterEvent(time++ * 7, address, value));
    Stereo in(4 * 512), out = Stereo::filled(4 * 512, 0.0f);
    renderKernel(*kernel, in, out, link(events));
    EXPECT_TRUE(allFinite(out.left));
    EXPECT_TRUE(allFinite(out.right));
}

// The split points are a function of their four values: set from 0.32/0.48/0.65/0.82 to
// 0.8/0.85/0.9/0.95 from the top down, they end there whether the values came while rendering
// (applied at the next slice), as render events, or while stopped. While rendering they used to be
// applied in address order against the old neighbours and ended at 0.48/0.65/0.82/0.95.
TEST(KernelSplitPoints, EndWhereTheirValuesSayWhateverTheOrderAndTiming)
{
    const float from[] = {0.32f, 0.48f, 0.65f, 0.82f};
    const std::uint64_t order[] = {kFrequency4, kFrequency3, kFrequency2, kFrequency1};
    const float to[] = {0.95f, 0.9f, 0.85f, 0.8f};
    enum class Way { whileStopped, whileRendering, asEvents };
    for (Way way : {Way::whileStopped, Way::whileRendering, Way::asEvents}) {
        SCOPED_TRACE(int(way));
        auto adapter = makeAdapter();
        orv::test::PrintCapture quiet;
        for (int i = 0; i < 4; ++i)
            adapter->setParameterEx(std::int32_t(kFrequency1 + i), from[i]);
        adapter->allocateRenderResources();
        Orv_Zelk_Pro_Extension_DSPKernel& kernel = kernelOf(*adapter);
        if (way == Way::whileStopped)
            adapter->deallocateRenderResources();
        std::vector<platform::AURenderEvent> events;
        for (int i = 0; i < 4; ++i) {
            if (way == Way::asEvents)
                events.push_back(parameterEvent(0, order[i], to[i]));
            else
                adapter->setParameterEx(std::int32_t(order[i]), to[i]);
        }
        const float expected[] = {0.8f, 0.85f, 0.9f, 0.95f};
        if (way != Way::asEvents) {
            // Shown at once, even before the render thread has moved the filters.
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(adapter->getFrequency(n), shownFrequency(expected[n - 1])) << n;
        }
        if (way != Way::whileStopped) {
            Stereo in(256), out = Stereo::filled(256, 0.0f);
            renderKernel(kernel, in, out, link(events));
        }
        const BandSplitFilter5& bands = kernel.multiband().bands;
        const float stored[] = {bands.fCutoff1, bands.fCutoff2, bands.fCutoff3, bands.fCutoff4};
        const SVFilter4Pole1* filters[] = {&bands.lpf[0], &bands.bpf1[1], &bands.bpf2[0], &bands.hpf[1]};
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(stored[n], expected[n]) << n;
            EXPECT_EQ(filters[n]->fCutoff, expected[n]) << n;
            EXPECT_EQ(adapter->getFrequency(n + 1), filters[n]->getFrequency()) << n;
        }
    }
}

// After an out-of-range split point, a reset used to leave that point's filters at the reset
// cutoff while the recorded cutoff and the displayed frequency kept the old value.
TEST(KernelSplitPoints, FiltersRecordedCutoffsAndDisplayAgreeAfterResetAndReallocation)
{
    auto adapter = makeAdapter();
    Orv_Zelk_Pro_Extension_DSPKernel& kernel = kernelOf(*adapter);
    orv::test::PrintCapture quiet;
    const float split[] = {0.3f, 0.4f, 0.6f, 0.7f};
    for (int i = 0; i < 4; ++i)
        adapter->setParameterEx(std::int32_t(kFrequency1 + i), split[i]);
    adapter->setParameterEx(kFrequency2, 7.0f); // outside 0 … 1: ignored
    adapter->setParameterEx(kFrequency3, kNaN); // ignored
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        if (step == 0)
            adapter->reset();
        else if (step == 1)
            adapter->allocateRenderResources();
        else
            adapter->setSamplerate(96000.0f);
        const BandSplitFilter5& bands = kernel.multiband().bands;
        const float stored[] = {bands.fCutoff1, bands.fCutoff2, bands.fCutoff3, bands.fCutoff4};
        const SVFilter4Pole1* pairs[] = {bands.lpf, bands.bpf1, bands.bpf2, bands.hpf};
        EXPECT_EQ(stored[1], 0.4f);
        EXPECT_EQ(stored[2], 0.6f);
        for (int n = 0; n < 4; ++n) {
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(pairs[n][c].fCutoff, stored[n]) << n;
            EXPECT_EQ(adapter->getFrequency(n + 1), pairs[n][0].getFrequency()) << n;
        }
    }
}

// A host may call reset() while a render call runs. It used to reset the objects under the render
// thread's feet; now the render thread carries it out before its next slice, and the call that was
// running finishes on the state it started with.
TEST(KernelReset, DuringARenderCallIsCarriedOutByTheRenderThreadNextTime)
{
    auto adapter = makeAdapter();
    auto reference = makeAdapter();
    orv::test::PrintCapture quiet;
    for (auto* a : {adapter.get(), reference.get()}) {
        setWorkingParameters(kernelOf(*a));
        a->allocateRenderResources();
    }
    Stereo signal(512);
    auto renderOnce = [&](Orv_Zelk_Pro_ExtensionDSPKernelAdapter& a, bool resetInsidePull) {
        Stereo out = Stereo::filled(512, 0.0f);
        auto outList = out.list();
        platform::AURenderPullInputBlock pull = [&](platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*,
                                                    platform::AUAudioFrameCount n, platform::NSInteger,
                                                    platform::AudioBufferList* in) -> platform::AUAudioUnitStatus {
            if (resetInsidePull)
                a.reset(); // the render call is running right now
            std::memcpy(in->mBuffers[0].mData, signal.left.data(), n * sizeof(float));
            std::memcpy(in->mBuffers[1].mData, signal.right.data(), n * sizeof(float));
            return 0;
        };
        platform::AudioTimeStamp stamp;
        platform::AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(a.render(&flags, &stamp, 512, 0, outList.list(), nullptr, pull), 0);
        return out;
    };
    for (int i = 0; i < 3; ++i) {
        renderOnce(*adapter, false);
        renderOnce(*reference, false);
    }
    // The call during which reset() came renders on: same output as the reference's.
    const Stereo during = renderOnce(*adapter, true);
    const Stereo same = renderOnce(*reference, false);
    EXPECT_EQ(during.left, same.left);
    // The next call starts from the reset: as the reference does after a reset between calls.
    reference->reset();
    const Stereo after = renderOnce(*adapter, false);
    const Stereo expected = renderOnce(*reference, false);
    EXPECT_EQ(after.left, expected.left);
    EXPECT_EQ(after.right, expected.right);
}

// A host thread resets while the render thread renders: each reset happens either at once, between
// two render calls, or on the render thread before its next slice, never under a running call.
TEST(KernelResetConcurrency, ResetsWhileRenderingLeaveTheOutputWell)
{
    auto adapter = makeAdapter();
    orv::test::PrintCapture quiet;
    setWorkingParameters(kernelOf(*adapter));
    adapter->allocateRenderResources();
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread render([&] {
        Stereo signal(256);
        Stereo out = Stereo::filled(256, 0.0f);
        auto outList = out.list();
        orv::test::PullFromSource feed(signal);
        const platform::AURenderPullInputBlock pull = feed.block();
        platform::AudioTimeStamp stamp;
        platform::AudioUnitRenderActionFlags flags = 0;
        while (!stop.load()) {
            adapter->render(&flags, &stamp, 256, 0, outList.list(), nullptr, pull);
            for (float x : out.left)
                if (!std::isfinite(x))
                    finite = false;
        }
    });
    for (int i = 0; i < 2000; ++i)
        adapter->reset();
    stop = true;
    render.join();
    EXPECT_TRUE(finite.load());
}
