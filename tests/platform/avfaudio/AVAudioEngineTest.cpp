// The engine's graph and render path: player → effect → main mixer → output rendered offline, the
// effect's pulled input and time stamps, gapless re-scheduling, completions, rate conversion in the
// mixer and in the player against the closed form, formats a node refuses, what became of each
// scheduled file, a ring that cannot be had, completions that stop their player, nothing of a
// stopped file through the converters downstream, a render callback free of allocations and
// locks, the start failure without a device, and rewiring while the output runs.

#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/audiodevice/PortAudioOutput.h"
#include "platform/audiofile/AVAudioFile.h"
#include "platform/audiofile/AVAudioPlayerNode.h"
#include "platform/avfaudio/AVAudioUnit.h"
#include "platform/avfaudio/NullOutput.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "platform/peaklimiter/PeakLimiterAudioUnit.h"
#include "tests/support/SpoiledAudioFiles.h"
#include "tests/support/StereoSignal.h"
#include "tests/support/ToneFiles.h"
#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace platform;

const std::filesystem::path kDemoAudio = ORV_DEMO_AUDIO_DIR;
std::filesystem::path loopPath(int number) { return kDemoAudio / (std::to_string(number) + ".m4a"); }

using Stereo = orv::test::StereoSignal;

Stereo decodeAll(const std::filesystem::path& path)
{
    AVAudioFile file(path);
    Stereo out;
    out.channel(0).resize(std::size_t(file.length()));
    out.channel(1).resize(std::size_t(file.length()));
    float* channels[2] = {out.channel(0).data(), out.channel(1).data()};
    EXPECT_EQ(file.read(channels, std::uint32_t(file.length())), std::uint32_t(file.length()));
    return out;
}

// Pulls `frames` frames from the offline output in blocks of its render size, each once the player
// has read far enough ahead for it from a file at `fileRate` (or has nothing left to read), so the
// render never outruns the decoder. A file at another rate than the output's is converted, which
// may look a few frames further ahead. A player that never reads that far ahead fails the test
// (and the rest is rendered without waiting).
Stereo renderWhenReady(OfflineOutput& output, const AVAudioPlayerNode& player, std::size_t frames,
                       std::optional<double> fileRate = std::nullopt)
{
    Stereo out;
    out.channel(0).resize(frames);
    out.channel(1).resize(frames);
    std::size_t done = 0;
    bool waiting = true;
    while (done < frames) {
        const auto block = std::uint32_t(std::min<std::size_t>(output.maximumFramesPerRender(), frames - done));
        const auto needed = fileRate && *fileRate != output.sampleRate()
                                ? std::uint32_t(std::ceil(block * *fileRate / output.sampleRate())) + 8
                                : block;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waiting && player.bufferedFrameCount() < needed && player.hasFramesToRead()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the player never read " << needed << " frames ahead for a render of " << block;
                waiting = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        float* channels[2] = {out.channel(0).data() + done, out.channel(1).data() + done};
        output.render(block, channels);
        done += block;
    }
    return out;
}

template <class Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A stereo effect that halves what it pulls and keeps the first pulled samples and time stamps
// (in memory it owns from allocation on, so the render thread never allocates).
class HalvingRecorder : public AUAudioUnit {
public:
    static constexpr std::size_t kRecorded = 1 << 16;

    HalvingRecorder() : AUAudioUnit(AudioComponentDescription{fourCC("aufx"), fourCC("hlvr"), fourCC("Orvt"), 0, 0})
    {
        inputs_ = std::make_unique<AUAudioUnitBusArray>(
            this, AUAudioUnitBusType::input,
            std::vector{std::make_shared<AUAudioUnitBus>(AVAudioFormat(48000.0, 2))});
        outputs_ = std::make_unique<AUAudioUnitBusArray>(
            this, AUAudioUnitBusType::output,
            std::vector{std::make_shared<AUAudioUnitBus>(AVAudioFormat(48000.0, 2))});
    }
    AUAudioUnitBusArray& inputBusses() override { return *inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return *outputs_; }
    void allocateRenderResources() override
    {
        recorded[0].assign(kRecorded, 0.0f);
        recorded[1].assign(kRecorded, 0.0f);
        sampleTimes.assign(4096, -1.0);
        AUAudioUnit::allocateRenderResources();
    }
    AUInternalRenderBlock internalRenderBlock() override
    {
        return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                      NSInteger, AudioBufferList* output, const AURenderEvent*,
                      const AURenderPullInputBlock& pull) -> AUAudioUnitStatus {
            if (!pull)
                return kAudioUnitErr_NoConnection;
            StereoAudioBufferList input;
            input.mNumberBuffers = 2;
            input.mBuffers[0] = {1, frames * 4, nullptr};
            input.mBuffers[1] = {1, frames * 4, nullptr};
            if (const auto status = pull(flags, timestamp, frames, 0, input.list()); status != noErr)
                return status;
            if (calls < sampleTimes.size())
                sampleTimes[calls] = timestamp->mSampleTime;
            ++calls;
            for (std::uint32_t c = 0; c < 2; ++c) {
                const auto* in = static_cast<const float*>(input.mBuffers[c].mData);
                auto* out = static_cast<float*>(output->mBuffers[c].mData);
                for (std::uint32_t i = 0; i < frames; ++i) {
                    if (recordedFrames + i < kRecorded)
                        recorded[c][recordedFrames + i] = in[i];
                    out[i] = 0.5f * in[i];
                }
            }
            recordedFrames += frames;
            return noErr;
        };
    }

    std::vector<float> recorded[2];
    std::vector<double> sampleTimes;
    std::size_t recordedFrames = 0;
    std::size_t calls = 0;

private:
    std::unique_ptr<AUAudioUnitBusArray> inputs_;
    std::unique_ptr<AUAudioUnitBusArray> outputs_;
};

// A source of a sine of `frequency` in every channel of its output format.
class SineNode : public AVAudioNode {
public:
    explicit SineNode(double frequency) : frequency_(frequency) {}
    NSUInteger numberOfOutputs() const override { return 1; }
    AUAudioUnitStatus render(AVAudioRenderGraph&, const AVAudioRenderConnection& connection, const AudioTimeStamp&,
                             AUAudioFrameCount frames, AudioBufferList& output) noexcept override
    {
        const double rate = connection.format.sampleRate();
        for (std::uint32_t c = 0; c < output.mNumberBuffers; ++c) {
            auto* out = static_cast<float*>(output.mBuffers[c].mData);
            for (std::uint32_t i = 0; i < frames; ++i)
                out[i] = float(std::sin(2.0 * M_PI * frequency_ * double(frame_ + i) / rate));
        }
        frame_ += frames;
        return noErr;
    }

private:
    double frequency_;
    std::int64_t frame_ = 0;
};

struct OfflineEngine {
    explicit OfflineEngine(double rate = 44100.0, std::uint32_t framesPerRender = AudioOutput::kDefaultFramesPerRender)
    {
        auto made = std::make_unique<OfflineOutput>(rate, framesPerRender);
        output = made.get();
        engine = std::make_unique<AVAudioEngine>(std::move(made));
    }
    OfflineOutput* output;
    std::unique_ptr<AVAudioEngine> engine;
};

TEST(AVAudioEngine, ConnectsThroughTheMixerAndBreaksReplacedConnections)
{
    OfflineEngine rig;
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto effect = std::make_shared<AVAudioUnitEffect>(std::make_shared<HalvingRecorder>(), AudioComponentDescription{});
    engine.attach(player);
    engine.attach(effect);
    const auto mixer = engine.mainMixerNode();
    // The main mixer comes connected to the output in the output's format.
    ASSERT_TRUE(engine.outputConnectionPoint(*mixer, 0));
    EXPECT_EQ(engine.outputConnectionPoint(*mixer, 0)->node, engine.outputNode());
    EXPECT_EQ(engine.outputNode()->outputFormatForBus(0), AVAudioFormat(44100.0, 2));

    const AVAudioFormat mono(22050.0, 1);
    engine.connect(player, mixer, mono);
    EXPECT_EQ(player->outputFormatForBus(0), mono);
    EXPECT_EQ(mixer->inputFormatForBus(0), mono);
    EXPECT_EQ(mixer->nextAvailableInputBus(), 1u);

    // The same source connected anew leaves its old connection; a nil format keeps the source's.
    engine.connect(player, effect, std::nullopt);
    EXPECT_FALSE(engine.inputConnectionPoint(*mixer, 0));
    EXPECT_EQ(effect->inputFormatForBus(0), mono);
    EXPECT_EQ(effect->outputFormatForBus(0), mono); // an effect's output follows its input
    engine.connect(effect, mixer, std::nullopt);
    EXPECT_EQ(engine.inputConnectionPoint(*mixer, 0)->node, effect);

    engine.disconnectNodeInput(mixer);
    EXPECT_FALSE(engine.inputConnectionPoint(*mixer, 0));
    engine.detach(effect);
    EXPECT_FALSE(engine.inputConnectionPoint(*effect, 0));
    EXPECT_EQ(effect->engine(), nullptr);
}

TEST(AVAudioEngine, RendersPlayerThroughEffectAndMixerAndTheEffectSeesItsPulledInput)
{
    OfflineEngine rig;
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto recorder = std::make_shared<HalvingRecorder>();
    auto effect = std::make_shared<AVAudioUnitEffect>(recorder, AudioComponentDescription{});
    auto file = std::make_shared<AVAudioFile>(loopPath(3));
    engine.attach(player);
    engine.attach(effect);
    engine.connect(player, effect, file->processingFormat());
    engine.connect(effect, engine.mainMixerNode(), file->processingFormat());
    player->scheduleFile(file, std::nullopt, nullptr);
    engine.start();
    EXPECT_TRUE(recorder->renderResourcesAllocated());
    EXPECT_EQ(recorder->maximumFramesToRender(), AVAudioRenderGraph::kMaximumFramesToRender);
    player->play();

    const std::size_t frames = 20000;
    const Stereo rendered = renderWhenReady(*rig.output, *player, frames);
    const Stereo source = decodeAll(loopPath(3));
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < frames; i += 97) {
            ASSERT_EQ(recorder->recorded[c][i], source.channel(c)[i]) << c << ":" << i;
            ASSERT_EQ(rendered.channel(c)[i], 0.5f * source.channel(c)[i]) << c << ":" << i;
        }
    // One pull per 512-frame block, stamped with the frames pulled before it.
    ASSERT_GE(recorder->calls, 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(recorder->sampleTimes[k], double(512 * k));
    engine.stop();
}

TEST(AVAudioPlayerNode, PlaysAFileScheduledTwiceWithoutAGapAndCompletesEachOnce)
{
    OfflineEngine rig;
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto file = std::make_shared<AVAudioFile>(loopPath(7));
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode(), file->processingFormat());
    std::atomic<int> completions{0};
    player->scheduleFile(file, std::nullopt, [&] { ++completions; });
    player->scheduleFile(file, std::nullopt, [&] { ++completions; });
    engine.start();
    player->play();

    const Stereo source = decodeAll(loopPath(7));
    const std::size_t length = source.frames();
    const Stereo rendered = renderWhenReady(*rig.output, *player, 2 * length + 1000);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < 2 * length; ++i)
            ASSERT_EQ(rendered.channel(c)[i], source.channel(c)[i % length]) << "channel " << c << " frame " << i;
        for (std::size_t i = 2 * length; i < rendered.frames(); ++i)
            ASSERT_EQ(rendered.channel(c)[i], 0.0f); // then silence: nothing more is scheduled
    }
    ASSERT_TRUE(waitFor([&] { return completions == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(completions, 2);
    engine.stop();
}

TEST(AVAudioPlayerNode, StopEndsEverythingScheduledAndPauseKeepsThePosition)
{
    OfflineEngine rig;
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto file = std::make_shared<AVAudioFile>(loopPath(12));
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode(), file->processingFormat());
    std::atomic<int> completions{0};
    for (int i = 0; i < 3; ++i)
        player->scheduleFile(file, std::nullopt, [&] { ++completions; });
    engine.start();
    player->play();
    const Stereo first = renderWhenReady(*rig.output, *player, 4096);
    player->pause();
    const Stereo paused = renderWhenReady(*rig.output, *player, 1024);
    player->play();
    const Stereo resumed = renderWhenReady(*rig.output, *player, 1024);
    const Stereo source = decodeAll(loopPath(12));
    EXPECT_EQ(paused.channel(0), std::vector<float>(1024, 0.0f));
    EXPECT_TRUE(std::equal(resumed.channel(0).begin(), resumed.channel(0).end(), source.channel(0).begin() + 4096));
    EXPECT_EQ(completions, 0);

    player->stop();
    ASSERT_TRUE(waitFor([&] { return completions == 3; }));
    EXPECT_FALSE(player->hasFramesToRead());
    EXPECT_EQ(player->bufferedFrameCount(), 0u);
    player->play();
    const Stereo after = renderWhenReady(*rig.output, *player, 512);
    EXPECT_EQ(after.channel(1), std::vector<float>(512, 0.0f));
    engine.stop();
}

// Whoever loops a file needs to know whether a pass played anything: a file that cannot be read
// ends at once, and scheduled again it would end again at once, for ever.
TEST(AVAudioPlayerNode, TellsEachCompletionWhatBecameOfItsFile)
{
    orv::test::TemporaryFolder folder;
    orv::test::writeSpoiledLoops(loopPath(7), folder.path());
    const auto spoiled = [&](int number) {
        return std::make_shared<AVAudioFile>(folder.path() / (std::to_string(number) + ".m4a"));
    };
    // The part of the cut file that decodes, in the player's blocks of 1024 frames.
    std::uint64_t cutPart = 0;
    {
        const auto cut = spoiled(orv::test::kCutLoop);
        std::vector<float> left(1024), right(1024);
        float* channels[2] = {left.data(), right.data()};
        try {
            while (const std::uint32_t count = cut->read(channels, 1024))
                cutPart += count;
        } catch (const NSErrorException&) {
        }
    }
    const auto good = spoiled(orv::test::kGoodLoop);
    const auto length = std::uint64_t(good->length());
    ASSERT_GT(cutPart, 0u);
    ASSERT_LT(cutPart, length);

    OfflineEngine rig;
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode(), good->processingFormat());
    std::mutex mutex;
    std::vector<std::pair<std::string, AVAudioPlayerNode::FileOutcome>> outcomes;
    const auto schedule = [&](const std::string& what, std::shared_ptr<AVAudioFile> file) {
        player->scheduleFileWithOutcome(file, std::nullopt, [&, what](const AVAudioPlayerNode::FileOutcome& outcome) {
            std::lock_guard lock(mutex);
            outcomes.emplace_back(what, outcome);
        });
    };
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return outcomes.size();
    };
    schedule("no file", nullptr);
    schedule("undecodable", spoiled(orv::test::kUndecodableLoop));
    schedule("cut", spoiled(orv::test::kCutLoop));
    schedule("empty", spoiled(orv::test::kEmptyLoop));
    schedule("good", good);
    engine.start();
    player->play();
    renderWhenReady(*rig.output, *player, std::size_t(cutPart + length));
    ASSERT_TRUE(waitFor([&] { return count() == 5; }));
    schedule("stopped", good);
    renderWhenReady(*rig.output, *player, 4096);
    player->stop();
    ASSERT_EQ(count(), 6u);

    struct Expected {
        std::string what;
        std::uint64_t framesRead;
        bool stopped;
        const char* error; // part of the error's description; null: no error
    };
    const Expected expected[] = {
        {"no file", 0, false, "No file was given to play"},
        {"undecodable", 0, false, "The audio data could not be decoded"},
        {"cut", cutPart, false, "The audio data could not be decoded"},
        {"empty", 0, false, nullptr},
        {"good", length, false, nullptr},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& [what, outcome] = outcomes[i];
        EXPECT_EQ(what, expected[i].what);
        EXPECT_EQ(outcome.framesRead, expected[i].framesRead) << what;
        EXPECT_EQ(outcome.stopped, expected[i].stopped) << what;
        ASSERT_EQ(outcome.error.has_value(), expected[i].error != nullptr) << what;
        if (outcome.error) {
            EXPECT_NE(outcome.error->localizedDescription.find(expected[i].error), std::string::npos)
                << what << ": " << outcome.error->description();
        }
    }
    // The stop ends the last one part-way: what it had read ahead, more than was rendered.
    const auto& [what, stopped] = outcomes.back();
    EXPECT_EQ(what, "stopped");
    EXPECT_TRUE(stopped.stopped);
    EXPECT_GE(stopped.framesRead, 4096u);
    EXPECT_LT(stopped.framesRead, length);
    EXPECT_FALSE(stopped.error);
    engine.stop();
}

// However absurd the output's largest render, the process goes on: a ring the player cannot have
// for a file, of more frames than its indices hold or of memory the system refuses (here under an
// address-space limit, in a child process), ends that file at once with an error its completion
// is told, as a file that cannot be read ends.
TEST(AVAudioPlayerNode, AFileWhoseRingCannotBeHadEndsWithAnErrorAndTheProcessGoesOn)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "768k.wav";
    orv::test::writeToneFile(path, 768000, 1, 441.0, 0.1, 0.5);
    // What became of the file on an engine at 8 kHz rendering up to `framesPerRender` frames a
    // call (never started: only its sizes count), or nothing when the completion never came.
    const auto outcomeAt = [&](std::uint32_t framesPerRender) -> std::optional<AVAudioPlayerNode::FileOutcome> {
        std::promise<AVAudioPlayerNode::FileOutcome> outcome; // outlives the engine and its player
        AVAudioEngine engine(std::make_unique<NullOutput>(8000.0, framesPerRender));
        auto player = std::make_shared<AVAudioPlayerNode>();
        engine.attach(player);
        engine.connect(player, engine.mainMixerNode(), AVAudioFormat(8000.0, 2));
        player->scheduleFileWithOutcome(std::make_shared<AVAudioFile>(path), std::nullopt,
                                        [&](const AVAudioPlayerNode::FileOutcome& result) { outcome.set_value(result); });
        auto ended = outcome.get_future();
        if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return std::nullopt;
        return ended.get();
    };
    const auto endedWithAnError = [](const std::optional<AVAudioPlayerNode::FileOutcome>& outcome) {
        return outcome && outcome->error && outcome->framesRead == 0 && !outcome->stopped;
    };

    // One render at 8 kHz of 45,000,000 frames takes 4.32 billion of the file's.
    const auto refused = outcomeAt(45'000'000);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(endedWithAnError(refused));
    if (refused && refused->error) {
        EXPECT_EQ(refused->error->code, kAudioFileUnspecifiedError) << refused->error->description();
    }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process on memory they cannot have";
#else
    // One render of 4,000,000 frames takes 384 million, a ring of 3 GB, beyond the limit.
    EXPECT_EXIT(
        {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const auto mapped = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = mapped + (rlim_t(1) << 30);
            if (pages <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(2);
            std::_Exit(endedWithAnError(outcomeAt(4'000'000)) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

// A completion runs on the player's own thread and may stop, play and schedule on its player: a
// stop() there ends what is scheduled (running its completions) without waiting for the thread it
// runs on, and a file scheduled after it plays.
TEST(AVAudioPlayerNode, ACompletionMayStopPlayAndScheduleOnItsPlayer)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "short.wav";
    orv::test::writeToneFile(path, 44100, 2, 441.0, 0.01, 0.5);
    const auto file = std::make_shared<AVAudioFile>(path);
    auto player = std::make_shared<AVAudioPlayerNode>();
    AVAudioPlayerNode* node = player.get();
    std::mutex mutex;
    std::vector<std::string> events;
    const auto note = [&](const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    };
    node->scheduleFile(file, std::nullopt, [&, node] {
        node->scheduleFileWithOutcome(file, std::nullopt, [&](const AVAudioPlayerNode::FileOutcome& outcome) {
            note(outcome.stopped ? "second stopped" : "second ended");
        });
        node->stop();
        node->play();
        node->scheduleFile(file, std::nullopt, [&] { note("third ended"); });
        note("first ended");
    });
    const bool ended = waitFor([&] {
        std::lock_guard lock(mutex);
        return events.size() == 3;
    });
    EXPECT_TRUE(ended) << "a completion that stops its player never returned";
    if (!ended) {
        new std::shared_ptr<AVAudioPlayerNode>(std::move(player)); // its thread is stuck: let it be
        return;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"second stopped", "first ended", "third ended"}));
    EXPECT_TRUE(player->isPlaying());
}

// A rate converter downstream of the player keeps the last frames it pulled (the mixer's when the
// player's connection runs at another rate than the mixer, the output node's when the mixer's
// does): once stop() has returned, with nothing scheduled, they are forgotten too, so nothing of
// the stopped file comes out anywhere.
TEST(AVAudioPlayerNode, NothingOfAStoppedFileComesOutOfTheConvertersDownstream)
{
    struct Case {
        const char* what;
        double connectionRate;
        double mixerRate; // the mixer's connection to the output; the output's 44.1 kHz when 0
    };
    const Case cases[] = {
        {"the mixer converting 48 kHz", 48000.0, 0.0},
        {"the mixer converting 22.05 kHz", 22050.0, 0.0},
        {"the output node converting the mixer's 48 kHz", 48000.0, 48000.0},
    };
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "48k.wav";
    orv::test::writeToneFile(path, 48000, 2, 441.0, 2.0, 0.5);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OfflineEngine rig(44100.0, 512);
        AVAudioEngine& engine = *rig.engine;
        auto player = std::make_shared<AVAudioPlayerNode>();
        engine.attach(player);
        if (test.mixerRate > 0)
            engine.connect(engine.mainMixerNode(), engine.outputNode(), AVAudioFormat(test.mixerRate, 2));
        engine.connect(player, engine.mainMixerNode(), AVAudioFormat(test.connectionRate, 2));
        player->scheduleFile(std::make_shared<AVAudioFile>(path), std::nullopt, nullptr);
        engine.start();
        player->play();
        const Stereo playing = renderWhenReady(*rig.output, *player, 10 * 512, 48000.0);
        EXPECT_GT(orv::test::rootMeanSquare(playing.channel(0)), 0.1);
        player->stop(); // nothing renders now
        player->play(); // nothing scheduled
        const Stereo after = renderWhenReady(*rig.output, *player, 4 * 512);
        EXPECT_EQ(after.channel(0), std::vector<float>(after.frames(), 0.0f));
        EXPECT_EQ(after.channel(1), std::vector<float>(after.frames(), 0.0f));
        engine.stop();
    }
}

TEST(AVAudioMixerNode, ConvertsTheRateAndSpreadsMonoAgainstTheClosedForm)
{
    OfflineEngine rig(48000.0);
    AVAudioEngine& engine = *rig.engine;
    const double frequency = 441.0;
    auto sine = std::make_shared<SineNode>(frequency);
    engine.attach(sine);
    engine.connect(sine, engine.mainMixerNode(), AVAudioFormat(44100.0, 1));
    engine.start();
    const std::size_t frames = 9600;
    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    rig.output->render(std::uint32_t(frames), channels);
    // Linear interpolation of a 441 Hz sine at 44.1 kHz errs by at most (2π f / fs)² / 8.
    const double bound = std::pow(2.0 * M_PI * frequency / 44100.0, 2) / 8.0 + 1e-6;
    double worst = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double expected = std::sin(2.0 * M_PI * frequency * double(i) / 48000.0);
        worst = std::max(worst, std::abs(left[i] - expected));
        ASSERT_EQ(left[i], right[i]);
    }
    EXPECT_LT(worst, bound);
    engine.stop();
}

// The largest distance of `rendered` from amplitude · sin(2π f i / rate).
double distanceFromSine(const std::vector<float>& rendered, double amplitude, double frequency, double rate)
{
    double worst = 0;
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        const double expected = amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate);
        worst = std::max(worst, std::abs(rendered[i] - expected));
    }
    return worst;
}

// A file plays at its own rate whatever its player's output format and the engine's output rate:
// the player converts the rate and spreads a mono file to both sides, as the mixer does for a
// connection of the file's format. However many of the file's frames one render takes (96 times
// the render's at 768 kHz into 8 kHz), the player reads them ahead, so every render is the file.
TEST(AVAudioPlayerNode, ConvertsAFileOfAnotherRateToItsOutputFormatAgainstTheClosedForm)
{
    enum class Converter { player, mixer }; // the player's connection: the output's rate, or the file's
    struct Case {
        const char* what;
        std::uint32_t rate;
        std::uint16_t channels;
        double outputRate;
        std::uint32_t framesPerRender;
        Converter converter;
        bool scheduledFirst = false; // read ahead before the connection tells the player the output's rate
    };
    const Case cases[] = {
        {"mono 8 kHz", 8000, 1, 44100.0, 512, Converter::player},
        {"6 channels 48 kHz", 48000, 6, 44100.0, 512, Converter::player},
        {"stereo 192 kHz", 192000, 2, 44100.0, 512, Converter::player},
        {"stereo 44.1 kHz", 44100, 2, 44100.0, 512, Converter::player},
        {"768 kHz into 8 kHz by 512, the player converting", 768000, 2, 8000.0, 512, Converter::player},
        {"768 kHz into 8 kHz by 512, the mixer converting", 768000, 2, 8000.0, 512, Converter::mixer},
        {"768 kHz into 8 kHz by 4096, the player converting", 768000, 2, 8000.0, 4096, Converter::player},
        {"768 kHz into 8 kHz by 4096, the mixer converting", 768000, 2, 8000.0, 4096, Converter::mixer},
        {"768 kHz into 8 kHz by 4096, scheduled before the connection", 768000, 2, 8000.0, 4096, Converter::mixer, true},
        {"768 kHz into 11.025 kHz by 512, the player converting", 768000, 2, 11025.0, 512, Converter::player},
        {"768 kHz into 11.025 kHz by 512, the mixer converting", 768000, 2, 11025.0, 512, Converter::mixer},
        {"768 kHz into 11.025 kHz by 4096, the player converting", 768000, 2, 11025.0, 4096, Converter::player},
        {"768 kHz into 11.025 kHz by 4096, the mixer converting", 768000, 2, 11025.0, 4096, Converter::mixer},
    };
    const double frequency = 441.0, amplitude = 0.5, seconds = 2.0;
    orv::test::TemporaryFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto path = folder.path() / (std::to_string(test.rate) + "-" + std::to_string(test.channels) + ".wav");
        if (!std::filesystem::exists(path))
            orv::test::writeToneFile(path, test.rate, test.channels, frequency, seconds, amplitude);
        OfflineEngine rig(test.outputRate, test.framesPerRender);
        AVAudioEngine& engine = *rig.engine;
        auto player = std::make_shared<AVAudioPlayerNode>();
        auto file = std::make_shared<AVAudioFile>(path);
        engine.attach(player);
        if (test.scheduledFirst) {
            player->scheduleFile(file, std::nullopt, nullptr);
            ASSERT_TRUE(waitFor([&] { return player->bufferedFrameCount() >= AVAudioPlayerNode::kReadAheadFrames; }));
        }
        engine.connect(player, engine.mainMixerNode(),
                       test.converter == Converter::player ? AVAudioFormat(test.outputRate, 2) : file->processingFormat());
        if (!test.scheduledFirst)
            player->scheduleFile(file, std::nullopt, nullptr);
        engine.start();
        player->play();
        // Half a second, and at least three renders.
        const auto frames = std::max<std::size_t>(std::size_t(test.outputRate / 2), 3 * test.framesPerRender);
        ASSERT_LT(double(frames), seconds * test.outputRate);
        const Stereo rendered = renderWhenReady(*rig.output, *player, frames, test.rate);
        // Linear interpolation errs by at most (2π f / fs)² / 8 of the amplitude, plus the file's
        // 16-bit rounding.
        const double bound = amplitude * std::pow(2.0 * M_PI * frequency / test.rate, 2) / 8.0 + 2.0 / 32768.0;
        for (int c = 0; c < 2; ++c)
            EXPECT_LT(distanceFromSine(rendered.channel(c), amplitude, frequency, test.outputRate), bound)
                << "channel " << c;
        engine.stop();
    }
}

// An output may render any number of frames at once, and one render of a file of a higher rate
// takes that many times the rate ratio of the file's frames: the player reads that much ahead,
// whatever the render size, so the tone comes out whole, at its pitch and its level.
TEST(AVAudioPlayerNode, ReadsAheadWhatTheOutputsLargestRenderTakesSoTheToneComesOutWhole)
{
    struct Case {
        const char* what;
        std::uint32_t fileRate;
        double outputRate;
        std::uint32_t framesPerRender;
    };
    const Case cases[] = {
        {"768 kHz into 8 kHz by 8192", 768000, 8000.0, 8192},
        {"192 kHz into 22.05 kHz by 8192", 192000, 22050.0, 8192},
        {"768 kHz into 8 kHz by 4097", 768000, 8000.0, 4097},
        {"48 kHz into 44.1 kHz by 16384", 48000, 44100.0, 16384},
        {"44.1 kHz into 44.1 kHz by 512", 44100, 44100.0, 512},
        // Outputs run below the engine's rates too: the output node converts the mixer's rate.
        {"768 kHz into 4 kHz by 8192", 768000, 4000.0, 8192},
        {"768 kHz into 2 kHz by 4096", 768000, 2000.0, 4096},
    };
    const double frequency = 441.0, amplitude = 0.5;
    orv::test::TemporaryFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Three renders, or half a second, of a file a little longer than that.
        const auto frames = std::max<std::size_t>(std::size_t(test.outputRate / 2), 3 * test.framesPerRender);
        const double seconds = double(frames) / test.outputRate + 0.25;
        const auto path = folder.path() / (std::string(test.what) + ".wav");
        orv::test::writeToneFile(path, test.fileRate, 1, frequency, seconds, amplitude);
        OfflineEngine rig(test.outputRate, test.framesPerRender);
        AVAudioEngine& engine = *rig.engine;
        auto player = std::make_shared<AVAudioPlayerNode>();
        auto file = std::make_shared<AVAudioFile>(path);
        engine.attach(player);
        engine.connect(player, engine.mainMixerNode(),
                       AVAudioFormat(std::max(test.outputRate, AVAudioRenderGraph::kMinimumSampleRate), 2));
        player->scheduleFile(file, std::nullopt, nullptr);
        engine.start();
        player->play();
        const Stereo rendered = renderWhenReady(*rig.output, *player, frames, test.fileRate);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& channel = rendered.channel(c);
            // A tone of this level at these rates has at most one sample this small at a zero crossing.
            EXPECT_LE(orv::test::longestSilence(channel, 0.01f), 2u) << "channel " << c;
            EXPECT_NEAR(orv::test::toneFrequency(channel, test.outputRate), frequency, 0.1) << "channel " << c;
            EXPECT_NEAR(orv::test::rootMeanSquare(channel) * std::sqrt(2.0), amplitude, 0.01) << "channel " << c;
        }
        engine.stop();
    }
}

// An effect that takes stereo only, as the product's does: it refuses other formats, and a render
// whose buffer list does not match its bus fails (-50) and is counted.
class StereoOnlyEffect : public PeakLimiterAudioUnit {
public:
    void allocateRenderResources() override
    {
        PeakLimiterAudioUnit::allocateRenderResources();
        busChannels_ = outputBusses()[0].format().channelCount();
    }
    AUInternalRenderBlock internalRenderBlock() override
    {
        return [this, limiter = PeakLimiterAudioUnit::internalRenderBlock()](
                   AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                   NSInteger bus, AudioBufferList* output, const AURenderEvent* events,
                   const AURenderPullInputBlock& pull) -> AUAudioUnitStatus {
            if (output->mNumberBuffers != busChannels_) {
                failedRenders.fetch_add(1, std::memory_order_relaxed);
                return kAudio_ParamError;
            }
            return limiter(flags, timestamp, frames, bus, output, events, pull);
        };
    }
    std::atomic<int> failedRenders{0};

private:
    std::uint32_t busChannels_ = 0;
};

// A node that refuses a connection's format says so once, keeps its own, and the connection carries
// that: the player converts the file into it and the effect renders every block, instead of being
// handed the refused format and failing every render in silence.
TEST(AVAudioEngine, AFormatANodeRefusesIsReportedOnceAndTheConnectionKeepsTheNodesFormat)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "mono8k.wav";
    const double frequency = 441.0;
    orv::test::writeToneFile(path, 8000, 1, frequency, 1.0);
    OfflineEngine rig;
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto unit = std::make_shared<StereoOnlyEffect>();
    auto effect = std::make_shared<AVAudioUnitEffect>(unit, PeakLimiterAudioUnit::peakLimiterDescription);
    auto file = std::make_shared<AVAudioFile>(path);
    engine.attach(player);
    engine.attach(effect);
    const AVAudioFormat effectFormat = effect->inputFormatForBus(0);
    ASSERT_EQ(effectFormat, AVAudioFormat(48000.0, 2));

    orv::test::PrintCapture capture;
    engine.connect(player, effect, file->processingFormat());
    engine.connect(effect, engine.mainMixerNode(), file->processingFormat());
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "AVAudioEngine::WARNING: AVAudioUnit refused the format <AVAudioFormat: 1 ch, 8000 Hz, Float32, "
                  "deinterleaved> for its input bus 0; the connection keeps <AVAudioFormat: 2 ch, 48000 Hz, Float32, "
                  "deinterleaved>.",
                  "AVAudioEngine::WARNING: AVAudioUnit refused the format <AVAudioFormat: 1 ch, 8000 Hz, Float32, "
                  "deinterleaved> for its output bus 0; the connection keeps <AVAudioFormat: 2 ch, 48000 Hz, Float32, "
                  "deinterleaved>."}));
    EXPECT_EQ(effect->inputFormatForBus(0), effectFormat);
    EXPECT_EQ(effect->outputFormatForBus(0), effectFormat);
    EXPECT_EQ(player->outputFormatForBus(0), effectFormat); // what the effect takes
    EXPECT_EQ(engine.mainMixerNode()->inputFormatForBus(0), effectFormat);

    capture.clear();
    player->scheduleFile(file, std::nullopt, nullptr);
    engine.start();
    player->play();
    const Stereo rendered = renderWhenReady(*rig.output, *player, 22050, 8000.0);
    EXPECT_EQ(unit->failedRenders.load(), 0);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> settled(rendered.channel(c).begin() + 4410, rendered.channel(c).end());
        EXPECT_GT(orv::test::rootMeanSquare(settled), 0.1) << "channel " << c;
        EXPECT_NEAR(orv::test::toneFrequency(settled, 44100.0), frequency, 0.1) << "channel " << c;
    }
    EXPECT_TRUE(capture.lines().empty()); // reported at the connection, never while rendering
    engine.stop();
}

// An effect renders in the format it is given, so its output carries its input's format whichever
// of its connections comes first: an output format of its own is refused, and a new input format
// is passed on to the connection from its output. Else the unit cannot allocate (input and output
// differ) and stays silent, or the next node takes its output at the old rate.
TEST(AVAudioEngine, AnEffectsOutputCarriesItsInputsFormatWhicheverConnectionComesFirst)
{
    struct Case {
        const char* what;
        bool outputFirst;
        AVAudioFormat input, output; // the formats the two connections ask for
        std::vector<std::string> report;
    };
    const AVAudioFormat stereo48k(48000.0, 2), stereo44k(44100.0, 2), stereo96k(96000.0, 2);
    const Case cases[] = {
        {"input, then output in another rate", false, stereo48k, stereo44k,
         {"AVAudioEngine::WARNING: AVAudioUnit refused the format " + stereo44k.description()
          + " for its output bus 0; the connection keeps " + stereo48k.description() + "."}},
        {"output, then input in another rate", true, stereo96k, stereo48k, {}},
    };
    const double frequency = 441.0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OfflineEngine rig;
        AVAudioEngine& engine = *rig.engine;
        auto sine = std::make_shared<SineNode>(frequency);
        auto unit = std::make_shared<StereoOnlyEffect>();
        auto effect = std::make_shared<AVAudioUnitEffect>(unit, PeakLimiterAudioUnit::peakLimiterDescription);
        engine.attach(sine);
        engine.attach(effect);
        orv::test::PrintCapture capture;
        if (test.outputFirst) {
            engine.connect(effect, engine.mainMixerNode(), test.output);
            engine.connect(sine, effect, test.input);
        } else {
            engine.connect(sine, effect, test.input);
            engine.connect(effect, engine.mainMixerNode(), test.output);
        }
        EXPECT_EQ(capture.lines(), test.report);
        EXPECT_EQ(effect->outputFormatForBus(0), test.input);
        EXPECT_EQ(engine.mainMixerNode()->inputFormatForBus(0), test.input);

        engine.start();
        EXPECT_TRUE(unit->renderResourcesAllocated());
        std::vector<float> left(22050), right(22050);
        float* channels[2] = {left.data(), right.data()};
        rig.output->render(22050, channels);
        EXPECT_EQ(unit->failedRenders.load(), 0);
        for (const auto* channel : {&left, &right}) {
            EXPECT_GT(orv::test::rootMeanSquare(*channel), 0.1);
            EXPECT_NEAR(orv::test::toneFrequency(*channel, 44100.0), frequency, 0.1);
        }
        engine.stop();
    }
}

// The engine renders rates from 8 kHz to 768 kHz and up to eight channels: the mixer converts any
// of them, in memory sized when the graph is made. A format outside that is refused by the node it
// is offered to, reported, and the connection keeps what the node had.
TEST(AVAudioMixerNode, ConvertsEveryRateFrom8To768kHzAndOtherFormatsAreRefused)
{
    struct Case {
        const char* what;
        AVAudioFormat format;
        bool taken;
    };
    const Case cases[] = {
        {"8 kHz", AVAudioFormat(8000.0, 1), true},
        {"768 kHz", AVAudioFormat(768000.0, 1), true},
        {"eight channels", AVAudioFormat(44100.0, 8), true},
        {"below 8 kHz", AVAudioFormat(7999.0, 1), false},
        {"above 768 kHz", AVAudioFormat(768001.0, 1), false},
        {"1 GHz", AVAudioFormat(1e9, 1), false},
        {"no rate", AVAudioFormat(std::nan(""), 1), false},
        {"nine channels", AVAudioFormat(44100.0, 9), false},
        {"no channels", AVAudioFormat(44100.0, 0), false},
    };
    const double frequency = 441.0;
    const AVAudioFormat first(22050.0, 1);
    for (const double outputRate : {8000.0, 44100.0}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.what) + " into " + std::to_string(outputRate) + " Hz");
            OfflineEngine rig(outputRate);
            AVAudioEngine& engine = *rig.engine;
            auto sine = std::make_shared<SineNode>(frequency);
            engine.attach(sine);
            engine.connect(sine, engine.mainMixerNode(), first);
            orv::test::PrintCapture capture;
            engine.connect(sine, engine.mainMixerNode(), test.format);
            const AVAudioFormat carried = test.taken ? test.format : first;
            EXPECT_EQ(sine->outputFormatForBus(0), carried);
            EXPECT_EQ(engine.mainMixerNode()->inputFormatForBus(0), carried);
            const std::vector<std::string> report{"AVAudioEngine::WARNING: AVAudioNode refused the format "
                                                  + test.format.description()
                                                  + " for its output bus 0; the connection keeps " + first.description()
                                                  + "."};
            EXPECT_EQ(capture.lines(), test.taken ? std::vector<std::string>{} : report);

            engine.start();
            std::vector<float> left(std::size_t(outputRate / 10)), right(left.size());
            float* channels[2] = {left.data(), right.data()};
            rig.output->render(std::uint32_t(left.size()), channels);
            // Linear interpolation between samples of the sine at the carried rate errs by at most
            // (2π f / rate)² / 8.
            const double bound = std::pow(2.0 * M_PI * frequency / carried.sampleRate(), 2) / 8.0 + 1e-5;
            EXPECT_LT(distanceFromSine(left, 1.0, frequency, outputRate), bound);
            EXPECT_LT(distanceFromSine(right, 1.0, frequency, outputRate), bound);
            engine.stop();
        }
    }
}

TEST(AVAudioEngine, RenderCallbackAllocatesAndLocksNothing)
{
    ORV_REQUIRE_RT_PROBES();
    OfflineEngine rig(48000.0); // rate conversion in the mixer too
    AVAudioEngine& engine = *rig.engine;
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto limiter = std::make_shared<AVAudioUnitEffect>(std::make_shared<PeakLimiterAudioUnit>(),
                                                       PeakLimiterAudioUnit::peakLimiterDescription);
    auto file = std::make_shared<AVAudioFile>(loopPath(1));
    engine.attach(player);
    engine.attach(limiter);
    engine.connect(player, limiter, file->processingFormat());
    engine.connect(limiter, engine.mainMixerNode(), file->processingFormat());
    player->scheduleFile(file, std::nullopt, nullptr);
    // A second player converts a mono 8 kHz file to the stereo 44.1 kHz of its connection.
    orv::test::TemporaryFolder folder;
    orv::test::writeToneFile(folder.path() / "tone.wav", 8000, 1, 441.0, 1.0);
    auto converting = std::make_shared<AVAudioPlayerNode>();
    engine.attach(converting);
    engine.connect(converting, engine.mainMixerNode(), AVAudioFormat(44100.0, 2));
    converting->scheduleFile(std::make_shared<AVAudioFile>(folder.path() / "tone.wav"), std::nullopt, nullptr);
    engine.start();
    player->play();
    converting->play();
    ASSERT_TRUE(waitFor([&] { return player->bufferedFrameCount() >= 8192 && !converting->hasFramesToRead(); }));
    std::vector<float> left(4096), right(4096);
    float* channels[2] = {left.data(), right.data()};
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    rig.output->render(4096, channels);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
    EXPECT_GT(std::abs(left[2000]) + std::abs(left[3000]) + std::abs(right[3500]), 0.0f);
    engine.stop();
}

TEST(AVAudioEngine, StartWithoutADeviceThrowsADescribableErrorAndTheEngineGoesOn)
{
    AVAudioEngine engine(std::make_unique<PortAudioOutput>(std::optional<int>(987654)));
    auto player = std::make_shared<AVAudioPlayerNode>();
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode(), AVAudioFormat(44100.0, 2));
    try {
        engine.start();
        FAIL() << "the engine started without a device";
    } catch (const NSErrorException& error) {
        EXPECT_NE(std::string(error.what()).find("The audio output could not start"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(engine.isRunning());
    // The graph is still there and can be changed.
    engine.disconnectNodeInput(engine.mainMixerNode());
    EXPECT_FALSE(engine.inputConnectionPoint(*engine.mainMixerNode(), 0));
}

// Graph changes from one thread while the output renders on its own (run under ThreadSanitizer).
// The player replaces its ring meanwhile: it reads a 768 kHz file ahead before its connection,
// made while the output runs, tells it the output's rate, and files of that rate and of the loop's
// take turns.
TEST(AVAudioEngineConcurrency, RewiresWhileTheOutputRuns)
{
    AVAudioEngine engine(std::make_unique<NullOutput>(44100.0, 64));
    auto player = std::make_shared<AVAudioPlayerNode>();
    auto file = std::make_shared<AVAudioFile>(loopPath(2));
    orv::test::TemporaryFolder folder;
    orv::test::writeToneFile(folder.path() / "768k.wav", 768000, 2, 441.0, 0.5);
    auto wide = std::make_shared<AVAudioFile>(folder.path() / "768k.wav");
    engine.attach(player);
    player->scheduleFile(wide, std::nullopt, nullptr);
    ASSERT_TRUE(waitFor([&] { return player->bufferedFrameCount() > 0; }));
    engine.mainMixerNode();
    engine.start();
    player->play();
    engine.connect(player, engine.mainMixerNode(), file->processingFormat());
    player->scheduleFile(file, std::nullopt, nullptr);
    for (int round = 0; round < 20; ++round) {
        auto limiter = std::make_shared<AVAudioUnitEffect>(std::make_shared<PeakLimiterAudioUnit>(),
                                                           PeakLimiterAudioUnit::peakLimiterDescription);
        engine.attach(limiter);
        engine.disconnectNodeInput(engine.mainMixerNode());
        engine.connect(player, limiter, std::nullopt);
        engine.connect(limiter, engine.mainMixerNode(), std::nullopt);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (round % 3 == 0) {
            player->stop();
            player->scheduleFile(round % 2 == 0 ? wide : file, std::nullopt, nullptr);
            player->scheduleFile(round % 2 == 0 ? file : wide, std::nullopt, nullptr);
            player->play();
        }
        engine.detach(limiter);
        engine.connect(player, engine.mainMixerNode(), file->processingFormat());
    }
    EXPECT_TRUE(engine.isRunning());
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
}

// stop() on one thread while another calls play() and the render thread renders without a pause
// (run under ThreadSanitizer): once stop() has returned, with nothing scheduled, every render is
// silent. Nothing of the stopped file is left to play, whichever moment of a render call the stop
// falls on. The player's eight channels make a render spend most of its time copying out of the
// ring; it converts the file of the second rate, and the mixer converts the third case's
// connection. A stop while nothing renders leaves nothing either.
TEST(AVAudioPlayerNodeConcurrency, NothingOfAStoppedFileIsRenderedWhilePlayRacesStop)
{
    constexpr std::uint32_t kFramesPerRender = 2048;
    struct Case {
        std::uint32_t fileRate;
        double connectionRate;
    };
    orv::test::TemporaryFolder folder;
    for (const Case test : {Case{44100, 44100.0}, Case{48000, 44100.0}, Case{48000, 48000.0}}) {
        const std::uint32_t fileRate = test.fileRate;
        SCOPED_TRACE(std::to_string(fileRate) + " Hz file, connected at " + std::to_string(int(test.connectionRate)));
        const auto timeLimit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        const auto path = folder.path() / (std::to_string(fileRate) + ".wav");
        if (!std::filesystem::exists(path))
            orv::test::writeToneFile(path, fileRate, 2, 441.0, 2.0);
        OfflineEngine rig(44100.0, kFramesPerRender);
        AVAudioEngine& engine = *rig.engine;
        auto player = std::make_shared<AVAudioPlayerNode>();
        auto file = std::make_shared<AVAudioFile>(path);
        engine.attach(player);
        engine.connect(player, engine.mainMixerNode(), AVAudioFormat(test.connectionRate, 8));
        engine.start();

        // Odd while a file may play; even from the return of stop() to the next scheduleFile().
        std::atomic<std::uint64_t> phase{0};
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> renders{0}, silentWindowRenders{0}, loudRenders{0}, loudSamples{0};
        std::thread renderer([&] {
            std::vector<float> left(kFramesPerRender), right(kFramesPerRender);
            float* channels[2] = {left.data(), right.data()};
            while (!done.load()) {
                const std::uint64_t before = phase.load();
                rig.output->render(kFramesPerRender, channels);
                renders.fetch_add(1);
                // Only a render that began and ended inside one stopped window counts.
                if (before % 2 != 0 || phase.load() != before)
                    continue;
                silentWindowRenders.fetch_add(1);
                const auto loud = std::count_if(left.begin(), left.end(), [](float x) { return x != 0.0f; })
                    + std::count_if(right.begin(), right.end(), [](float x) { return x != 0.0f; });
                if (loud > 0) {
                    loudRenders.fetch_add(1);
                    loudSamples.fetch_add(std::uint64_t(loud));
                }
            }
        });
        // Calls play() over and over while racing is set.
        std::atomic<bool> racing{false};
        std::atomic<std::uint64_t> racerPasses{0};
        std::thread racer([&] {
            while (!done.load()) {
                if (racing.load())
                    player->play();
                racerPasses.fetch_add(1);
            }
        });
        const auto waitFor = [&](auto condition) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!condition() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        };
        int rounds = 0;
        // Two seconds' worth of rounds, and at least ten however slow the build.
        for (; rounds < 2000 && (rounds < 10 || std::chrono::steady_clock::now() < timeLimit); ++rounds) {
            player->pause(); // the file is read ahead before it plays
            phase.fetch_add(1);
            player->scheduleFile(file, std::nullopt, nullptr);
            // The stop comes right after the file starts, while the ring holds many renders' worth
            // and the render thread takes them one render after the other.
            waitFor([&] { return player->bufferedFrameCount() >= AVAudioPlayerNode::kReadAheadFrames; });
            player->play();
            racing.store(true);
            player->stop();
            racing.store(false);
            const std::uint64_t passes = racerPasses.load();
            waitFor([&] { return racerPasses.load() > passes + 1; });
            player->play(); // playing, with nothing scheduled
            phase.fetch_add(1);
            const std::uint64_t stoppedAt = renders.load();
            waitFor([&] { return renders.load() >= stoppedAt + 3; });
        }
        done.store(true);
        racer.join();
        renderer.join();
        EXPECT_GT(silentWindowRenders.load(), std::uint64_t(rounds));
        EXPECT_EQ(loudRenders.load(), 0u)
            << loudSamples.load() << " samples of a stopped file rendered, in " << rounds << " rounds";

        // A stop while nothing renders returns at once and leaves nothing to play either.
        engine.stop();
        player->scheduleFile(file, std::nullopt, nullptr);
        waitFor([&] { return player->bufferedFrameCount() >= AVAudioPlayerNode::kReadAheadFrames; });
        player->play();
        player->stop();
        EXPECT_EQ(player->bufferedFrameCount(), 0u);
        engine.start();
        player->play();
        const Stereo after = renderWhenReady(*rig.output, *player, 4 * kFramesPerRender);
        EXPECT_EQ(after.channel(0), std::vector<float>(after.frames(), 0.0f));
        EXPECT_EQ(after.channel(1), std::vector<float>(after.frames(), 0.0f));
        engine.stop();
    }
}

} // namespace
