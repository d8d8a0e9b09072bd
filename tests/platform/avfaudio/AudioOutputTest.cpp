// Outputs: the offline output pulls exactly what a test asks for; the null output pulls at the pace
// of real time; a device that is not there, or a program without the device library, fails to start
// with a readable error and the program goes on; the render path allocates and locks nothing.

#include "platform/audiodevice/AudioDeviceOutput.h"
#include "platform/audiodevice/PortAudioOutput.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/avfaudio/NullOutput.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;
using namespace std::chrono_literals;

// Writes the running frame number (sample time + i) into channel 0 and its negative into channel 1,
// and keeps a fixed-size record of the calls it received, without allocating.
class RampSource : public AudioOutputSource {
public:
    // The record of one render callback: how many frames it was asked for and the sample time of
    // its first frame.
    struct Call {
        std::uint32_t frames;
        std::int64_t sampleTime;
    };

    // Channel 0 gets sampleTime + i and channel 1 gets its negative, so a destination buffer shows
    // which frame went where. It writes to channels 0 and 1 whatever channelCount says, so the
    // caller must supply at least two channels.
    void renderOutput(float* const* channels, std::uint32_t channelCount, std::uint32_t frameCount,
                      std::int64_t sampleTime) noexcept override
    {
        for (std::uint32_t i = 0; i < frameCount; ++i) {
            channels[0][i] = static_cast<float>(sampleTime + i);
            channels[1][i] = -static_cast<float>(sampleTime + i);
        }
        // The record entry is written before the release store of calls_. A reader that acquires
        // calls() then sees every entry below that count. Calls past 4096 are still counted but
        // not recorded.
        const std::size_t index = calls_.load(std::memory_order_relaxed);
        if (index < record_.size())
            record_[index] = Call{frameCount, sampleTime};
        // ORs together every channel count it receives. If every call passes 2 the value stays 2,
        // and a call with another count changes it.
        channelCounts_ |= channelCount;
        framesPulled_.fetch_add(frameCount, std::memory_order_relaxed);
        calls_.store(index + 1, std::memory_order_release);
    }

    std::size_t calls() const { return calls_.load(std::memory_order_acquire); }
    std::int64_t framesPulled() const { return framesPulled_.load(std::memory_order_relaxed); }
    // Uses at(), so an index outside the 4096-entry record throws instead of reading past the
    // array.
    const Call& call(std::size_t index) const { return record_.at(index); }
    std::uint32_t channelCounts() const { return channelCounts_; }

private:
    // A fixed-size array, so recording a call never allocates on the render thread.
    std::array<Call, 4096> record_{};
    std::atomic<std::size_t> calls_{0};
    std::atomic<std::int64_t> framesPulled_{0};
    std::uint32_t channelCounts_ = 0;
};

// Sample times follow each other without gaps or overlaps.
void expectContiguous(const RampSource& source, std::size_t calls, std::uint32_t largestBlock)
{
    // Each call's sample time must equal the frames of all earlier calls. For example, blocks of
    // 512 and 488 must start at 0 and 512. Each block must also be non-empty and no larger than
    // largestBlock.
    std::int64_t expected = 0;
    for (std::size_t k = 0; k < calls; ++k) {
        EXPECT_EQ(source.call(k).sampleTime, expected) << "call " << k;
        EXPECT_LE(source.call(k).frames, largestBlock) << "call " << k;
        EXPECT_GT(source.call(k).frames, 0u) << "call " << k;
        expected += source.call(k).frames;
    }
}

TEST(OfflineOutput, RendersExactlyTheFramesAskedForInBlocksOfAtMostTheMaximum)
{
    struct Case {
        std::uint32_t frames;
        std::vector<std::uint32_t> blocks;
    };
    // Each frame total is split into maximum-size blocks and one remainder block. For example,
    // 1537 = 3 × 512 + 1 gives four calls.
    for (const Case& test : {Case{1, {1}}, Case{512, {512}}, Case{1000, {512, 488}}, Case{1537, {512, 512, 512, 1}}}) {
        OfflineOutput output(48000.0, 512);
        RampSource source;
        output.start(source);
        std::vector<float> left(test.frames), right(test.frames);
        float* destination[2] = {left.data(), right.data()};
        EXPECT_EQ(output.render(test.frames, destination), test.frames);

        ASSERT_EQ(source.calls(), test.blocks.size()) << test.frames;
        for (std::size_t k = 0; k < test.blocks.size(); ++k)
            EXPECT_EQ(source.call(k).frames, test.blocks[k]) << test.frames << " call " << k;
        expectContiguous(source, source.calls(), 512);
        EXPECT_EQ(source.channelCounts(), 2u);
        // The ramp checks that every frame landed at its own index across block boundaries, with
        // none dropped or repeated.
        for (std::uint32_t i = 0; i < test.frames; ++i) {
            ASSERT_EQ(left[i], static_cast<float>(i)) << i;
            ASSERT_EQ(right[i], -static_cast<float>(i)) << i;
        }
        // After one render the output's sample time equals the total frames rendered.
        EXPECT_EQ(output.sampleTime(), test.frames);
    }
}

TEST(OfflineOutput, PullsNothingWhileStoppedAndStartsAgainAtSampleTimeZero)
{
    // Before start there is no source, so render returns 0 and pulls nothing.
    OfflineOutput output;
    RampSource source;
    EXPECT_EQ(output.render(256), 0u);
    EXPECT_EQ(source.calls(), 0u);

    output.start(source);
    EXPECT_TRUE(output.isRunning());
    EXPECT_EQ(output.render(700), 700u);
    output.stop();
    EXPECT_FALSE(output.isRunning());
    EXPECT_EQ(output.render(256), 0u);
    // Exactly two calls: both come from the 700-frame render, and the renders while stopped add
    // none.
    EXPECT_EQ(source.calls(), 2u);

    output.start(source);
    output.render(10);
    // Index 2 is the first call after the restart, and its sample time starts again from zero.
    EXPECT_EQ(source.call(2).sampleTime, 0);
}

// Waits (polling, so the waiting thread itself allocates nothing) until the source was called
// `calls` times or `limit` has passed.
bool waitForCalls(const RampSource& source, std::size_t calls, std::chrono::milliseconds limit)
{
    // The deadline uses steady_clock, so changes to the wall clock cannot shorten or stretch the
    // wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (source.calls() < calls) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(NullOutputConcurrency, PullsBlocksAtThePaceOfRealTime)
{
    constexpr double kRate = 48000.0;
    // 480 frames at 48 kHz is 10 ms, so about 30 blocks fit in the 300 ms run.
    constexpr std::uint32_t kBlock = 480; // 10 ms
    NullOutput output(kRate, kBlock);
    RampSource source;
    const auto begin = std::chrono::steady_clock::now();
    output.start(source);
    EXPECT_TRUE(output.isRunning());
    std::this_thread::sleep_for(300ms);
    output.stop();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_FALSE(output.isRunning());

    const std::size_t calls = source.calls();
    const double seconds = static_cast<double>(source.framesPulled()) / kRate;
    // Never ahead of the clock by more than the block in hand; behind only by scheduling delays.
    EXPECT_LE(seconds, elapsed + kBlock / kRate);
    // The lower bound allows slow scheduling. After 0.3 s, at least 0.15 s must have been pulled,
    // which is 7200 frames or 15 blocks.
    EXPECT_GE(seconds, 0.5 * elapsed);
    for (std::size_t k = 0; k < calls; ++k)
        ASSERT_EQ(source.call(k).frames, kBlock);
    expectContiguous(source, calls, kBlock);

    // Waits three block periods after stop(). Any call that arrives in that time would mean
    // pulling went on after stop returned.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(source.calls(), calls) << "pulled after stop()";
}

TEST(NullOutputConcurrency, RenderPathAllocatesAndLocksNothing)
{
    ORV_REQUIRE_RT_PROBES();
    NullOutput output(48000.0, 96); // 2 ms blocks
    RampSource source;
    output.start(source);
    // Waits for three calls first, so work done while the output starts falls outside the counted
    // window.
    ASSERT_TRUE(waitForCalls(source, 3, 2s));
    std::size_t allocations = 0, locks = 0, counted = 0;
    {
        // AllThreads scope also counts allocations and locks on the output's own render thread.
        // The counters live only inside the braces, so stop() is not counted.
        orv::test::AllocationCounter allocationCounter(orv::test::ProbeScope::AllThreads);
        orv::test::LockCounter lockCounter(orv::test::ProbeScope::AllThreads);
        const std::size_t before = source.calls();
        ASSERT_TRUE(waitForCalls(source, before + 20, 2s));
        counted = source.calls() - before;
        allocations = allocationCounter.count();
        locks = lockCounter.count();
    }
    output.stop();
    // Requiring at least 20 counted calls means the zero counts cover real render cycles, not an
    // idle window.
    EXPECT_GE(counted, 20u);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
}

TEST(OfflineOutput, RenderPathAllocatesAndLocksNothing)
{
    ORV_REQUIRE_RT_PROBES();
    OfflineOutput output(44100.0, 512);
    RampSource source;
    output.start(source);
    std::vector<float> left(3000), right(3000);
    float* destination[2] = {left.data(), right.data()};
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    // Rendering runs on the calling thread. It is done once with a destination and once without,
    // and 3000 = 5 × 512 + 440 includes a partial block.
    output.render(3000, destination);
    output.render(3000);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

TEST(PortAudioOutput, AMissingDeviceFailsToStartWithAReadableErrorAndCanBeTriedAgain)
{
    // Device index 9999 does not exist, so the output reports the fallback sample rate instead of
    // a device rate.
    PortAudioOutput output(9999);
    RampSource source;
    EXPECT_EQ(output.sampleRate(), AudioOutput::kDefaultSampleRate) << "the fallback rate when the device is missing";
    // Two attempts check that a failed start leaves the output stopped and can be tried again with
    // the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            output.start(source);
            FAIL() << "started without a device";
        } catch (const NSErrorException& error) {
            EXPECT_EQ(error.error().localizedDescription, "The audio output could not start (Invalid device)");
        }
        EXPECT_FALSE(output.isRunning());
    }
    output.stop(); // stopping an output that never ran is harmless
    EXPECT_EQ(source.calls(), 0u);
}

TEST(PortAudioOutput, NoDefaultDeviceFailsToStartWithAReadableError)
{
    // Skips on machines that have a default device, so this test never plays sound.
    if (PortAudioOutput::hasDefaultDevice())
        GTEST_SKIP() << "this machine has a sound device; tests never play through it";
    PortAudioOutput output;
    RampSource source;
    EXPECT_EQ(output.sampleRate(), AudioOutput::kDefaultSampleRate);
    try {
        output.start(source);
        FAIL() << "started without a device";
    } catch (const NSErrorException& error) {
        EXPECT_EQ(error.error().localizedDescription,
                  "The audio output could not start (there is no default output device)");
        EXPECT_EQ(std::string(error.what()), error.error().description());
    }
    EXPECT_FALSE(output.isRunning());
}

TEST(AudioOutputSelection, TheEnvironmentPicksTheDeviceFreeOutputs)
{
    // Saves the variable's value so it can be restored after the loop, and later tests see the
    // environment unchanged.
    const char* saved = std::getenv("ORV_AUDIO_OUTPUT");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        const char* value;
        AudioOutputKind kind;
    };
    // Only the exact lowercase values "null" and "offline" select the device-free kinds. An empty
    // value, "NULL" and an unset variable all give Device.
    for (const Case& test : {Case{"null", AudioOutputKind::Null}, Case{"offline", AudioOutputKind::Offline},
                             Case{"", AudioOutputKind::Device}, Case{"NULL", AudioOutputKind::Device},
                             Case{nullptr, AudioOutputKind::Device}}) {
        if (test.value)
            setenv("ORV_AUDIO_OUTPUT", test.value, 1);
        else
            unsetenv("ORV_AUDIO_OUTPUT");
        EXPECT_EQ(audioOutputKindFromEnvironment(), test.kind) << (test.value ? test.value : "(unset)");
    }
    if (previous)
        setenv("ORV_AUDIO_OUTPUT", previous->c_str(), 1);
    else
        unsetenv("ORV_AUDIO_OUTPUT");

    // makeAudioOutput returns the concrete class for each kind. makeDeviceFreeAudioOutput does the
    // same for Null and Offline; its Device case is checked in the next test.
    EXPECT_NE(dynamic_cast<NullOutput*>(makeAudioOutput(AudioOutputKind::Null).get()), nullptr);
    EXPECT_NE(dynamic_cast<OfflineOutput*>(makeAudioOutput(AudioOutputKind::Offline).get()), nullptr);
    EXPECT_NE(dynamic_cast<PortAudioOutput*>(makeAudioOutput(AudioOutputKind::Device).get()), nullptr);
    EXPECT_NE(dynamic_cast<NullOutput*>(makeDeviceFreeAudioOutput(AudioOutputKind::Null).get()), nullptr);
    EXPECT_NE(dynamic_cast<OfflineOutput*>(makeDeviceFreeAudioOutput(AudioOutputKind::Offline).get()), nullptr);
}

// A program without the device library (a plug-in's host, a render-only tool) still gets an engine
// output for the device kind; it fails to start like a machine without a sound card, and can be
// asked again.
TEST(AudioOutputSelection, TheDeviceKindWithoutTheDeviceLibraryFailsToStartWithAReadableError)
{
    // For the Device kind, the device-free maker returns an output that is not PortAudioOutput. It
    // reports the default rate and two channels, but fails when started.
    const std::unique_ptr<AudioOutput> output = makeDeviceFreeAudioOutput(AudioOutputKind::Device);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(dynamic_cast<PortAudioOutput*>(output.get()), nullptr) << "the device-free maker opened a device";
    EXPECT_EQ(output->sampleRate(), AudioOutput::kDefaultSampleRate);
    EXPECT_EQ(output->channelCount(), 2u);
    RampSource source;
    // As with a missing device, both attempts throw, leave the output stopped and pull no frames.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            output->start(source);
            FAIL() << "started without a device";
        } catch (const NSErrorException& error) {
            EXPECT_EQ(error.error().localizedDescription,
                      "The audio output could not start (this program has no sound device output)");
        }
        EXPECT_FALSE(output->isRunning());
    }
    output->stop();
    EXPECT_EQ(source.calls(), 0u);
}

} // namespace
