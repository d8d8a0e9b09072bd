// The built plug-in in the container's engine player: over play, stop, play and a file change its
// render resources are allocated once per connection and released in between, and the log never
// reports a format the wrapped limiter refused.

#include "tests/app/AppTestSupport.h"

#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/avfaudio/AVAudioSession.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using namespace orv::test;
using Lines = std::vector<std::string>;

constexpr const char* kAllocation = "AUExtension::allocateRenderResources()";
constexpr const char* kDeallocation = "AUExtension::deallocateRenderResources()";
constexpr const char* kRefusedFormat = "AUExtension: WARNING: The format could not be set to the wrapped unit: ";

// 'A' for each allocation line and 'D' for each deallocation line, in order; the refused-format
// warnings counted apart.
struct LifeCycle {
    std::string events;
    int refusedFormats = 0;
};

LifeCycle lifeCycleOf(const Lines& lines)
{
    LifeCycle result;
    for (const std::string& line : lines) {
        if (line == kAllocation)
            result.events += 'A';
        else if (line == kDeallocation)
            result.events += 'D';
        else if (line.rfind(kRefusedFormat, 0) == 0)
            ++result.refusedFormats;
    }
    return result;
}

} // namespace

TEST(PluginRenderResources, AllocatedOncePerConnectionAndReleasedOnStopAndRewiring)
{
    useAudioUnitFolders({kAppBundle / "PlugIns"});
    platform::AVAudioSession::sharedInstance().resetForTesting();
    PrintCapture capture;
    {
        auto outputOwner = std::make_unique<platform::OfflineOutput>();
        platform::OfflineOutput& output = *outputOwner;
        AUEnginePlayer player(std::move(outputOwner), platform::Bundle(kAppBundle));
        int nextFile = 7;
        player.setFileNumberSourceForTesting([&nextFile] { return nextFile; });
        const auto plugin = builtPlugin();
        ASSERT_TRUE(plugin && plugin->auAudioUnit()) << "the built plug-in was not found";
        player.connect(plugin);

        // A few blocks through the plug-in, once the player has read far enough ahead.
        auto renderSome = [&] {
            for (int block = 0; block < 8; ++block) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (player.playerForTesting()->bufferedFrameCount() < 512
                       && player.playerForTesting()->hasFramesToRead() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                output.render(512);
            }
        };
        struct Step {
            const char* what;
            std::function<void()> run;
            std::string events; // all so far
        };
        const Step steps[] = {
            {"connected before any file", [] {}, ""},
            {"play", [&] { player.start(); renderSome(); }, "A"},
            {"stop", [&] { player.stop(); }, "AD"},
            {"play again", [&] { nextFile = 12; player.start(); renderSome(); }, "ADA"},
            {"another file while playing", [&] { player.load(kAppBundle / "Resources" / "30.m4a"); renderSome(); },
             "ADADA"},
            {"stop again", [&] { player.stop(); }, "ADADAD"},
        };
        for (const Step& step : steps) {
            step.run();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            drainMainQueue();
            const LifeCycle seen = lifeCycleOf(capture.lines());
            EXPECT_EQ(seen.events, step.events) << step.what;
            EXPECT_EQ(seen.refusedFormats, 0) << step.what;
        }
        // The effect stayed between the player and the main mixer all along.
        EXPECT_EQ(player.engineForTesting().inputConnectionPoint(*plugin, 0)->node, player.playerForTesting());
        EXPECT_EQ(player.activeAVAudioUnitForTesting(), plugin);
    }
    drainMainQueue();
    platform::AVAudioSession::sharedInstance().resetForTesting();
}
