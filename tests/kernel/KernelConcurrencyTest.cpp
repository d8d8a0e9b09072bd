// One thread renders with parameter events while another sets parameters and solos bands and a
// third reads meters, spectrum and crossover frequencies, as host, automation and editor do.
// Run under ThreadSanitizer this shows the hand-over is free of data races.

#include "tests/kernel/KernelTestSupport.h"

#include "src/audio/Modulator.h"
#include "src/kernel/PendingParameters.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace kernel_test;
using namespace platform;

namespace {
bool isNoteFrequency(float f)
{
    const auto& table = Modulator::tables().freqTable;
    return std::find(table.begin(), table.end(), f) != table.end();
}
} // namespace

TEST(KernelConcurrency, RenderSetAndReadOnThreeThreads)
{
    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(512);
    adapter->allocateRenderResources();
    setWorkingParameters(kernelOf(*adapter));
    orv::test::PrintCapture capture;

    constexpr int kCalls = 300;
    constexpr int kEventsPerCall = 3;
    constexpr int kSets = 1500;
    std::atomic<bool> rendering{true};
    std::atomic<bool> settingDone{false};
    int calls = 0;

    std::thread renderThread([&] {
        Stereo source(512, 9);
        orv::test::PullFromSource pull(source);
        const auto pullBlock = pull.block();
        Stereo out = Stereo::filled(512, 0.0f);
        auto outList = out.list();
        // At least kCalls calls, and on until the setting thread is through.
        for (int call = 0; call < kCalls || !settingDone; ++call) {
            calls = call + 1;
            const std::int64_t t = std::int64_t(call) * 512;
            std::array<AURenderEvent, kEventsPerCall> events{
                parameterEvent(t + 100, kFrequency3, 0.5f + 0.1f * float(call % 3)),
                parameterEvent(t + 100, kCompander2Threshold, 0.3f),
                parameterEvent(t + 300, kCompander4Mix, float(call % 10) / 10.0f),
            };
            events[0].head.next = &events[1];
            events[1].head.next = &events[2];
            AudioTimeStamp timestamp;
            timestamp.mSampleTime = double(t);
            if (adapter->render(nullptr, &timestamp, 512, 0, outList.list(), &events[0], pullBlock) != noErr) {
                ADD_FAILURE() << "render failed at call " << call;
                break;
            }
        }
        rendering = false;
    });

    std::thread parameterThread([&] {
        for (int i = 0; i < kSets; ++i) {
            const std::uint64_t address = parameterAddressAt(i % kParameterCount);
            const float value = address == kBypass || address == kAudition ? 0.0f : float(i % 7) / 7.0f;
            adapter->setParameterEx(std::int32_t(address), value);
            if (i % 50 == 0)
                adapter->setSoloMode(i / 50 % 6, i % 100 == 0);
        }
        settingDone = true;
    });

    // Failures are only counted here: the threads must be joined whatever happens.
    int reads = 0, wrongMeters = 0, wrongFrequencies = 0, wrongSpectra = 0;
    while (rendering) {
        for (int band = 1; band <= 5; ++band) {
            wrongMeters += !std::isfinite(adapter->getDynamicsValue1(band)) + !std::isfinite(adapter->getDynamicsValue2(band));
            for (float o : {adapter->getOutputValue1(band), adapter->getOutputValue2(band)})
                wrongMeters += !(o >= 0.0f && o <= 2.0f);
        }
        for (int n = 1; n <= 4; ++n)
            wrongFrequencies += !isNoteFrequency(adapter->getFrequency(n));
        wrongSpectra += !std::isfinite(adapter->getMagnitutes()[100]);
        wrongSpectra += !std::isfinite(adapter->getMagnitutesScaled(256, 0.5f)[10]);
        wrongMeters += adapter->getPeakInput() != 0.0f;
        (void)adapter->getParameterEx(kCompander4Mix);
        ++reads;
        std::this_thread::yield();
    }
    renderThread.join();
    parameterThread.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(wrongMeters, 0);
    EXPECT_EQ(wrongFrequencies, 0);
    EXPECT_EQ(wrongSpectra, 0);

    // Every call printed its line once: directly, or through the render thread's ring.
    kernelOf(*adapter).flushParameterLog();
    std::size_t received = 0;
    for (const std::string& line : capture.lines())
        received += line.rfind("unit received parameter : address:", 0) == 0;
    EXPECT_EQ(received + kernelOf(*adapter).droppedParameterLogLines(), std::size_t(kSets + calls * kEventsPerCall));
}

// More render-thread lines than the ring holds: the render goes on, the surplus is counted, and
// every line kept is printed exactly once by the printing side.
TEST(KernelConcurrency, FullLogRingDropsAndCounts)
{
    auto kernel = makeKernel();
    const int count = int(ParameterLogRing::kCapacity) * 3;
    std::vector<AURenderEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(parameterEvent(i % 64, kCompander1Mix, float(i) / float(count)));
    orv::test::PrintCapture capture;
    Stereo audio = Stereo::filled(64, 0.0f);
    renderKernel(*kernel, audio, audio, link(events));
    kernel->flushParameterLog();
    std::size_t printed = 0;
    for (const std::string& line : capture.lines())
        printed += line.rfind("unit received parameter : address:1006, value:", 0) == 0;
    EXPECT_GE(printed, ParameterLogRing::kCapacity);
    EXPECT_GT(kernel->droppedParameterLogLines(), 0u);
    EXPECT_EQ(printed + kernel->droppedParameterLogLines(), std::size_t(count));
    EXPECT_EQ(kernel->getParameter(kCompander1Mix), float(count - 1) / float(count));
}

// While one thread renders, another moves the split points up to far-away values and back, one at
// a time, and reads getFrequency right after each change: it must show the change at once, before
// and after the render thread settles it. Rising values are set from the top and falling ones
// from the bottom, so each point lands whether the render thread takes the changes one by one or
// several together.
TEST(KernelConcurrency, SplitPointsShowAtOnceWhileAnotherThreadRenders)
{
    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(512);
    orv::test::PrintCapture quiet;
    const std::array<float, 4> low = {0.32f, 0.48f, 0.65f, 0.82f}, high = {0.9f, 0.92f, 0.95f, 0.97f};
    for (int i = 0; i < 4; ++i)
        adapter->setParameterEx(std::int32_t(kFrequency1 + i), low[std::size_t(i)]);
    adapter->allocateRenderResources();
    auto frequencyOf = [](float cutoff) { return SVFilter4Pole1::frequencyOfCutoff(cutoff); };

    std::atomic<bool> setting{true};
    std::thread renderThread([&] {
        Stereo source(512, 3);
        orv::test::PullFromSource pull(source);
        const auto pullBlock = pull.block();
        Stereo out = Stereo::filled(512, 0.0f);
        auto outList = out.list();
        for (std::int64_t call = 0; setting; ++call) {
            AudioTimeStamp timestamp;
            timestamp.mSampleTime = double(call * 512);
            if (adapter->render(nullptr, &timestamp, 512, 0, outList.list(), nullptr, pullBlock) != noErr) {
                ADD_FAILURE() << "render failed at call " << call;
                break;
            }
        }
    });

    std::array<float, 4> expected = low;
    int wrong = 0;
    for (int round = 0; round < 200; ++round) {
        const bool rising = round % 2 == 0;
        for (int step = 0; step < 4; ++step) {
            const int i = rising ? 3 - step : step;
            expected[std::size_t(i)] = (rising ? high : low)[std::size_t(i)];
            adapter->setParameterEx(std::int32_t(kFrequency1 + i), expected[std::size_t(i)]);
            for (int n = 1; n <= 4; ++n)
                wrong += adapter->getFrequency(n) != frequencyOf(expected[std::size_t(n - 1)]);
            std::this_thread::yield();
        }
    }
    setting = false;
    renderThread.join();
    EXPECT_EQ(wrong, 0);
    adapter->deallocateRenderResources();
    const BandSplitFilter5& bands = kernelOf(*adapter).multiband().bands;
    EXPECT_EQ((std::array<float, 4>{bands.fCutoff1, bands.fCutoff2, bands.fCutoff3, bands.fCutoff4}), expected);
    EXPECT_EQ(bands.lpf[1].fCutoff, expected[0]);
    EXPECT_EQ(bands.hpf[0].fCutoff, expected[3]);
}

// A host restores states (here: empty parameter groups) on one thread while the editor moves
// split points on another. Each change either joins the group open at that moment, and lands when
// it ends, or is a single change that lands at the next slice: it is never lost. The kernel used
// to look at the group depth and mark the point as grouped in two steps; an end in between left
// the mark behind with no group open, and the point stayed where it was while the parameter read
// the new value. Each round the group thread opens a group, and ends it while the other thread
// sets two points (a little later each round, so the end sweeps across the sets); slices render
// meanwhile. After every round, with no group open and one more slice rendered, the crossover,
// the parameters and getFrequency agree.
TEST(KernelConcurrency, SplitPointsSetWhileAnotherThreadEndsGroupsAreNeverLost)
{
    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(512);
    orv::test::PrintCapture quiet;
    adapter->allocateRenderResources();
    Orv_Zelk_Pro_Extension_DSPKernel& kernel = kernelOf(*adapter);
    // Values each point reaches alone from the crossover's own 0.2/0.35/0.55/0.8, whatever the
    // other point did.
    struct Alternation {
        std::uint64_t address;
        float values[2];
    };
    const Alternation alternations[] = {{kFrequency1, {0.10f, 0.15f}}, {kFrequency4, {0.85f, 0.90f}}};

    constexpr int kRounds = 8000;
    std::atomic<int> round{-1}, grouperReady{-1}, setterDone{-1}, grouperDone{-1}, checked{-1};
    std::thread setter([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load() < r)
                std::this_thread::yield();
            for (const Alternation& a : alternations)
                adapter->setParameterEx(std::int32_t(a.address), a.values[r % 2]);
            setterDone.store(r);
        }
    });
    std::thread grouper([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (checked.load() < r - 1)
                std::this_thread::yield();
            adapter->beginParameterGroup();
            grouperReady.store(r);
            while (round.load() < r)
                std::this_thread::yield();
            for (int spin = r % 200; spin > 0 && setterDone.load() < r; --spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            adapter->endParameterGroup();
            grouperDone.store(r);
        }
    });

    Stereo in(256, 5), out = Stereo::filled(256, 0.0f);
    const BandSplitFilter5& bands = kernel.multiband().bands;
    auto disagreements = [&] {
        int wrong = 0;
        const float recorded[] = {bands.fCutoff1, bands.fCutoff2, bands.fCutoff3, bands.fCutoff4};
        for (const Alternation& a : alternations) {
            const int n = int(a.address - kFrequency1) + 1;
            const float asked = adapter->getParameterEx(std::int32_t(a.address));
            wrong += recorded[n - 1] != asked;
            wrong += adapter->getFrequency(n) != SVFilter4Pole1::frequencyOfCutoff(asked);
        }
        return wrong;
    };
    int wrongRounds = 0;
    for (int r = 0; r < kRounds; ++r) {
        while (grouperReady.load() < r)
            std::this_thread::yield();
        round.store(r);
        while (setterDone.load() < r || grouperDone.load() < r)
            renderKernel(kernel, in, out);
        renderKernel(kernel, in, out);
        wrongRounds += disagreements() != 0;
        checked.store(r);
    }
    setter.join();
    grouper.join();
    EXPECT_EQ(wrongRounds, 0) << "of " << kRounds << " rounds";
    renderKernel(kernel, in, out);
    EXPECT_EQ(disagreements(), 0);
    adapter->deallocateRenderResources();
}

// A host allocates, renders, resets and deallocates on one thread while the editor sets band
// gains and modes and solos bands on another. A setter that finds rendering off applies the value
// on its own thread; the look at the switch and the act are one step against the allocation that
// switches it, so a setter never applies while the other thread renders or re-initialises the
// kernel (ThreadSanitizer runs this), and no value is left waiting once rendering is off. After
// the last deallocation every value set is in force.
TEST(KernelConcurrency, SettingsWhileAnotherThreadAllocatesResetsAndRenders)
{
    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(512);
    orv::test::PrintCapture quiet;
    Orv_Zelk_Pro_Extension_DSPKernel& kernel = kernelOf(*adapter);
    std::atomic<bool> hostDone{false};

    std::thread host([&] {
        Stereo source(512, 7);
        orv::test::PullFromSource pull(source);
        const auto pullBlock = pull.block();
        Stereo out = Stereo::filled(512, 0.0f);
        auto outList = out.list();
        for (int cycle = 0; cycle < 300; ++cycle) {
            adapter->allocateRenderResources();
            for (int call = 0; call < 2; ++call) {
                AudioTimeStamp timestamp;
                timestamp.mSampleTime = double(call * 512);
                if (adapter->render(nullptr, &timestamp, 512, 0, outList.list(), nullptr, pullBlock) != noErr)
                    ADD_FAILURE() << "render failed in cycle " << cycle;
            }
            if (cycle % 3 == 0)
                adapter->reset();
            adapter->deallocateRenderResources();
            if (cycle % 3 == 1)
                adapter->reset();
        }
        hostDone = true;
    });

    int solo = 0;
    for (int i = 0; !hostDone; ++i) {
        const int band = i % kBandCount + 1;
        adapter->setParameterEx(std::int32_t(bandParameterAddress(band, 5)), float(i % 10) / 10.0f);
        adapter->setParameterEx(std::int32_t(bandParameterAddress(band, 7)), float(i % 4));
        solo = i % 6;
        adapter->setSoloMode(solo, solo != 0);
    }
    host.join();

    const MultiBandCompander& zelk = kernel.multiband();
    const float gains[] = {zelk.bands.fGainLP, zelk.bands.fGainBPL, zelk.bands.fGainBP, zelk.bands.fGainBPH,
                           zelk.bands.fGainHP};
    const float modes[] = {zelk.fCompanderModeLP, zelk.fCompanderModeBPL, zelk.fCompanderModeBP,
                           zelk.fCompanderModeBPH, zelk.fCompanderModeHP};
    for (int band = 1; band <= kBandCount; ++band) {
        EXPECT_EQ(gains[band - 1], adapter->getParameterEx(std::int32_t(bandParameterAddress(band, 5)))) << band;
        EXPECT_EQ(modes[band - 1], adapter->getParameterEx(std::int32_t(bandParameterAddress(band, 7)))) << band;
    }
    EXPECT_EQ(zelk.fSoloMode, float(solo));
}
