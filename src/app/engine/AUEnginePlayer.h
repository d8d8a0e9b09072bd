#pragma once
// The container application's audio engine: loops a randomly chosen demonstration file through the
// effect the extension manager found, player → effect → main mixer → output (player → main mixer
// while there is no effect), and tells its delegate when playback starts or stops, which file was
// loaded and each time the file has played through.
//
// A start without a file to schedule ends idle; a pass that plays no frame (the file cannot be
// decoded from its start, or holds nothing) is reported with the file and the reason and stops
// playback instead of being scheduled again.
//
// Threads: toggle(), start(), stop() and the file loading run on the main thread; connect() runs on
// the thread that completed the effect's instantiation; a serial state queue orders start, stop and
// the loop's re-scheduling; the player node's completions only hop onto that queue; state, file and
// loop reports reach the delegate on the main queue.

#include "src/app/engine/AUEnginePlayerDelegate.h"
#include "src/app/engine/MidiEventRelay.h"

#include "platform/audiofile/AVAudioFile.h"
#include "platform/audiofile/AVAudioPlayerNode.h"
#include "platform/audiounit/AUBlocks.h"
#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/AVAudioUnit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

class AUEnginePlayer {
public:
    // The number of demonstration files, named 1.m4a … 80.m4a among the bundle's resources.
    static constexpr int kDemoFileCount = 80;

    // A player whose engine feeds the output ORV_AUDIO_OUTPUT selects, with the demonstration
    // files of the application bundle. [main thread]
    AUEnginePlayer();
    // A player whose engine feeds `output`, with the demonstration files of `resources` (the
    // application bundle's when empty) — for tests and tools. [main thread]
    AUEnginePlayer(std::unique_ptr<platform::AudioOutput> output, std::optional<platform::Bundle> resources);
    ~AUEnginePlayer();
    AUEnginePlayer(const AUEnginePlayer&) = delete;
    AUEnginePlayer& operator=(const AUEnginePlayer&) = delete;

    // [main thread]
    const std::shared_ptr<AUEnginePlayerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<AUEnginePlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Stops when playing, else starts; returns whether it plays afterwards. [main thread]
    bool toggle();
    // Picks and loads a file, then starts playback. [main thread]
    void start();
    // Stops playback. [main thread]
    void stop();
    // Wires `avAudioUnit` in (or, when null, the player straight to the main mixer), then calls
    // `completion` on this thread before returning. [any thread but the render thread] The instantiation's completion thread.
    void connect(std::shared_ptr<platform::AVAudioUnit> avAudioUnit, const std::function<void()>& completion = [] {});
    // connect(nullptr) with a completion that logs. [any thread but the render thread]
    void disconnect();
    // stop(), then disconnect(). [main thread]
    void finalize();
    // Opens `url`, tells the delegate and rewires the player to it. [main thread]
    void load(const std::filesystem::path& url);

    // [any thread]
    bool isPlaying() const { return isPlaying_.load(); }

    // Test hooks. [main thread] Before playback.
    // Replaces the uniform draw of a file number from 1 to kDemoFileCount.
    void setFileNumberSourceForTesting(std::function<int()> source) { drawFileNumber_ = std::move(source); }
    platform::AVAudioEngine& engineForTesting() { return engine; }
    const std::shared_ptr<platform::AVAudioPlayerNode>& playerForTesting() const { return player; }
    platform::NSInteger loopCountForTesting() const { return loopCount; }
    std::shared_ptr<platform::AVAudioFile> fileForTesting() const;
    std::optional<std::filesystem::path> fileURLForTesting() const;
    std::shared_ptr<platform::AVAudioUnit> activeAVAudioUnitForTesting() const;
    const platform::AUMIDIOutputEventBlock& midiOutputBlockForTesting() const { return midiOutBlock; }

private:
    void randomizeFile();
    // Wires the player to the loaded file, directly or through the effect. [main thread]
    void rewirePlayerForFile();
    bool setSessionActive(bool active);
    bool startPlayingInternal();
    // Schedules `file` to loop; false (and nothing scheduled) without a file.
    bool scheduleEffectLoop();
    // Reports a pass that played no frame and stops playback. [any thread but the render thread] The state queue.
    void stopAfterFailedPass(const platform::AVAudioFile& failed,
                             const platform::AVAudioPlayerNode::FileOutcome& outcome);
    void stopPlayingInternal();
    // Posts the stopping line and the state report. [any thread but the render thread] The state queue.
    void postStoppingReport();
    void resetAudioLoop();
    void connectOutput();
    int drawFileNumber();
    // Posts `report` to the main queue, where it runs only if this player still exists then.
    // [any thread but the render thread]
    void postToMain(std::function<void(AUEnginePlayer&)> report);

    // Stored in this order; the relay comes first so the MIDI block can use it.
    MidiEventRelay midiRelay_;
    const platform::AUMIDIOutputEventBlock midiOutBlock;
    std::shared_ptr<AUEnginePlayerDelegate> delegate_;
    platform::AVAudioEngine engine;
    std::shared_ptr<platform::AVAudioUnit> activeAVAudioUnit;
    // Read outside the state queue by toggle(), load() and connect(), so it is atomic.
    std::atomic<bool> isPlaying_{false};
    platform::NSInteger loopCount = 0;
    platform::DispatchQueue stateChangeQueue;
    std::shared_ptr<platform::AVAudioPlayerNode> player;
    std::shared_ptr<platform::AVAudioFile> file;
    std::optional<std::filesystem::path> fileURL;

    // connect() and load() come from different threads and change the graph and `file`; they,
    // the state blocks and the loop's block take turns through this lock (never held while
    // waiting for the state queue, nor by the render thread).
    mutable std::recursive_mutex graphTurn_;
    std::optional<platform::Bundle> resources_;
    std::function<int()> drawFileNumber_;
    std::mt19937 random_{std::random_device{}()};
    std::atomic<bool> shuttingDown_{false};
    // Lives as long as the player; the reports it posts to the main queue hold it weakly, so a
    // player destroyed (its window closed) while one waits is never reached.
    std::shared_ptr<AUEnginePlayer*> self_ = std::make_shared<AUEnginePlayer*>(this);
};
