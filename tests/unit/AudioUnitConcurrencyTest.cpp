#include "src/kernel/ParameterAddresses.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/unit/ParameterTable.h"
#include "tests/support/test_support.h"
#include "tests/unit/PresetFiles.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// True on a thread while it is inside a call of a render block.
thread_local bool insideRenderCall = false;

// How a RenderingThread renders.
struct RenderOptions {
    AUAudioFrameCount frames = 512;
    // Each cycle as long as the unit's frame maximum is as it starts, as a host renders what it
    // set. A maximum raised after the allocation may be refused (too many frames), and only so.
    bool framesFromMaximum = false;
    // The input is noise and tones times this.
    float inputGain = 1.0f;
    // Every sample of a cycle that succeeds is within ±1, as the final limiter (on) holds it.
    bool withinFullScale = false;
    // Parameter events on every third cycle, as a host's automation sends them.
    bool withParameterEvents = false;
    // The host's own configuration calls, made on the render thread between two cycles, so that
    // none runs during a render call (the host's contract for allocation and deallocation).
    std::function<void(int cycle)> betweenCycles;
};

// Renders on a thread of its own for as long as it lives, as a host's audio thread does. Every
// render call must succeed and every output sample must be finite.
class RenderingThread {
public:
    explicit RenderingThread(Orv_Zelk_Pro_Extension_AudioUnit& unit, RenderOptions options = {})
        : options_(std::move(options)), unit_(unit), block_(unit.internalRenderBlock()), thread_([this] { run(); })
    {
    }
    ~RenderingThread()
    {
        stop_ = true;
        thread_.join();
    }
    int cycles() const { return cycles_.load(); }
    // Cycles that succeeded with more than 512 frames.
    int longCycles() const { return longCycles_.load(); }

private:
    // Two events at two times of the cycle, each setting a parameter of the table to a value in its
    // range; the last one a ramp.
    const AURenderEvent* automation(int cycle, double sampleTime, AUAudioFrameCount frames)
    {
        for (std::size_t i = 0; i < events_.size(); ++i) {
            const ParameterRow& row = kParameterTable[std::size_t(cycle * 7 + int(i) * 11) % kParameterTable.size()];
            const float fraction = float((cycle + int(i)) % 5) / 4.0f;
            AURenderEvent& event = events_[i];
            event.parameter = {};
            event.parameter.next = i + 1 < events_.size() ? &events_[i + 1] : nullptr;
            event.parameter.eventSampleTime = AUEventSampleTime(sampleTime) + AUEventSampleTime(i * frames / 2);
            event.parameter.eventType = i + 1 < events_.size() ? AURenderEventType::Parameter
                                                                : AURenderEventType::ParameterRamp;
            event.parameter.parameterAddress = row.address;
            event.parameter.value = row.minValue + fraction * (row.maxValue - row.minValue);
            // The output held to full scale needs the final limiter on.
            if (row.address == kFinalLimiter && options_.withinFullScale)
                event.parameter.value = 1.0f;
        }
        return &events_[0];
    }

    void run()
    {
        const AUAudioFrameCount longest = options_.framesFromMaximum ? kSliceFrameCapacity : options_.frames;
        auto input = orv::test::StereoSignal::noiseAndTones(longest);
        for (std::vector<float>* channel : {&input.left, &input.right})
            for (float& x : *channel)
                x *= options_.inputGain;
        std::vector<float> left(longest), right(longest);
        orv::test::PullFromSource feed(input);
        const auto pull = feed.block();
        AudioTimeStamp stamp;
        for (int cycle = 0; !stop_.load(); ++cycle) {
            if (options_.betweenCycles)
                options_.betweenCycles(cycle);
            const AUAudioFrameCount frames =
                options_.framesFromMaximum ? std::min(unit_.maximumFramesToRender(), longest) : options_.frames;
            StereoAudioBufferList out;
            setStereoBuffers(out, left.data(), right.data(), frames);
            const AURenderEvent* events = options_.withParameterEvents && cycle % 3 == 0
                ? automation(cycle, stamp.mSampleTime, frames)
                : nullptr;
            AudioUnitRenderActionFlags flags = 0;
            insideRenderCall = true;
            const AUAudioUnitStatus status = block_(&flags, &stamp, frames, 0, out.list(), events, pull);
            insideRenderCall = false;
            if (status == kAudioUnitErr_TooManyFramesToProcess && options_.framesFromMaximum)
                continue; // raised after the allocation: the output was not written
            if (status != 0)
                failures_.fetch_add(1);
            for (AUAudioFrameCount i = 0; i < frames; ++i) {
                nonFiniteSamples_ += !std::isfinite(left[i]) + !std::isfinite(right[i]);
                if (options_.withinFullScale && status == 0)
                    overFullScale_ += !(std::fabs(left[i]) <= 1.0f) + !(std::fabs(right[i]) <= 1.0f);
            }
            stamp.mSampleTime += frames;
            cycles_.fetch_add(1);
            if (status == 0 && frames > 512)
                longCycles_.fetch_add(1);
        }
        EXPECT_EQ(failures_.load(), 0);
        EXPECT_EQ(nonFiniteSamples_, 0) << "of " << cycles_.load() << " cycles";
        EXPECT_EQ(overFullScale_, 0) << "of " << cycles_.load() << " cycles";
    }

    RenderOptions options_;
    Orv_Zelk_Pro_Extension_AudioUnit& unit_;
    AUInternalRenderBlock block_;
    std::array<AURenderEvent, 2> events_{};
    std::atomic<bool> stop_{false};
    std::atomic<int> cycles_{0}, failures_{0}, longCycles_{0};
    int nonFiniteSamples_ = 0;
    int overFullScale_ = 0;
    std::thread thread_;
};

// MIDI output blocks as a host makes them, each owning an object that notes whether its last owner
// lets go of it inside a render call: memory given back there may wait for the allocator's lock.
// Declare it before the unit, which keeps blocks until it goes.
class BlockReleaseProbe {
public:
    // [any thread but the render thread]
    AUMIDIOutputEventBlock newBlock()
    {
        auto owned = std::make_shared<Owned>(*this);
        return AUMIDIOutputEventBlock(
            [owned](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) -> OSStatus { return 0; });
    }
    int released() const { return released_.load(); }
    int releasedInsideRenderCalls() const { return releasedInsideRenderCalls_.load(); }

private:
    struct Owned {
        BlockReleaseProbe& probe;
        ~Owned()
        {
            probe.released_.fetch_add(1);
            if (insideRenderCall)
                probe.releasedInsideRenderCalls_.fetch_add(1);
        }
    };
    std::atomic<int> released_{0}, releasedInsideRenderCalls_{0};
};

// Runs each task on a thread of its own, over and over with `pause` between two turns, until
// `done` (asked every millisecond) says so.
void hammerUntil(const std::function<bool()>& done, std::chrono::microseconds pause,
                 const std::vector<std::function<void()>>& tasks)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (const auto& task : tasks)
        threads.emplace_back([&stop, &task, pause] {
            while (!stop.load()) {
                task();
                if (pause.count() > 0)
                    std::this_thread::sleep_for(pause);
            }
        });
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    for (auto& thread : threads)
        thread.join();
}

// Runs each task on a thread of its own, over and over, for `duration`.
void hammer(std::chrono::milliseconds duration, const std::vector<std::function<void()>>& tasks)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    hammerUntil([end] { return std::chrono::steady_clock::now() >= end; }, std::chrono::microseconds(0), tasks);
}

// The parameter values of a state; none when the dictionary is not a whole state.
std::optional<std::map<std::uint64_t, double>> valuesOf(const std::optional<PropertyList::Dictionary>& state)
{
    if (!state)
        return std::nullopt;
    std::map<std::uint64_t, double> values;
    for (const auto& [key, group] : *state) {
        if (key.rfind("group ", 0) != 0)
            continue;
        const auto* groupDict = group.asDictionary();
        if (groupDict == nullptr)
            return std::nullopt;
        for (const auto& [paramKey, param] : *groupDict) {
            if (paramKey.rfind("param ", 0) != 0)
                continue;
            const auto* p = param.asDictionary();
            const PropertyList* address = p ? p->find("address") : nullptr;
            const PropertyList* value = p ? p->find("value") : nullptr;
            if (address == nullptr || value == nullptr || !address->asInteger() || !value->asReal())
                return std::nullopt;
            values[std::uint64_t(*address->asInteger())] = *value->asReal();
        }
    }
    return values;
}

} // namespace

// A host may replace the MIDI output block while the unit renders: the new block travels to the
// render thread, which hands it to the kernel before its next cycle, and the parameters the host
// sets meanwhile reach the kernel too — without a data race (this suite also runs under
// ThreadSanitizer).
TEST(AudioUnitConcurrency, HostChangesWhileRendering)
{
    auto unit = orv::test::makeAllocatedUnit();
    const auto block = unit->internalRenderBlock();
    const auto input = orv::test::StereoSignal::sine(512, 0.5, 440.0);
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};

    std::thread renderer([&] {
        std::vector<float> left(512), right(512);
        orv::test::PullFromSource feed(input);
        const auto pull = feed.block();
        AudioTimeStamp stamp;
        while (!stop.load()) {
            StereoAudioBufferList out;
            setStereoBuffers(out, left.data(), right.data(), 512);
            AudioUnitRenderActionFlags flags = 0;
            EXPECT_EQ(block(&flags, &stamp, 512, 0, out.list(), nullptr, pull), 0);
            stamp.mSampleTime += 512;
            cycles.fetch_add(1);
        }
    });

    int sent = 0;
    for (int i = 0; i < 40; ++i) {
        unit->setMIDIOutputEventBlock(AUMIDIOutputEventBlock(
            [&sent](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) -> OSStatus {
                ++sent;
                return 0;
            }));
        unit->setParameter(kCompander3Gain, 0.3f + 0.01f * float(i % 10));
        const int seen = cycles.load();
        while (cycles.load() < seen + 2) // let the render thread take it over
            std::this_thread::yield();
    }
    stop = true;
    renderer.join();
    unit->deallocateRenderResources();
    orv::test::drainMainQueue();
    EXPECT_FLOAT_EQ(unit->getParameter(kCompander3Gain), 0.39f);
    EXPECT_EQ(sent, 0) << "MIDI through is off: nothing is sent";
}

// Hosts save a unit's state on one thread (an autosave) while they restore states on others. Each
// read is one whole state of those restored, never a torn dictionary or a mix of two restores, and
// nothing crashes; the unit renders all the while. Reading and restoring used to share one member
// that both wrote, unguarded: a freed dictionary was read, and the process died.
TEST(AudioUnitConcurrency, StatesSavedAndRestoredOnSeveralThreads)
{
    orv::test::PrintCapture quiet;
    auto unit = orv::test::makeAllocatedUnit();
    const auto first = unit->fullState();
    auto other = orv::test::makeUnit();
    // Set in an order in which each split point lands where it is asked.
    for (auto [address, value] : std::vector<std::pair<std::int32_t, float>>{
             {kFrequency1, 0.1f}, {kFrequency2, 0.2f}, {kFrequency3, 0.3f}, {kFrequency4, 0.4f},
             {kCompander2Threshold, 0.25f}, {kCompander4Mix, 0.5f}, {kCompander5Active, 0.0f}})
        other->setParameter(address, value);
    const auto second = other->fullState();
    const auto firstValues = valuesOf(first), secondValues = valuesOf(second);
    ASSERT_TRUE(firstValues && secondValues);
    ASSERT_EQ(firstValues->size(), 53u);
    ASSERT_NE(firstValues, secondValues);

    RenderingThread rendering(*unit);
    std::atomic<int> reads{0}, restores{0}, wrong{0};
    auto restorer = [&](int start) {
        return [&, turn = start]() mutable {
            unit->setFullState(++turn % 2 ? first : second);
            restores.fetch_add(1);
        };
    };
    auto reader = [&] {
        const auto values = valuesOf(unit->fullState());
        if (values != firstValues && values != secondValues)
            wrong.fetch_add(1);
        reads.fetch_add(1);
    };
    hammer(std::chrono::milliseconds(300), {restorer(0), restorer(1), reader, reader});
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(restores.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_GT(rendering.cycles(), 0);
    orv::test::drainMainQueue();
}

// Hosts list the factory presets and choose one on threads of their own, and read the current
// preset on yet another. Every list is whole and every current preset is one of those chosen;
// nothing crashes. The list and the current preset used to be written unguarded from each thread.
TEST(AudioUnitConcurrency, PresetsListedAndChosenOnSeveralThreads)
{
    orv::test::PrintCapture quiet;
    orv::test::TemporaryFolder folder;
    // Names longer than a string keeps inside itself, so a torn copy reads freed memory.
    const std::vector<AUAudioUnitPreset> presets = {{"A preset with a name long enough", 0},
                                                    {"Another preset with a long name", 1}};
    orv::test::writePresetFile(folder.path() / (presets[0].name + ".plist"), {{kFrequency1, 0.1f}, {kCompander1Mix, 0.3f}});
    orv::test::writePresetFile(folder.path() / (presets[1].name + ".plist"), {{kFrequency1, 0.2f}, {kCompander1Mix, 0.6f}});
    auto unit = orv::test::makeAllocatedUnit();
    unit->setFactoryPresetsFolder(folder.path());
    unit->setCurrentPreset(presets[0]);

    RenderingThread rendering(*unit);
    std::atomic<int> wrongLists{0}, wrongCurrent{0}, chosen{0};
    auto chooser = [&](int start) {
        return [&, turn = start]() mutable {
            unit->setCurrentPreset(presets[std::size_t(++turn % 2)]);
            chosen.fetch_add(1);
        };
    };
    auto lister = [&] {
        if (unit->factoryPresets() != presets)
            wrongLists.fetch_add(1);
    };
    auto reader = [&] {
        const auto current = unit->currentPreset();
        if (current != presets[0] && current != presets[1])
            wrongCurrent.fetch_add(1);
    };
    hammer(std::chrono::milliseconds(300), {chooser(0), chooser(1), lister, reader});
    EXPECT_GT(chosen.load(), 0);
    EXPECT_EQ(wrongLists.load(), 0);
    EXPECT_EQ(wrongCurrent.load(), 0);
    orv::test::drainMainQueue();
}

// A host sets the MIDI output block on two threads while a third allocates, renders and
// deallocates the unit and a fourth reads the block back. Where a new block goes (straight to the
// kernel, or handed to the render thread) is decided in one step with the allocation's switch,
// and the block itself is never written by two threads at once (ThreadSanitizer and
// AddressSanitizer run this). The unit used to read its readiness and store the block unguarded.
TEST(AudioUnitConcurrency, MidiOutputBlockSetWhileAnotherThreadAllocates)
{
    orv::test::PrintCapture quiet;
    auto unit = orv::test::makeUnit();
    unit->setMaximumFramesToRender(512);
    const auto input = orv::test::StereoSignal::noiseAndTones(512);
    std::atomic<int> cycles{0}, sets{0}, emptyReads{0};
    auto setter = [&] {
        unit->setMIDIOutputEventBlock(
            AUMIDIOutputEventBlock([](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) -> OSStatus {
                return 0;
            }));
        sets.fetch_add(1);
    };
    auto host = [&] {
        unit->allocateRenderResources();
        const auto block = unit->internalRenderBlock();
        orv::test::PullFromSource feed(input);
        const auto pull = feed.block();
        std::vector<float> left(512), right(512);
        for (int call = 0; call < 2; ++call) {
            StereoAudioBufferList out;
            setStereoBuffers(out, left.data(), right.data(), 512);
            AudioTimeStamp stamp;
            stamp.mSampleTime = 512.0 * call;
            AudioUnitRenderActionFlags flags = 0;
            EXPECT_EQ(block(&flags, &stamp, 512, 0, out.list(), nullptr, pull), 0);
        }
        unit->deallocateRenderResources();
        cycles.fetch_add(1);
    };
    auto reader = [&] {
        if (sets.load() > 0 && !unit->midiOutputEventBlock())
            emptyReads.fetch_add(1);
    };
    hammer(std::chrono::milliseconds(300), {setter, setter, host, reader});
    orv::test::drainMainQueue();
    EXPECT_GT(cycles.load(), 0);
    EXPECT_GT(sets.load(), 0);
    EXPECT_EQ(emptyReads.load(), 0);
}

// A MIDI output block set while rendering reaches the adapter on the render thread, which keeps
// every block it replaces until the next allocation. Once that keeping was full, a hand-over
// dropped an earlier block there, and a block set only by its host was then released (its memory
// given back) on the render thread. Each block here is owned by the unit alone; none may end
// anywhere but on the host's thread.
TEST(AudioUnitConcurrency, MidiOutputBlocksSetWhileRenderingAreNeverReleasedOnTheRenderThread)
{
    orv::test::PrintCapture quiet;
    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> released{0}, releasedElsewhere{0};
    struct Owned {
        std::thread::id host;
        std::atomic<int>& released;
        std::atomic<int>& releasedElsewhere;
        ~Owned()
        {
            released.fetch_add(1);
            if (std::this_thread::get_id() != host)
                releasedElsewhere.fetch_add(1);
        }
    };
    auto unit = orv::test::makeUnit();
    unit->setMaximumFramesToRender(512);
    unit->allocateRenderResources();
    const auto block = unit->internalRenderBlock();
    const auto input = orv::test::StereoSignal::noiseAndTones(512);
    orv::test::PullFromSource feed(input);
    const auto pull = feed.block();
    std::vector<float> left(512), right(512);
    int set = 0;
    for (int cycle = 0; cycle < 60; ++cycle) {
        // One, two or three blocks between two render cycles, as a host may set them.
        for (int k = 0; k <= cycle % 3; ++k, ++set) {
            auto owned = std::make_shared<Owned>(hostThread, released, releasedElsewhere);
            unit->setMIDIOutputEventBlock(AUMIDIOutputEventBlock(
                [owned](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) -> OSStatus { return 0; }));
        }
        std::thread renderThread([&] {
            StereoAudioBufferList out;
            setStereoBuffers(out, left.data(), right.data(), 512);
            AudioTimeStamp stamp;
            stamp.mSampleTime = 512.0 * cycle;
            AudioUnitRenderActionFlags flags = 0;
            EXPECT_EQ(block(&flags, &stamp, 512, 0, out.list(), nullptr, pull), 0);
        });
        renderThread.join();
    }
    unit->deallocateRenderResources();
    EXPECT_GT(released.load(), set / 2) << "the blocks a host replaced are given back";
    EXPECT_EQ(releasedElsewhere.load(), 0) << "of " << released.load() << " blocks released";
}

// A host resets the unit on one thread while it sets MIDI output blocks on another and the unit
// renders on a third. Where the render thread takes over a block the host set, and where a reset
// gives the blocks the adapter replaced back, is the same bookkeeping; only one thread at a time
// may own it. The render thread used to take a block over before its render call, unordered
// against a reset that ran meanwhile: both wrote the same slots (ThreadSanitizer runs this), and a
// replaced block then had its last owner in the kernel, which let go of it on the render thread.
// Short cycles keep the render thread between render calls much of the time.
TEST(AudioUnitConcurrency, ResetWhileMidiOutputBlocksAreSetReleasesNoneOnTheRenderThread)
{
    orv::test::PrintCapture quiet;
    BlockReleaseProbe probe;
    auto unit = orv::test::makeAllocatedUnit();
    RenderOptions shortCycles;
    shortCycles.frames = 32;
    // The window is narrow: unguarded, a few blocks in 100,000 went wrong here. ThreadSanitizer
    // needs no unlucky turn to see the two threads meet.
    constexpr int kSets = orv::test::kSanitizedBuild ? 20000 : 100000;
    std::atomic<int> sets{0}, resets{0};
    {
        RenderingThread rendering(*unit, shortCycles);
        std::thread resetting([&] {
            while (sets.load() < kSets) {
                unit->reset();
                resets.fetch_add(1);
            }
        });
        for (int set = 0; set < kSets; ++set) {
            unit->setMIDIOutputEventBlock(probe.newBlock());
            sets.fetch_add(1);
        }
        resetting.join();
        EXPECT_GT(rendering.cycles(), 0);
    }
    unit->deallocateRenderResources();
    orv::test::drainMainQueue();
    EXPECT_GT(resets.load(), 0);
    EXPECT_GT(probe.released(), kSets / 2) << "the blocks a host replaced are given back";
    EXPECT_EQ(probe.releasedInsideRenderCalls(), 0) << "of " << probe.released() << " blocks released";
}

// A unit whose allocation, when it asks for the host's MIDI scheduling block (with the kernel
// sized and the final limiter not yet), has another thread set the frame maximum, as a host's
// other thread may at any time, and gives that thread a while to get through.
class UnitWithMaximumSetMidAllocation : public Orv_Zelk_Pro_Extension_AudioUnit {
public:
    UnitWithMaximumSetMidAllocation() : Orv_Zelk_Pro_Extension_AudioUnit(orv::test::orvZelkProDescription()) {}
    ~UnitWithMaximumSetMidAllocation() override { joinSetter(); }

    // The next allocation has the maximum set to `frames` midway.
    void setMidNextAllocation(AUAudioFrameCount frames) { midway_ = frames; }
    // Waits until that set is through.
    void joinSetter()
    {
        if (setter_.joinable())
            setter_.join();
    }

    AUScheduleMIDIEventBlock scheduleMIDIEventBlock() const override
    {
        if (const std::optional<AUAudioFrameCount> frames = std::exchange(midway_, std::nullopt)) {
            auto through = std::make_shared<std::promise<void>>();
            std::future<void> done = through->get_future();
            auto* self = const_cast<UnitWithMaximumSetMidAllocation*>(this);
            setter_ = std::thread([self, through, frames] {
                self->setMaximumFramesToRender(*frames);
                through->set_value();
            });
            // Unguarded, the set is through in far less; an allocation that holds the setters
            // off keeps it waiting until the allocation ends.
            done.wait_for(std::chrono::milliseconds(200));
        }
        return Orv_Zelk_Pro_Extension_AudioUnit::scheduleMIDIEventBlock();
    }

private:
    mutable std::optional<AUAudioFrameCount> midway_;
    mutable std::thread setter_;
};

// The allocation sized the kernel from one read of the frame maximum and the final limiter from a
// later one. A maximum set on another thread in between left the limiter smaller than the kernel;
// when the host then rendered the maximum it had allocated with, the kernel took the call, the
// limiter refused it, and the call still succeeded with the kernel's output unlimited (peaks of
// about 1.3 from a sine of 1.8), and in bypass a NaN went out as it came in. Every stage now
// takes its size from one read, so whatever the kernel takes the limiter takes.
TEST(AudioUnitConcurrency, AMaximumSetWhileAnotherThreadAllocatesSizesKernelAndLimiterAlike)
{
    for (const bool bypass : {false, true}) {
        SCOPED_TRACE(bypass ? "bypassed, with NaN input" : "processed");
        orv::test::PrintCapture quiet;
        UnitWithMaximumSetMidAllocation unit;
        unit.setMaximumFramesToRender(4096);
        unit.setShouldBypassEffect(bypass);
        unit.setMidNextAllocation(512);
        unit.allocateRenderResources();
        unit.joinSetter();
        EXPECT_EQ(unit.maximumFramesToRender(), 512u) << "the set midway stands";
        unit.setMaximumFramesToRender(4096);

        orv::test::StereoSignal input = orv::test::StereoSignal::silence(4 * 4096);
        for (std::size_t i = 0; i < input.frames(); ++i) {
            const bool nan = bypass && i % 1000 == 500;
            input.left[i] = input.right[i] =
                nan ? std::numeric_limits<float>::quiet_NaN() : float(1.8 * std::sin(2 * M_PI * 440.0 / 48000.0 * double(i)));
        }
        AUAudioUnitStatus status = 0;
        const auto output = orv::test::renderThrough(unit.internalRenderBlock(), input, 4096, &status);
        EXPECT_EQ(status, 0);
        int outside = 0;
        for (const std::vector<float>* channel : {&output.left, &output.right})
            outside += int(std::count_if(channel->begin(), channel->end(), [](float x) { return !(std::fabs(x) <= 1.0f); }));
        EXPECT_EQ(outside, 0) << "samples not within ±1, of " << 2 * input.frames();
        unit.deallocateRenderResources();
        orv::test::drainMainQueue();
    }
}

// The host's contract, all at once: while a thread renders (input pulled, loud, as many frames as
// the maximum is; automation on some cycles, and between cycles its own deallocation and
// allocation now and then, as a host that stops and starts), every member a host may call from
// threads of its own runs on a thread of its own: reset, the frame maximum, the MIDI output block,
// parameters through the tree, a group of split points, full state read and restore, presets,
// bypass and solo; the settings the unit keeps in several places from two threads each. No render
// call fails (but for a maximum raised after the allocation, which is refused), every output
// sample is finite and, with the final limiter kept on, within ±1 (an allocation that sized kernel
// and limiter from two reads of the maximum let the limiter refuse what the kernel took, and the
// loud kernel output went out), no MIDI output block is released inside a render call, every place
// ends with the last value set, and ThreadSanitizer (which runs this) reports nothing.
TEST(AudioUnitConcurrency, EveryHostEntryPointWhileRendering)
{
    orv::test::PrintCapture quiet;
    orv::test::TemporaryFolder folder;
    const std::vector<AUAudioUnitPreset> presets = {{"Bright", 0}, {"Dark", 1}};
    orv::test::writePresetFile(folder.path() / "Bright.plist", {{kFrequency1, 0.1f}, {kCompander1Mix, 0.3f}});
    orv::test::writePresetFile(folder.path() / "Dark.plist", {{kFrequency4, 0.9f}, {kCompander5Gain, 0.6f}});
    BlockReleaseProbe probe;
    auto unit = orv::test::makeAllocatedUnit();
    unit->setFactoryPresetsFolder(folder.path());
    const auto tree = unit->parameterTree();
    const auto parameters = tree->allParameters();
    const auto firstState = unit->fullState();
    auto& adapter = *unit->kernelAdapter();

    constexpr int kCycles = 3000, kCyclesPerAllocation = 100;
    std::atomic<int> allocations{0};
    RenderOptions options;
    options.withParameterEvents = true;
    options.framesFromMaximum = true;
    options.inputGain = 3.0f; // peaks of about 1.8
    options.withinFullScale = true;
    options.betweenCycles = [&](int cycle) {
        if (cycle % kCyclesPerAllocation != kCyclesPerAllocation - 1)
            return;
        unit->deallocateRenderResources();
        unit->allocateRenderResources();
        allocations.fetch_add(1);
    };
    // What a host's threads call, each task on a thread of its own; `turn` counts its calls.
    const std::vector<std::function<void(int turn)>> hostCalls = {
        [&](int) { unit->reset(); },
        // A second reset thread: a reset meets another one as well as the render thread.
        [&](int) { unit->reset(); },
        // Settings kept in several places, each set from two threads at once.
        [&](int turn) {
            constexpr std::array<AUAudioFrameCount, 3> maxima{512, 1024, 4096};
            unit->setMaximumFramesToRender(maxima[std::size_t(turn) % maxima.size()]);
            EXPECT_GE(unit->maximumFramesToRender(), 512u);
        },
        [&](int turn) {
            constexpr std::array<AUAudioFrameCount, 2> maxima{4096, 2048};
            unit->setMaximumFramesToRender(maxima[std::size_t(turn) % maxima.size()]);
        },
        [&](int) {
            unit->setMIDIOutputEventBlock(probe.newBlock());
            EXPECT_TRUE(unit->midiOutputEventBlock());
        },
        [&](int turn) {
            const auto& parameter = parameters[std::size_t(turn) % parameters.size()];
            const float fraction = parameter->address() == kFinalLimiter ? 1.0f : float(turn % 7) / 6.0f;
            parameter->setValue(parameter->minValue() + fraction * (parameter->maxValue() - parameter->minValue()));
            EXPECT_TRUE(std::isfinite(parameter->value()));
        },
        [&](int turn) {
            adapter.beginParameterGroup();
            tree->parameterWithAddress(kFrequency2)->setValue(turn % 2 ? 0.3f : 0.5f);
            tree->parameterWithAddress(kFrequency3)->setValue(turn % 2 ? 0.4f : 0.7f);
            adapter.endParameterGroup();
        },
        [&](int) { unit->setFullState(unit->fullState()); },
        [&](int) { unit->setFullState(firstState); },
        [&](int turn) {
            EXPECT_EQ(unit->factoryPresets(), presets);
            const AUAudioUnitPreset& preset = presets[std::size_t(turn) % presets.size()];
            // A negative number takes the user-preset road: the state of the preset's file.
            unit->setCurrentPreset(turn % 3 ? preset : AUAudioUnitPreset{preset.name, -1});
            EXPECT_TRUE(unit->currentPreset());
            EXPECT_TRUE(unit->userPresets().empty());
        },
        [&](int turn) {
            unit->setShouldBypassEffect(turn % 2 == 1);
            (void)unit->shouldBypassEffect();
        },
        [&](int turn) {
            unit->setShouldBypassEffect(turn % 3 == 0);
            (void)unit->shouldBypassEffect();
        },
        [&](int turn) {
            unit->setSolo(turn % 6, turn % 4 != 0);
            EXPECT_LE(unit->getSolo(), 5);
        },
    };
    std::vector<std::atomic<int>> turns(hostCalls.size());
    std::vector<std::function<void()>> tasks;
    for (std::size_t task = 0; task < hostCalls.size(); ++task)
        tasks.push_back([&, task] { hostCalls[task](turns[task].fetch_add(1)); });
    {
        RenderingThread rendering(*unit, std::move(options));
        // Bounded by work, not time: the host threads pause between calls as hosts do, and it
        // ends once every thread has made a good number of calls across many render cycles and
        // allocations.
        const auto enough = [&] {
            return rendering.cycles() >= kCycles && allocations.load() >= kCycles / kCyclesPerAllocation - 1
                && std::all_of(turns.begin(), turns.end(), [](const std::atomic<int>& made) { return made.load() >= 50; });
        };
        hammerUntil(enough, std::chrono::microseconds(50), tasks);
        EXPECT_GT(rendering.longCycles(), 0) << "cycles rendered at a maximum above 512";
    }
    // Whichever setter came last, every place holds its value.
    EXPECT_EQ(adapter.shouldBypassEffect(), unit->shouldBypassEffect());
    EXPECT_EQ(adapter.maximumFramesToRender(), unit->maximumFramesToRender());
    unit->deallocateRenderResources();
    orv::test::drainMainQueue();
    EXPECT_GT(probe.released(), 0);
    EXPECT_EQ(probe.releasedInsideRenderCalls(), 0) << "of " << probe.released() << " blocks released";
}
