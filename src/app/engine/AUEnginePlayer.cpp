/*
 * Plays demonstration files in a loop. start() draws a file number and loads that file under the
 * graph lock, then rewires the graph for it. On the serial state queue it then activates the audio
 * session, schedules the file and starts the engine. Each finished pass moves from the player
 * node's thread to the state queue, which either schedules the file again and posts a loop report
 * or, for a pass that read no frames, stops playback. connect() swaps the effect into or out of
 * the graph from another thread, pausing and resuming a playing player around the change. Reports
 * reach the delegate through postToMain(), which drops them once self_ is reset.
 */
#include "src/app/engine/AUEnginePlayer.h"

#include "platform/audiodevice/AudioDeviceOutput.h"
#include "platform/avfaudio/AVAudioSession.h"
#include "platform/foundation/Print.h"

#include <string>

using platform::print;

namespace {

// The two lines of a MIDI event an effect sent. [main thread]
void printMidiEvent(const MidiEventRelay::Event& event)
{
    // A length other than three only warns; the event is still printed, using byteCount bytes (for
    // instance "144, 60, 100").
    if (event.length != 3)
        print("AUEnginePlayer::WARNING: The MIDI data length is not as expected.");
    std::string data;
    for (std::uint8_t i = 0; i < event.byteCount; ++i)
        data += (i ? ", " : "") + std::to_string(event.bytes[i]);
    print("AUEnginePlayer: MIDI event from audio unit at: " + std::to_string(event.sampleTime) + ", data: " + data);
}

// The bundle whose resources hold the demonstration files: the one this code was linked into.
platform::Bundle applicationBundle()
{
    // The address of this function-local static lies inside the binary it was linked into, so
    // containing() finds that bundle; the main bundle is used when none is found.
    static const int anchor = 0;
    return platform::Bundle::containing(&anchor).value_or(platform::Bundle::main());
}

// A file URL as the platform describes it.
std::string urlDescription(const std::filesystem::path& path) { return "file://" + path.string(); }

} // namespace

AUEnginePlayer::AUEnginePlayer()
    : AUEnginePlayer(platform::makeAudioOutput(platform::audioOutputKindFromEnvironment()), std::nullopt)
{
}

AUEnginePlayer::AUEnginePlayer(std::unique_ptr<platform::AudioOutput> output, std::optional<platform::Bundle> resources)
    : midiRelay_(printMidiEvent),
      midiOutBlock([relay = &midiRelay_](platform::AUEventSampleTime time, std::uint8_t, platform::NSInteger length,
                                         const std::uint8_t* bytes) -> platform::OSStatus {
          // The block only queues the event on the relay and returns noErr; printing happens in
          // printMidiEvent, the relay's handler.
          relay->push(time, length, bytes);
          return platform::noErr;
      }),
      engine(std::move(output)),
      stateChangeQueue("com.lmbx.OrvZelkPro.AUEnginePlayer.stateQueue"),
      player(std::make_shared<platform::AVAudioPlayerNode>()),
      resources_(resources ? std::move(resources) : std::optional(applicationBundle()))
{
    // The player is attached once here; its connections are made later by rewirePlayerForFile()
    // and connect().
    engine.attach(player);
}

AUEnginePlayer::~AUEnginePlayer()
{
    // Nothing tears the player down while the application runs; tests do, and then no completion
    // or loop block may reach a half-destroyed player.
    shuttingDown_ = true;
    // The empty sync waits for blocks already on the state queue; those that run after this point
    // return at once on shuttingDown_.
    stateChangeQueue.sync([] {});
    // Reports still waiting on the main queue find no player from now on. Reset once the state
    // queue has let go: its blocks post reports, and later ones see shuttingDown_ and post none.
    self_.reset();
    engine.stop();
    engine.detach(player);
    player.reset(); // joins the node's decoder thread, the only source of completions
    // A second drain catches any completion that reached the queue before the node's thread was
    // joined.
    stateChangeQueue.sync([] {});
}

std::shared_ptr<platform::AVAudioFile> AUEnginePlayer::fileForTesting() const
{
    std::lock_guard lock(graphTurn_);
    return file;
}

std::shared_ptr<platform::AVAudioUnit> AUEnginePlayer::activeAVAudioUnitForTesting() const
{
    std::lock_guard lock(graphTurn_);
    return activeAVAudioUnit;
}

std::optional<std::filesystem::path> AUEnginePlayer::fileURLForTesting() const
{
    std::lock_guard lock(graphTurn_);
    return fileURL;
}

bool AUEnginePlayer::toggle()
{
    // isPlaying_ is read outside the queue, but start() and stop() check it again on the queue
    // before acting.
    if (isPlaying_)
        stop();
    else
        start();
    return isPlaying_;
}

void AUEnginePlayer::start()
{
    // The file is loaded outside the state queue: load() calls the delegate, which may call
    // stop(), and stop() syncs on that queue.
    randomizeFile();
    stateChangeQueue.sync([this] {
        if (isPlaying_)
            return;
        if (!startPlayingInternal())
            return;
        // The start report is posted only after a successful start, so the buttons never show Stop
        // for a failed one.
        postToMain([](AUEnginePlayer& self) {
            print("AUEnginePlayer: Audio engine starting.");
            if (self.delegate_)
                self.delegate_->onPlayerStateChanged(true);
        });
    });
}

int AUEnginePlayer::drawFileNumber()
{
    if (drawFileNumber_)
        return drawFileNumber_();
    // Both bounds are inclusive, so the draw ranges over 1 to 80.
    return std::uniform_int_distribution<int>(1, kDemoFileCount)(random_);
}

void AUEnginePlayer::randomizeFile()
{
    const int number = drawFileNumber();
    // For example, a draw of 7 looks up the resource "7" with extension "m4a".
    const auto url = resources_->pathForResource(std::to_string(number), "m4a");
    {
        std::lock_guard lock(graphTurn_);
        fileURL = url;
    }
    // After a failed lookup the previously loaded file stays in `file`, so the start that follows
    // may still play it.
    if (!url) {
        print("AUEnginePlayer::ERROR: The audio file '" + std::to_string(number)
              + ".m4a' was not found inside the resource folder for the app.");
        return;
    }
    load(*url);
    print(url->string());
    engine.prepare();
}

void AUEnginePlayer::load(const std::filesystem::path& url)
{
    {
        std::lock_guard lock(graphTurn_);
        // A new file restarts the loop count at zero.
        loopCount = 0;
        print("AUEnginePlayer: Audio file at '" + url.string() + "' was selected for loading into the player.");
        fileURL = url;
        try {
            // If opening throws, `file` keeps the previous file, and neither the delegate nor the
            // graph hears of the new one.
            file = std::make_shared<platform::AVAudioFile>(url);
        } catch (const std::exception& error) {
            print("AUEnginePlayer::ERROR: Could not create AVAudioFile instance for URL 'Optional(" + urlDescription(url)
                  + ")'. error: " + error.what() + ".");
            return;
        }
    }
    // Told without the lock: a delegate may stop the player from here, and stopping waits for the
    // state queue, whose blocks take the same lock.
    if (delegate_)
        delegate_->onFileSelect(url.string());
    rewirePlayerForFile();
}

void AUEnginePlayer::rewirePlayerForFile()
{
    std::lock_guard lock(graphTurn_);
    // Without a file there is no format to connect with, so the graph stays as it is.
    if (!file)
        return;
    const auto mainMixer = engine.mainMixerNode();
    // With no effect, the player goes straight into the main mixer in the file's processing
    // format; a playing player is stopped around the rewiring and then played again.
    if (!activeAVAudioUnit) {
        if (isPlaying_)
            player->stop();
        engine.disconnectNodeInput(mainMixer);
        engine.connect(player, mainMixer, file->processingFormat());
        print("AUEnginePlayer: The player was connected to the mainMixerNode.");
        if (isPlaying_)
            player->play();
        return;
    }
    const auto unit = activeAVAudioUnit;
    if (isPlaying_)
        player->stop();
    engine.disconnectNodeInput(mainMixer);
    print("AUEnginePlayer: Player was (temporarily) disconnecting from the main mixer.");
    engine.disconnectNodeInput(unit);
    print("AUEnginePlayer: Audio unit was (temporarily) disconnecting from the player.");
    // A nullopt format leaves the engine to choose the format on the player-to-effect link.
    engine.connect(player, unit, std::nullopt);
    print(std::to_string(file->processingFormat().channelCount()));
    print("AUEnginePlayer: Audio unit re-connecting to the player.");
    engine.connect(unit, mainMixer, std::nullopt);
    print("AUEnginePlayer: Audio unit re-connectingto the main mixer.");
    if (isPlaying_)
        player->play();
}

void AUEnginePlayer::connectOutput()
{
    const auto output = engine.outputNode();
    // The main mixer feeds the output in the output's bus-0 format; this runs on each start and
    // each connect(), so the link holds whatever else was rewired.
    engine.connect(engine.mainMixerNode(), output, output->outputFormatForBus(0));
}

bool AUEnginePlayer::startPlayingInternal()
{
    // The mutex is recursive because scheduleEffectLoop(), called under this lock, takes it again.
    std::lock_guard lock(graphTurn_);
    // A refused session ends the start: nothing is scheduled and the player stays idle.
    if (!setSessionActive(true))
        return false;
    // With no file there is nothing to play: the start ends idle rather than report a start that
    // plays nothing.
    if (!scheduleEffectLoop())
        return false;
    connectOutput();
    try {
        engine.start();
    } catch (const std::exception& error) {
        print(std::string("AUEnginePlayer::ERROR: Could not start audio engine. error: ") + error.what() + ".");
        // The file just scheduled would otherwise wait for the next start, and every failed start
        // would add one more.
        player->stop();
        return false;
    }
    // The player starts only after the engine has started.
    player->play();
    isPlaying_ = true;
    return true;
}

bool AUEnginePlayer::setSessionActive(bool active)
{
    auto& session = platform::AVAudioSession::sharedInstance();
    try {
        // The category is set on every call, including deactivation.
        session.setCategory(platform::AVAudioSession::Category::playback, platform::AVAudioSession::Mode::defaultMode, 0);
        session.setActive(active, 0);
    } catch (const std::exception& error) {
        print(std::string("AUEnginePlayer::ERROR: Could not set audio session active ") + (active ? "true" : "false")
              + ". system error: " + error.what() + ".");
        return false;
    }
    print("AUEnginePlayer: Audio session was set active.");
    return true;
}

bool AUEnginePlayer::scheduleEffectLoop()
{
    std::lock_guard lock(graphTurn_);
    if (!file) {
        print("AUEnginePlayer::ERROR: `file` parameter must not be nil.");
        return false;
    }
    // The completion comes on the player node's thread and only hops onto the state queue.
    using Outcome = platform::AVAudioPlayerNode::FileOutcome;
    // The completion captures the file as scheduled, so an error report names that file even if
    // load() has replaced `file` since.
    player->scheduleFileWithOutcome(file, std::nullopt, [this, scheduled = file](const Outcome& outcome) {
        if (shuttingDown_)
            return;
        stateChangeQueue.async([this, scheduled, outcome] {
            if (shuttingDown_)
                return;
            std::lock_guard lock(graphTurn_);
            // A stop that came after the pass ended leaves isPlaying_ false, so the loop ends here
            // instead of scheduling again.
            if (!isPlaying_)
                return;
            // A pass that ended without playing a frame would end the same way again at once:
            // scheduled anew, it would loop at full speed in silence.
            if (!outcome.stopped && outcome.framesRead == 0) {
                stopAfterFailedPass(*scheduled, outcome);
                return;
            }
            // onLoop sees the count before the increment: after the first pass the delegate gets 0
            // and the log says 1.
            postToMain([](AUEnginePlayer& self) {
                if (self.delegate_)
                    self.delegate_->onLoop(self.loopCount);
                ++self.loopCount;
                const std::string path = self.fileURL ? self.fileURL->string() : std::string();
                print("AUEnginePlayer: Current audio file '" + path + "' looped: " + std::to_string(self.loopCount)
                      + ".");
            });
            // Scheduling again happens under the held lock, which the recursive mutex allows.
            scheduleEffectLoop();
        });
    });
    return true;
}

void AUEnginePlayer::stopAfterFailedPass(const platform::AVAudioFile& failed,
                                         const platform::AVAudioPlayerNode::FileOutcome& outcome)
{
    // If the outcome carries no error, an invalid-file error describes the empty pass.
    const platform::NSError error = outcome.error.value_or(platform::NSError{
        platform::NSOSStatusErrorDomain, platform::kAudioFileInvalidFileError, "The audio file holds no frames"});
    print("AUEnginePlayer::ERROR: Could not play the audio file '" + failed.url().string()
          + "'. error: " + error.description() + ".");
    stopPlayingInternal();
    postStoppingReport();
}

void AUEnginePlayer::stop()
{
    stateChangeQueue.sync([this] {
        if (!isPlaying_)
            return;
        stopPlayingInternal();
        postStoppingReport();
    });
}

void AUEnginePlayer::postStoppingReport()
{
    postToMain([](AUEnginePlayer& self) {
        print("AUEnginePlayer: Audio engine stopping.");
        if (self.delegate_)
            self.delegate_->onPlayerStateChanged(false);
    });
}

void AUEnginePlayer::postToMain(std::function<void(AUEnginePlayer&)> report)
{
    // Only a weak reference to self_ travels with the report; the destructor resets self_, so
    // reports still waiting find nothing.
    platform::MainQueue::async([weak = std::weak_ptr(self_), report = std::move(report)] {
        if (const auto self = weak.lock())
            report(**self);
    });
}

void AUEnginePlayer::stopPlayingInternal()
{
    std::lock_guard lock(graphTurn_);
    // The player stops before the engine and the session is deactivated last; its result is not
    // used, so the player counts as stopped either way.
    player->stop();
    engine.stop();
    isPlaying_ = false;
    setSessionActive(false);
}

void AUEnginePlayer::resetAudioLoop()
{
    // With no file there is no format, so the player is left unconnected and only a line is
    // printed.
    if (file)
        engine.connect(player, engine.mainMixerNode(), file->processingFormat());
    else
        print("AUEnginePlayer: ERROR: There is a problem with the audio file processing format.");
}

void AUEnginePlayer::connect(std::shared_ptr<platform::AVAudioUnit> avAudioUnit, const std::function<void()>& completion)
{
    {
        std::lock_guard lock(graphTurn_);
        print(avAudioUnit ? "AUEnginePlayer: A new audio unit will be connected."
                          : "AUEnginePlayer::WARNING: Function connect() with argument 'nil' causes disconnection.");
        const auto mainMixer = engine.mainMixerNode();
        bool replacedOld = false;
        // The old effect is unwired from both sides and the player is reconnected straight to the
        // mixer before the effect is detached.
        if (const auto old = activeAVAudioUnit) {
            engine.disconnectNodeInput(old);
            engine.disconnectNodeInput(mainMixer);
            resetAudioLoop();
            engine.detach(old);
            print("AUEnginePlayer: Audio unit was disconnecting and detaching.");
            activeAVAudioUnit.reset();
            replacedOld = true;
        }
        activeAVAudioUnit = avAudioUnit;
        connectOutput();
        // pause() rather than stop() keeps the scheduled file, so play() below continues the same
        // pass.
        if (isPlaying_)
            player->pause();

        if (!avAudioUnit) {
            // When null is passed and no effect was present, the player-to-mixer link is still
            // rebuilt here.
            if (!replacedOld)
                resetAudioLoop();
        } else {
            const auto& unit = avAudioUnit->auAudioUnit();
            // The MIDI block is assigned only to an effect that reports MIDI output names.
            if (unit && !unit->midiOutputNames().empty()) {
                print("AUEnginePlayer: The audio unit reports MIDI output names. Assigning a handling block.");
                unit->setMIDIOutputEventBlock(midiOutBlock);
            }
            engine.attach(avAudioUnit);
            print("AUEnginePlayer: Audio unit was attached.");
            // This drops the direct player-to-mixer link before the effect is placed between them.
            engine.disconnectNodeInput(mainMixer);
            if (file) {
                const platform::AVAudioFormat format = file->processingFormat();
                engine.connect(player, avAudioUnit, format);
                print("AUEnginePlayer: Audio Unit was connected to the player.");
                engine.connect(avAudioUnit, mainMixer, format);
                print("AUEnginePlayer: Audio Unit was connected to the main mixer.");
            } else {
                print("AUEnginePlayer::ERROR: There was a problem with the file processing format or the file is nil "
                      "(yet).");
            }
        }
        // The rewiring is complete: the player resumes before the caller hears of it.
        if (isPlaying_)
            player->play();
    }
    // The completion runs after the lock is released, on the caller's thread.
    completion();
    if (!avAudioUnit)
        print("AUEnginePlayer: The audio unit was set to 'nil'.");
}

void AUEnginePlayer::disconnect()
{
    connect(nullptr, [] { print("AUEnginePlayer: Performed audio unit disconnection."); });
}

void AUEnginePlayer::finalize()
{
    // stop() runs first, so the effect is removed from a graph that is no longer playing.
    stop();
    disconnect();
}
