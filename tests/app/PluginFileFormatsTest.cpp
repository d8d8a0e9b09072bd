// Files of other rates and channel counts than the shipped loops, played through the built
// plug-in: a 440 Hz tone comes out at 440 Hz, without a gap, in both output channels whether the
// effect is wired in before Play, after Play or for a second file after a first of another format,
// and at the widest ratio of rates the engine meets (768 kHz into 8 and 11.025 kHz, by renders of
// 512 frames and of the engine's largest size); a format the effect refuses is reported once
// instead of failing every render.

#include "tests/app/AppTestSupport.h"

#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/avfaudio/AVAudioSession.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "tests/support/ToneFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <thread>

namespace {

using namespace orv::test;
using Lines = std::vector<std::string>;

constexpr double kTone = 440.0;
constexpr const char* kKernelProblem = "AUExtension::ERROR: We have a problem with the kernel!";
constexpr const char* kRefusal = "AVAudioEngine::WARNING: ";

struct ToneFile {
    const char* what;
    int number; // the loop's number in the test bundle
    std::uint32_t rate;
    std::uint16_t channels;
};
const ToneFile kFiles[] = {
    {"mono 8 kHz", 1, 8000, 1},
    {"6 channels 48 kHz", 2, 48000, 6},
    {"stereo 192 kHz", 3, 192000, 2},
    {"stereo 44.1 kHz", 4, 44100, 2},
    {"stereo 768 kHz", 5, 768000, 2},
};

enum class Wiring { EffectBeforePlay, EffectAfterPlay, SecondFileAfterAnother };

const char* describe(Wiring wiring)
{
    switch (wiring) {
    case Wiring::EffectBeforePlay: return "effect before Play";
    case Wiring::EffectAfterPlay: return "effect after Play";
    case Wiring::SecondFileAfterAnother: break;
    }
    return "after a file of another format";
}

struct Rendered {
    std::vector<float> left, right;
};

// Renders `frames` frames at the output in blocks of its render size, each once the player has
// read far enough ahead for it at the file's rate; the loop always has more to read. A player that
// never reads that far ahead fails the test (and the rest is rendered without waiting).
Rendered renderFrames(AUEnginePlayer& player, platform::OfflineOutput& output, std::size_t frames, double fileRate)
{
    Rendered out{std::vector<float>(frames), std::vector<float>(frames)};
    const auto& node = *player.playerForTesting();
    const std::uint32_t block = output.maximumFramesPerRender();
    const auto needed = std::uint32_t(std::ceil(block * fileRate / output.sampleRate())) + 8;
    bool waiting = true;
    for (std::size_t done = 0; done < frames;) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waiting && node.bufferedFrameCount() < needed) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the player never read " << needed << " frames ahead for a render of " << block;
                waiting = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto frameCount = std::uint32_t(std::min<std::size_t>(block, frames - done));
        float* channels[2] = {out.left.data() + done, out.right.data() + done};
        output.render(frameCount, channels);
        done += frameCount;
    }
    return out;
}

struct Case {
    const ToneFile& file;
    const ToneFile& other; // played first, for Wiring::SecondFileAfterAnother
    Wiring wiring;
    double outputRate;
    std::uint32_t framesPerRender;
};

} // namespace

TEST(PluginFileFormats, AToneFilePlaysAtItsOwnPitchThroughTheEffectWhateverTheWiringOrder)
{
    useAudioUnitFolders({kAppBundle / "PlugIns"});
    TemporaryFolder bundle;
    for (const ToneFile& file : kFiles)
        writeToneFile(bundle.path() / "Resources" / (std::to_string(file.number) + ".m4a"), file.rate, file.channels,
                      kTone, 1.0);
    const auto pathOf = [&](const ToneFile& file) {
        return bundle.path() / "Resources" / (std::to_string(file.number) + ".m4a");
    };

    std::vector<Case> cases;
    for (const Wiring wiring : {Wiring::EffectBeforePlay, Wiring::EffectAfterPlay, Wiring::SecondFileAfterAnother})
        for (std::size_t f = 0; f < std::size(kFiles); ++f)
            cases.push_back({kFiles[f], kFiles[(f + 1) % std::size(kFiles)], wiring, 44100.0, 512});
    // One render takes 96 times its frames of a 768 kHz file at an 8 kHz output.
    const ToneFile& widest = kFiles[4];
    for (const double outputRate : {8000.0, 11025.0})
        for (const std::uint32_t framesPerRender : {512u, 4096u})
            cases.push_back({widest, kFiles[0], Wiring::EffectBeforePlay, outputRate, framesPerRender});

    for (const Case& test : cases) {
        const ToneFile& file = test.file;
        const ToneFile& other = test.other;
        const Wiring wiring = test.wiring;
        const double outputRate = test.outputRate;
        SCOPED_TRACE(std::string(file.what) + ", " + describe(wiring) + ", " + std::to_string(int(outputRate))
                     + " Hz by " + std::to_string(test.framesPerRender));
        platform::AVAudioSession::sharedInstance().resetForTesting();
        PrintCapture capture;
        auto outputOwner = std::make_unique<platform::OfflineOutput>(outputRate, test.framesPerRender);
        platform::OfflineOutput& output = *outputOwner;
        Rendered heard;
        platform::AVAudioFormat effectFormat(0.0, 0);
        {
            AUEnginePlayer player(std::move(outputOwner), platform::Bundle(bundle.path()));
            int nextFile = file.number;
            player.setFileNumberSourceForTesting([&nextFile] { return nextFile; });
            const auto plugin = builtPlugin();
            ASSERT_TRUE(plugin && plugin->auAudioUnit()) << "the built plug-in was not found";
            effectFormat = plugin->inputFormatForBus(0);

            switch (wiring) {
            case Wiring::EffectBeforePlay:
                player.connect(plugin);
                player.start();
                break;
            case Wiring::EffectAfterPlay:
                player.start();
                renderFrames(player, output, 4096, file.rate);
                player.connect(plugin);
                break;
            case Wiring::SecondFileAfterAnother:
                player.connect(plugin);
                nextFile = other.number;
                player.start();
                renderFrames(player, output, 4096, other.rate);
                player.load(pathOf(file));
                break;
            }
            ASSERT_TRUE(player.isPlaying());
            // A file loaded while playing is scheduled once the state queue has seen the stop
            // of the one before.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!player.playerForTesting()->hasFramesToRead() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Half a second of the file (and at least three renders), from a tenth of a second
            // after the wiring on.
            renderFrames(player, output, std::size_t(outputRate / 10), file.rate);
            heard = renderFrames(player, output,
                                 std::max<std::size_t>(std::size_t(outputRate / 2), 3 * test.framesPerRender),
                                 file.rate);
            player.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            drainMainQueue();
        }
        drainMainQueue();

        for (const auto* channel : {&heard.left, &heard.right}) {
            const char* side = channel == &heard.left ? "left" : "right";
            EXPECT_GT(rootMeanSquare(*channel), 0.1) << side;
            EXPECT_NEAR(toneFrequency(*channel, outputRate), kTone, 0.1) << side;
            EXPECT_LE(longestSilence(*channel), 1u) << side;
        }
        const Lines lines = capture.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind(kKernelProblem, 0) == 0; }),
                  0);
        // The effect takes stereo only: the format of a file of another channel count, which the
        // player hands it when wired in after Play, is refused on the way in and on the way
        // out, once each, and the effect keeps its own.
        Lines refusals;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(refusals),
                     [](const std::string& line) { return line.rfind(kRefusal, 0) == 0; });
        Lines expected;
        if (wiring == Wiring::EffectAfterPlay && file.channels != 2) {
            for (const char* bus : {"input", "output"})
                expected.push_back(std::string(kRefusal) + "AVAudioUnit 'Orv Zelk Pro' refused the format "
                                   + platform::AVAudioFormat(file.rate, file.channels).description() + " for its "
                                   + bus + " bus 0; the connection keeps " + effectFormat.description() + ".");
        }
        EXPECT_EQ(refusals, expected);
    }
    platform::AVAudioSession::sharedInstance().resetForTesting();
}
