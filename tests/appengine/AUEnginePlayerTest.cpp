// The container's engine player: the exact log and delegate calls of start, loop passes, stop and
// rewiring with and without an effect; an engine that cannot start; a refused session; missing
// and unreadable files, files that play no frame or fail midway; the random pick; the MIDI output
// block.

#include "src/app/engine/AUEnginePlayer.h"

#include "platform/audiodevice/PortAudioOutput.h"
#include "platform/avfaudio/AVAudioSession.h"
#include "platform/avfaudio/NullOutput.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "platform/foundation/Print.h"
#include "platform/peaklimiter/PeakLimiterAudioUnit.h"
#include "tests/support/SpoiledAudioFiles.h"
#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace platform;
using Lines = std::vector<std::string>;

// The application bundle the build made: its Resources hold 1.m4a … 80.m4a.
const std::filesystem::path kDemoAudio = ORV_DEMO_AUDIO_DIR;
Bundle demoBundle() { return Bundle(kDemoAudio.parent_path()); }
std::string demoPath(int number) { return (kDemoAudio / (std::to_string(number) + ".m4a")).string(); }

struct RecordingDelegate : AUEnginePlayerDelegate {
    void onPlayerStateChanged(bool playing) override
    {
        states.push_back(playing);
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }
    void onFileSelect(const std::string& file) override { files.push_back(file); }
    void onLoop(NSInteger count) override
    {
        loops.push_back(count);
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }

    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<bool> states;
    std::vector<std::string> files;
    std::vector<NSInteger> loops;
    bool onMainThread = true;
};

// An effect that declares a MIDI output, as the product's effect does.
class LimiterWithMidiOutput : public PeakLimiterAudioUnit {
public:
    std::vector<std::string> midiOutputNames() override { return {"MIDI Out"}; }
};

std::shared_ptr<AVAudioUnitEffect> makeLimiter(bool withMidiOutput)
{
    std::shared_ptr<AUAudioUnit> unit = withMidiOutput ? std::make_shared<LimiterWithMidiOutput>()
                                                       : std::make_shared<PeakLimiterAudioUnit>();
    return std::make_shared<AVAudioUnitEffect>(unit, PeakLimiterAudioUnit::peakLimiterDescription);
}

class AUEnginePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainQueue::markCurrentThreadAsMain();
        AVAudioSession::sharedInstance().resetForTesting();
        makePlayer(std::make_unique<OfflineOutput>(), demoBundle());
    }
    void TearDown() override
    {
        orv::test::drainMainQueue();
        player.reset();
        orv::test::drainMainQueue();
        AVAudioSession::sharedInstance().resetForTesting();
    }

    void makePlayer(std::unique_ptr<AudioOutput> output, Bundle resources)
    {
        player.reset();
        output_ = dynamic_cast<OfflineOutput*>(output.get());
        player = std::make_unique<AUEnginePlayer>(std::move(output), std::move(resources));
        player->setDelegate(delegate);
        player->setFileNumberSourceForTesting([this] { return nextFile; });
    }

    // Lines printed so far, cleared.
    Lines take()
    {
        Lines lines = capture.lines();
        capture.clear();
        return lines;
    }

    // Renders in blocks, each once the player has read ahead far enough, running the main queue
    // in between, until the delegate has heard of `passes` loop passes in all.
    void playUntilLoops(std::size_t passes)
    {
        const auto& node = *player->playerForTesting();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (delegate->loops.size() < passes && std::chrono::steady_clock::now() < deadline) {
            if (node.bufferedFrameCount() >= 512 || !node.hasFramesToRead())
                output_->render(512);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            orv::test::drainMainQueue();
        }
        ASSERT_GE(delegate->loops.size(), passes);
    }

    // Lets the player's threads finish what is under way, then runs the main queue.
    static void settle()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        orv::test::drainMainQueue();
    }

    orv::test::PrintCapture capture;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<AUEnginePlayer> player;
    OfflineOutput* output_ = nullptr;
    int nextFile = 4;
};

TEST_F(AUEnginePlayerTest, StartupConnectFirstPlayLoopsStopAndRestartThroughTheEffect)
{
    const auto effect = makeLimiter(true);
    player->connect(effect, [] { print("<completion>"); });
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: A new audio unit will be connected.",
                             "AUEnginePlayer: The audio unit reports MIDI output names. Assigning a handling block.",
                             "AUEnginePlayer: Audio unit was attached.",
                             "AUEnginePlayer::ERROR: There was a problem with the file processing format or the file "
                             "is nil (yet).",
                             "<completion>"}));
    EXPECT_TRUE(effect->auAudioUnit()->midiOutputEventBlock().isSameBlock(player->midiOutputBlockForTesting()));
    EXPECT_FALSE(player->engineForTesting().inputConnectionPoint(*player->engineForTesting().mainMixerNode(), 0));

    EXPECT_TRUE(player->toggle());
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio file at '" + demoPath(4) + "' was selected for loading into the player.",
                             "AUEnginePlayer: Player was (temporarily) disconnecting from the main mixer.",
                             "AUEnginePlayer: Audio unit was (temporarily) disconnecting from the player.",
                             "2",
                             "AUEnginePlayer: Audio unit re-connecting to the player.",
                             "AUEnginePlayer: Audio unit re-connectingto the main mixer.",
                             demoPath(4),
                             "AUEnginePlayer: Audio session was set active."}));
    EXPECT_EQ(delegate->files, Lines{demoPath(4)});
    EXPECT_TRUE(delegate->states.empty()); // the state report waits on the main queue
    orv::test::drainMainQueue();
    EXPECT_EQ(take(), Lines{"AUEnginePlayer: Audio engine starting."});
    EXPECT_EQ(delegate->states, std::vector<bool>{true});
    auto& engine = player->engineForTesting();
    EXPECT_EQ(engine.inputConnectionPoint(*effect, 0)->node, player->playerForTesting());
    EXPECT_EQ(engine.inputConnectionPoint(*engine.mainMixerNode(), 0)->node, effect);
    EXPECT_TRUE(AVAudioSession::sharedInstance().isActive());

    playUntilLoops(2);
    EXPECT_EQ(delegate->loops, (std::vector<NSInteger>{0, 1}));
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Current audio file '" + demoPath(4) + "' looped: 1.",
                             "AUEnginePlayer: Current audio file '" + demoPath(4) + "' looped: 2."}));
    EXPECT_EQ(player->loopCountForTesting(), 2);

    EXPECT_FALSE(player->toggle());
    EXPECT_EQ(take(), Lines{"AUEnginePlayer: Audio session was set active."});
    settle();
    EXPECT_EQ(take(), Lines{"AUEnginePlayer: Audio engine stopping."});
    EXPECT_EQ(delegate->states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(AVAudioSession::sharedInstance().isActive());
    // The pass the stop cut short reports nothing, and nothing is scheduled any more.
    EXPECT_EQ(delegate->loops.size(), 2u);
    EXPECT_FALSE(player->playerForTesting()->hasFramesToRead());

    nextFile = 80;
    EXPECT_TRUE(player->toggle());
    take();
    orv::test::drainMainQueue();
    playUntilLoops(3);
    EXPECT_EQ(delegate->loops, (std::vector<NSInteger>{0, 1, 0}));
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio engine starting.",
                             "AUEnginePlayer: Current audio file '" + demoPath(80) + "' looped: 1."}));
    EXPECT_TRUE(delegate->onMainThread);
    player->stop();
}

TEST_F(AUEnginePlayerTest, WithoutAnEffectThePlayerFeedsTheMainMixer)
{
    EXPECT_TRUE(player->toggle());
    orv::test::drainMainQueue();
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio file at '" + demoPath(4) + "' was selected for loading into the player.",
                             "AUEnginePlayer: The player was connected to the mainMixerNode.",
                             demoPath(4),
                             "AUEnginePlayer: Audio session was set active.",
                             "AUEnginePlayer: Audio engine starting."}));
    auto& engine = player->engineForTesting();
    EXPECT_EQ(engine.inputConnectionPoint(*engine.mainMixerNode(), 0)->node, player->playerForTesting());
    playUntilLoops(1);
    EXPECT_EQ(delegate->loops, std::vector<NSInteger>{0});

    // The state block of a second start() changes nothing; the start still loads a new file,
    // stopping and playing the player node around the rewiring. That stop ends the pass under way,
    // whose completion, the player still playing, reports a pass and schedules the new file.
    nextFile = 5;
    take();
    player->start();
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio file at '" + demoPath(5) + "' was selected for loading into the player.",
                             "AUEnginePlayer: The player was connected to the mainMixerNode.",
                             demoPath(5)}));
    EXPECT_TRUE(player->playerForTesting()->isPlaying());
    // The report comes through the player's state queue: waited for, however busy the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (delegate->loops.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        orv::test::drainMainQueue();
    }
    settle();
    EXPECT_EQ(take(), Lines{"AUEnginePlayer: Current audio file '" + demoPath(5) + "' looped: 1."});
    EXPECT_EQ(delegate->loops, (std::vector<NSInteger>{0, 0}));
    EXPECT_EQ(player->fileForTesting()->url(), std::filesystem::path(demoPath(5)));
    EXPECT_TRUE(player->playerForTesting()->hasFramesToRead());

    // stop() while idle does nothing.
    player->stop();
    player->stop();
    settle();
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio session was set active.", "AUEnginePlayer: Audio engine stopping."}));
    EXPECT_EQ(delegate->states, (std::vector<bool>{true, false}));
}

TEST_F(AUEnginePlayerTest, ConnectRewiresWhilePlayingAndRemovesTheEffectWithOneDirectWiring)
{
    player->toggle();
    orv::test::drainMainQueue();
    take();
    auto& engine = player->engineForTesting();
    const auto effect = makeLimiter(false);
    bool playingInCompletion = false;
    player->connect(effect, [&] {
        playingInCompletion = player->playerForTesting()->isPlaying();
        print("<completion>");
    });
    EXPECT_TRUE(playingInCompletion);
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: A new audio unit will be connected.",
                             "AUEnginePlayer: Audio unit was attached.",
                             "AUEnginePlayer: Audio Unit was connected to the player.",
                             "AUEnginePlayer: Audio Unit was connected to the main mixer.",
                             "<completion>"}));
    EXPECT_EQ(engine.inputConnectionPoint(*effect, 0)->node, player->playerForTesting());
    EXPECT_EQ(effect->inputFormatForBus(0), AVAudioFormat(44100.0, 2));
    EXPECT_TRUE(effect->auAudioUnit()->renderResourcesAllocated());
    EXPECT_FALSE(effect->auAudioUnit()->midiOutputEventBlock()); // no MIDI output declared, no block
    playUntilLoops(1); // the loop goes on through the effect
    take();

    player->disconnect();
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer::WARNING: Function connect() with argument 'nil' causes disconnection.",
                             "AUEnginePlayer: Audio unit was disconnecting and detaching.",
                             "AUEnginePlayer: Performed audio unit disconnection.",
                             "AUEnginePlayer: The audio unit was set to 'nil'."}));
    EXPECT_EQ(effect->engine(), nullptr);
    EXPECT_EQ(engine.inputConnectionPoint(*engine.mainMixerNode(), 0)->node, player->playerForTesting());
    EXPECT_FALSE(engine.inputConnectionPoint(*engine.mainMixerNode(), 1));
    EXPECT_TRUE(player->playerForTesting()->isPlaying());

    // finalize(): stop, then the disconnection again, now without a unit.
    player->finalize();
    settle();
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio session was set active.",
                             "AUEnginePlayer::WARNING: Function connect() with argument 'nil' causes disconnection.",
                             "AUEnginePlayer: Performed audio unit disconnection.",
                             "AUEnginePlayer: The audio unit was set to 'nil'.",
                             "AUEnginePlayer: Audio engine stopping."}));
}

TEST_F(AUEnginePlayerTest, ConnectNilBeforeAnyFileReportsTheMissingFormat)
{
    player->connect(nullptr, [] { print("<completion>"); });
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer::WARNING: Function connect() with argument 'nil' causes disconnection.",
                             "AUEnginePlayer: ERROR: There is a problem with the audio file processing format.",
                             "<completion>",
                             "AUEnginePlayer: The audio unit was set to 'nil'."}));
}

TEST_F(AUEnginePlayerTest, AnEngineThatCannotStartLeavesThePlayerIdleWithNothingScheduled)
{
    makePlayer(std::make_unique<PortAudioOutput>(std::optional<int>(987654)), demoBundle());
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(player->toggle());
        const Lines lines = take();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], "AUEnginePlayer: Audio session was set active.");
        EXPECT_EQ(lines[4].rfind("AUEnginePlayer::ERROR: Could not start audio engine. error: Error Domain=", 0), 0u)
            << lines[4];
        EXPECT_EQ(lines[4].back(), '.');
        settle();
        EXPECT_TRUE(take().empty()); // no starting line
        EXPECT_TRUE(delegate->states.empty());
        EXPECT_FALSE(player->isPlaying());
        // Failed starts do not pile scheduled files up.
        EXPECT_FALSE(player->playerForTesting()->hasFramesToRead());
    }
    EXPECT_TRUE(delegate->loops.empty());
}

TEST_F(AUEnginePlayerTest, ARefusedSessionEndsTheStartButAStopStillReports)
{
    AVAudioSession::sharedInstance().setRefusalForTesting(NSError{"OrvTest", 7, "refused"});
    EXPECT_FALSE(player->toggle());
    settle();
    const Lines lines = take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "AUEnginePlayer::ERROR: Could not set audio session active true. system error: "
                        "Error Domain=OrvTest Code=7 \"refused\".");
    EXPECT_FALSE(player->playerForTesting()->hasFramesToRead());
    EXPECT_FALSE(player->engineForTesting().isRunning());

    AVAudioSession::sharedInstance().setRefusalForTesting(std::nullopt);
    EXPECT_TRUE(player->toggle());
    orv::test::drainMainQueue();
    AVAudioSession::sharedInstance().setRefusalForTesting(NSError{"OrvTest", 8, "busy"});
    take();
    EXPECT_FALSE(player->toggle());
    settle();
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer::ERROR: Could not set audio session active false. system error: "
                             "Error Domain=OrvTest Code=8 \"busy\".",
                             "AUEnginePlayer: Audio engine stopping."}));
    EXPECT_EQ(delegate->states, (std::vector<bool>{true, false}));
}

TEST_F(AUEnginePlayerTest, MissingAndUnreadableFiles)
{
    orv::test::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "Resources");
    std::filesystem::copy_file(demoPath(6), folder.path() / "Resources" / "6.m4a");
    std::ofstream(folder.path() / "Resources" / "5.m4a") << "not audio";
    makePlayer(std::make_unique<OfflineOutput>(), Bundle(folder.path()));
    const std::string six = (folder.path() / "Resources" / "6.m4a").string();
    const std::string five = (folder.path() / "Resources" / "5.m4a").string();

    // Not found, nothing loaded yet: with nothing to schedule the start ends, idle.
    nextFile = 9;
    EXPECT_FALSE(player->toggle());
    settle();
    EXPECT_EQ(take(),
              (Lines{"AUEnginePlayer::ERROR: The audio file '9.m4a' was not found inside the resource folder "
                     "for the app.",
                     "AUEnginePlayer: Audio session was set active.",
                     "AUEnginePlayer::ERROR: `file` parameter must not be nil."}));
    EXPECT_FALSE(player->fileURLForTesting());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->engineForTesting().isRunning());
    EXPECT_TRUE(delegate->states.empty());
    player->stop();

    nextFile = 6;
    player->toggle();
    player->stop();
    settle();
    take();

    // Unreadable: the URL moves on, the file stays the last one that opened.
    nextFile = 5;
    player->toggle();
    settle();
    const Lines lines = take();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "AUEnginePlayer: Audio file at '" + five + "' was selected for loading into the player.");
    EXPECT_EQ(lines[1].rfind("AUEnginePlayer::ERROR: Could not create AVAudioFile instance for URL 'Optional(file://"
                                 + five + ")'. error: Error Domain=NSOSStatusErrorDomain Code=",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(lines[2], five);
    EXPECT_EQ(player->fileURLForTesting(), std::filesystem::path(five));
    EXPECT_EQ(player->fileForTesting()->url(), std::filesystem::path(six));
    EXPECT_EQ(delegate->files, Lines{six});
    // The earlier file sounds and loops under the new file's name.
    playUntilLoops(1);
    EXPECT_EQ(take(), Lines{"AUEnginePlayer: Current audio file '" + five + "' looped: 1."});
    player->stop();
}

std::size_t countLinesStartingWith(const Lines& lines, const std::string& prefix)
{
    return std::size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// A file that plays no frame ends playback with a line that names it and says why, instead of
// being scheduled again and again at full speed, silent, while the player says it plays. The
// output runs in real time on its own thread, as in the application.
TEST_F(AUEnginePlayerTest, AFileThatPlaysNoFrameEndsPlaybackWithOneReportInsteadOfLoopingSilently)
{
    orv::test::TemporaryFolder folder;
    orv::test::writeSpoiledLoops(demoPath(4), folder.path() / "Resources");
    struct Case {
        const char* what;
        int number;
        std::string failurePrefix; // the line that names the file and the reason, up to the reason
        std::string reason; // part of the reason
        bool started; // whether the start got as far as the engine
    };
    const auto path = [&](int number) {
        return (folder.path() / "Resources" / (std::to_string(number) + ".m4a")).string();
    };
    const std::string couldNotPlay = "AUEnginePlayer::ERROR: Could not play the audio file '";
    const Case cases[] = {
        {"undecodable from its start", orv::test::kUndecodableLoop,
         couldNotPlay + path(orv::test::kUndecodableLoop) + "'. error: Error Domain=NSOSStatusErrorDomain Code=",
         "\"The audio data could not be decoded (", true},
        {"without a frame", orv::test::kEmptyLoop,
         couldNotPlay + path(orv::test::kEmptyLoop) + "'. error: Error Domain=NSOSStatusErrorDomain Code=",
         "\"The audio file holds no frames\".", true},
        {"unopenable", orv::test::kUnopenableLoop,
         "AUEnginePlayer::ERROR: Could not create AVAudioFile instance for URL 'Optional(file://"
             + path(orv::test::kUnopenableLoop) + ")'. error: Error Domain=NSOSStatusErrorDomain Code=",
         "\"The audio file", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        delegate = std::make_shared<RecordingDelegate>();
        makePlayer(std::make_unique<NullOutput>(), Bundle(folder.path()));
        nextFile = test.number;
        take();
        EXPECT_EQ(player->toggle(), test.started);
        // Until the player has given up, then a few hundred milliseconds more of output: a pass
        // that fails at once would have been rescheduled thousands of times by then.
        Lines lines;
        const auto runFor = [&](std::chrono::milliseconds time, const std::function<bool()>& done) {
            const auto until = std::chrono::steady_clock::now() + time;
            while (std::chrono::steady_clock::now() < until && !done()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                orv::test::drainMainQueue();
                for (std::string& line : take())
                    lines.push_back(std::move(line));
            }
        };
        runFor(std::chrono::seconds(10), [&] { return !player->isPlaying(); });
        runFor(std::chrono::milliseconds(300), [] { return false; });
        EXPECT_EQ(countLinesStartingWith(lines, "AUEnginePlayer: Current audio file '"), 0u);
        EXPECT_TRUE(delegate->loops.empty());
        ASSERT_EQ(countLinesStartingWith(lines, test.failurePrefix), 1u) << testing::PrintToString(lines);
        const std::string failure = *std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(test.failurePrefix, 0) == 0;
        });
        EXPECT_EQ(failure.substr(failure.size() - 2), "\".");
        EXPECT_NE(failure.find(test.reason), std::string::npos) << failure;
        if (test.started) {
            // Started, then stopped by the failure: the window is told both, in that order.
            EXPECT_EQ(delegate->states, (std::vector<bool>{true, false}));
            EXPECT_EQ(lines.back(), "AUEnginePlayer: Audio engine stopping.");
            EXPECT_FALSE(AVAudioSession::sharedInstance().isActive());
        } else {
            // Nothing to schedule: the start ends before the engine, and nobody hears of a start.
            EXPECT_EQ(lines.back(), "AUEnginePlayer::ERROR: `file` parameter must not be nil.");
            EXPECT_TRUE(delegate->states.empty());
        }
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(player->playerForTesting()->isPlaying());
        EXPECT_FALSE(player->playerForTesting()->hasFramesToRead());
        EXPECT_FALSE(player->engineForTesting().isRunning());

        // Play again, now a good file: it starts and plays.
        nextFile = orv::test::kGoodLoop;
        EXPECT_TRUE(player->toggle());
        player->stop();
        settle();
        AVAudioSession::sharedInstance().resetForTesting();
    }
}

// A file whose sound data was cut off in its middle plays the part that decodes, and each such
// pass is one loop pass: reported once, then the file begins again.
TEST_F(AUEnginePlayerTest, AFileThatFailsMidwayPlaysItsDecodablePartOncePerPass)
{
    orv::test::TemporaryFolder folder;
    orv::test::writeSpoiledLoops(demoPath(4), folder.path() / "Resources");
    const auto cutPath = folder.path() / "Resources" / (std::to_string(orv::test::kCutLoop) + ".m4a");
    // The decodable part, read up to the error as the player's own reader meets it.
    std::vector<float> decodable[2];
    double fileRate = 0;
    {
        AVAudioFile file(cutPath);
        fileRate = file.sampleRate();
        std::vector<float> left(1024), right(1024);
        float* channels[2] = {left.data(), right.data()};
        try {
            while (const std::uint32_t count = file.read(channels, 1024)) {
                decodable[0].insert(decodable[0].end(), left.begin(), left.begin() + count);
                decodable[1].insert(decodable[1].end(), right.begin(), right.begin() + count);
            }
            ADD_FAILURE() << "the cut file read to its end";
        } catch (const NSErrorException&) {
        }
    }
    const std::size_t pass = decodable[0].size();
    // The player reads at most one ring ahead of what is rendered, so after rendering this much
    // exactly two passes have ended.
    const std::size_t rendered =
        3 * pass - AVAudioPlayerNode::ringFrameCount(fileRate, AudioOutput::kDefaultSampleRate) - 4096;
    ASSERT_GT(rendered, 2 * pass) << "the cut leaves too little to tell the passes apart";

    makePlayer(std::make_unique<OfflineOutput>(), Bundle(folder.path()));
    nextFile = orv::test::kCutLoop;
    ASSERT_TRUE(player->toggle());
    orv::test::drainMainQueue();
    take();
    const auto& node = *player->playerForTesting();
    std::vector<float> out[2] = {std::vector<float>(rendered), std::vector<float>(rendered)};
    for (std::size_t done = 0; done < rendered;) {
        const auto block = std::uint32_t(std::min<std::size_t>(512, rendered - done));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The loop never runs dry: each block waits until the player has read that far ahead.
        while (node.bufferedFrameCount() < block && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        float* channels[2] = {out[0].data() + done, out[1].data() + done};
        output_->render(block, channels);
        done += block;
    }
    settle();
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < rendered; ++i)
            ASSERT_EQ(out[c][i], decodable[c][i % pass]) << "channel " << c << " frame " << i;
    EXPECT_EQ(delegate->loops, (std::vector<NSInteger>{0, 1}));
    const std::string cut = cutPath.string();
    EXPECT_EQ(take(),
              (Lines{"AUEnginePlayer: Current audio file '" + cut + "' looped: 1.",
                     "AUEnginePlayer: Current audio file '" + cut + "' looped: 2."}));
    EXPECT_TRUE(player->isPlaying());
    player->stop();
}

TEST_F(AUEnginePlayerTest, TheRandomPickDrawsEveryNumberFromOneToEighty)
{
    orv::test::TemporaryFolder empty;
    makePlayer(std::make_unique<OfflineOutput>(), Bundle(empty.path()));
    player->setFileNumberSourceForTesting(nullptr);
    std::set<int> drawn;
    for (int i = 0; i < 1500; ++i) {
        player->start();
        player->stop();
        for (const std::string& line : take()) {
            const std::string prefix = "AUEnginePlayer::ERROR: The audio file '";
            if (line.rfind(prefix, 0) == 0)
                drawn.insert(std::stoi(line.substr(prefix.size())));
        }
        if (i % 100 == 0)
            orv::test::drainMainQueue();
    }
    EXPECT_EQ(drawn.size(), 80u);
    EXPECT_EQ(*drawn.begin(), 1);
    EXPECT_EQ(*drawn.rbegin(), 80);
}

TEST_F(AUEnginePlayerTest, MidiOutputBlockCopiesAtMostThreeBytesAndLogsOnTheMainQueue)
{
    const AUMIDIOutputEventBlock& block = player->midiOutputBlockForTesting();
    const std::uint8_t bytes[5] = {144, 60, 100, 7, 9};
    struct Case {
        AUEventSampleTime time;
        NSInteger length;
    };
    const Case cases[] = {{512, 3}, {1024, 2}, {77, 5}, {0, 0}};
    {
        orv::test::AllocationCounter allocations;
        for (const Case& event : cases)
            EXPECT_EQ(block(event.time, 0, event.length, bytes), noErr);
        if (orv::test::AllocationCounter::supported()) {
            EXPECT_EQ(allocations.count(), 0u);
        }
    }
    EXPECT_TRUE(take().empty()); // nothing printed on the calling (render) thread
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Lines lines;
    while (lines.size() < 7 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        orv::test::drainMainQueue();
        for (auto& line : take())
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (Lines{"AUEnginePlayer: MIDI event from audio unit at: 512, data: 144, 60, 100",
                            "AUEnginePlayer::WARNING: The MIDI data length is not as expected.",
                            "AUEnginePlayer: MIDI event from audio unit at: 1024, data: 144, 60",
                            "AUEnginePlayer::WARNING: The MIDI data length is not as expected.",
                            "AUEnginePlayer: MIDI event from audio unit at: 77, data: 144, 60, 100",
                            "AUEnginePlayer::WARNING: The MIDI data length is not as expected.",
                            "AUEnginePlayer: MIDI event from audio unit at: 0, data: "}));
}

// An effect built as the product's is: it presents a wrapped peak limiter's busses as its own,
// never reports itself allocated, and at each allocation copies its output format onto the
// limiter's input bus, which an allocated limiter refuses (the product logs a warning then).
class WrappingEffect : public AUAudioUnit {
public:
    WrappingEffect() : AUAudioUnit(AudioComponentDescription{fourCC("aumf"), fourCC("wrap"), fourCC("Orvt"), 0, 0}) {}
    AUAudioUnitBusArray& inputBusses() override { return limiter->inputBusses(); }
    AUAudioUnitBusArray& outputBusses() override { return limiter->outputBusses(); }
    AUInternalRenderBlock internalRenderBlock() override { return limiter->internalRenderBlock(); }
    void allocateRenderResources() override
    {
        lifeCycle += 'A';
        try {
            limiter->inputBusses()[0].setFormat(limiter->outputBusses()[0].format());
        } catch (const NSErrorException&) {
            ++refusedFormats;
        }
        limiter->setMaximumFramesToRender(maximumFramesToRender());
        limiter->allocateRenderResources();
    }
    void deallocateRenderResources() override
    {
        lifeCycle += 'D';
        limiter->deallocateRenderResources();
    }

    const std::shared_ptr<PeakLimiterAudioUnit> limiter = std::make_shared<PeakLimiterAudioUnit>();
    std::string lifeCycle; // 'A' for each allocation, 'D' for each deallocation, in order
    int refusedFormats = 0;
};

// The engine allocates such an effect once while it is connected, releases it when it is
// disconnected or the engine stops, and so never sets a format on it while it is allocated. It
// used to allocate again at every change of the graph and never release it.
TEST_F(AUEnginePlayerTest, AnEffectThatNeverReportsItsAllocationIsAllocatedOncePerConnection)
{
    const auto unit = std::make_shared<WrappingEffect>();
    player->connect(std::make_shared<AVAudioUnitEffect>(unit, unit->componentDescription()));
    struct Step {
        const char* what;
        std::function<void()> run;
        std::string lifeCycle; // all so far
        bool allocated;
    };
    const Step steps[] = {
        {"connected before any file", [] {}, "", false},
        {"play", [&] { player->start(); }, "A", true},
        {"stop", [&] { player->stop(); }, "AD", false},
        {"play again", [&] { player->start(); }, "ADA", true},
        // The player takes the effect out of the graph and wires it in again.
        {"another file while playing", [&] { player->load(demoPath(5)); }, "ADADA", true},
        {"stop again", [&] { player->stop(); }, "ADADAD", false},
        {"play a third time", [&] { player->start(); }, "ADADADA", true},
        {"the effect taken out", [&] { player->disconnect(); }, "ADADADAD", false},
    };
    for (const Step& step : steps) {
        step.run();
        if (player->isPlaying())
            playUntilLoops(delegate->loops.size() + 1); // the graph is rendered, through the effect or not
        EXPECT_EQ(unit->lifeCycle, step.lifeCycle) << step.what;
        EXPECT_EQ(unit->limiter->renderResourcesAllocated(), step.allocated) << step.what;
        EXPECT_EQ(unit->refusedFormats, 0) << step.what;
    }
    player->stop();
    settle();
}

} // namespace

namespace {

// Play and stop on one thread while the effect is wired in and out on another, with a real render
// thread pulling the graph all along (run under ThreadSanitizer).
TEST(AUEnginePlayerConcurrency, ToggleAndConnectFromTwoThreadsWhileRendering)
{
    platform::MainQueue::markCurrentThreadAsMain();
    platform::AVAudioSession::sharedInstance().resetForTesting();
    {
        AUEnginePlayer player(std::make_unique<platform::NullOutput>(44100.0, 64), demoBundle());
        int draw = 0;
        player.setFileNumberSourceForTesting([&draw] { return 1 + (draw++ % 80); });
        std::atomic<bool> done{false};
        std::thread instantiation([&] {
            for (int round = 0; round < 15 && !done; ++round) {
                player.connect(makeLimiter(round % 2 == 0));
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                if (round % 3 == 0)
                    player.connect(nullptr);
            }
        });
        for (int round = 0; round < 20; ++round) {
            player.toggle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            orv::test::drainMainQueue();
        }
        done = true;
        instantiation.join();
        player.stop();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_FALSE(player.engineForTesting().isRunning());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        orv::test::drainMainQueue();
    }
    orv::test::drainMainQueue();
}

} // namespace

// A delegate that stops the player when it hears of a new file: the player must not be holding
// anything the stop waits for.
struct StoppingDelegate : RecordingDelegate {
    void onFileSelect(const std::string& file) override
    {
        RecordingDelegate::onFileSelect(file);
        if (player != nullptr && player->isPlaying())
            player->stop();
    }
    AUEnginePlayer* player = nullptr;
};

TEST_F(AUEnginePlayerTest, ADelegateMayStopThePlayerWhenAFileIsSelected)
{
    auto stopping = std::make_shared<StoppingDelegate>();
    stopping->player = player.get();
    player->setDelegate(stopping);
    player->connect(makeLimiter(false));
    ASSERT_TRUE(player->toggle());
    orv::test::drainMainQueue();
    take();

    // A deadlock would hang the whole suite; give it a bounded wait and end loudly instead.
    auto loading = std::async(std::launch::async, [this] { player->load(demoPath(5)); });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "load() deadlocked with a delegate that stops the player\n");
        std::abort();
    }
    settle();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(stopping->files.back(), demoPath(5));
    // The stop happened between the file's selection and the rewiring to it, which then finds the
    // player idle and leaves it so.
    EXPECT_EQ(take(), (Lines{"AUEnginePlayer: Audio file at '" + demoPath(5) + "' was selected for loading into the player.",
                             "AUEnginePlayer: Audio session was set active.",
                             "AUEnginePlayer: Player was (temporarily) disconnecting from the main mixer.",
                             "AUEnginePlayer: Audio unit was (temporarily) disconnecting from the player.",
                             "2",
                             "AUEnginePlayer: Audio unit re-connecting to the player.",
                             "AUEnginePlayer: Audio unit re-connectingto the main mixer.",
                             "AUEnginePlayer: Audio engine stopping."}));
    EXPECT_EQ(stopping->states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(player->playerForTesting()->isPlaying());
}

// A player destroyed (its window closed) while its start, loop and stop reports wait on the main
// queue: the reports find no player and run nothing.
TEST_F(AUEnginePlayerTest, ReportsWaitingOnTheMainQueueSkipAPlayerThatIsGone)
{
    player->connect(makeLimiter(false));
    ASSERT_TRUE(player->toggle());
    const std::size_t startReport = MainQueue::pendingCount();
    ASSERT_GE(startReport, 1u);
    // Render through the file, without running the main queue, until the loop's report waits too.
    const auto& node = *player->playerForTesting();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (MainQueue::pendingCount() == startReport && std::chrono::steady_clock::now() < deadline) {
        if (node.bufferedFrameCount() >= 512 || !node.hasFramesToRead())
            output_->render(512);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_GT(MainQueue::pendingCount(), startReport) << "a loop report is waiting";
    player->stop();
    take();

    player.reset();
    orv::test::drainMainQueue();
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(delegate->states.empty());
    EXPECT_TRUE(delegate->loops.empty());
}
