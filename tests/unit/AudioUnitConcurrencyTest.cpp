#include "src/kernel/ParameterAddresses.h"
#include "tests/support/test_support.h"
#include "tests/unit/PresetFiles.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Renders on a thread of its own for as long as it lives, as a host's audio thread does.
class RenderingThread {
public:
    explicit RenderingThread(Orv_Zelk_Pro_Extension_AudioUnit& unit)
        : block_(unit.internalRenderBlock()), thread_([this] { run(); })
    {
    }
    ~RenderingThread()
    {
        stop_ = true;
        thread_.join();
    }
    int cycles() const { return cycles_.load(); }

private:
    void run()
    {
        const auto input = orv::test::StereoSignal::noiseAndTones(512);
        std::vector<float> left(512), right(512);
        orv::test::PullFromSource feed(input);
        const auto pull = feed.block();
        AudioTimeStamp stamp;
        while (!stop_.load()) {
            StereoAudioBufferList out;
            setStereoBuffers(out, left.data(), right.data(), 512);
            AudioUnitRenderActionFlags flags = 0;
            if (block_(&flags, &stamp, 512, 0, out.list(), nullptr, pull) != 0)
                failures_.fetch_add(1);
            stamp.mSampleTime += 512;
            cycles_.fetch_add(1);
        }
        EXPECT_EQ(failures_.load(), 0);
    }

    AUInternalRenderBlock block_;
    std::atomic<bool> stop_{false};
    std::atomic<int> cycles_{0}, failures_{0};
    std::thread thread_;
};

// Runs each task on a thread of its own, over and over, for `duration`.
void hammer(std::chrono::milliseconds duration, const std::vector<std::function<void()>>& tasks)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (const auto& task : tasks)
        threads.emplace_back([&stop, &task] {
            while (!stop.load())
                task();
        });
    std::this_thread::sleep_for(duration);
    stop = true;
    for (auto& thread : threads)
        thread.join();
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
