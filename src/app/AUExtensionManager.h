#pragma once
// The container application's road to the effect: finds the plug-in in the component registry on
// a background queue, instantiates the first match, names its context, has the engine player wire
// it in and tells the delegate; besides, it forwards the play and stop buttons to the player.
//
// Threads: construction and togglePlayback() on the main thread; the search on the global queue;
// everything after the instantiation, both delegate calls included, on the thread the registry
// completes the instantiation on.

#include "src/app/engine/AUEnginePlayer.h"

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/audiounit/AVAudioUnitComponentManager.h"
#include "platform/avfaudio/AVAudioUnit.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the extension manager tells the window; calls arrive on the instantiation's thread.
class AUExtensionManagerDelegate {
public:
    virtual ~AUExtensionManagerDelegate() = default;
    // The effect is instantiated and connected; `unit` is its engine node. [instantiation thread]
    virtual void onFoundComponent(std::shared_ptr<platform::AVAudioUnit> unit) = 0;
    // The manager's own follow-up work is done. [instantiation thread]
    virtual void onEngineInitialized() = 0;
};

// One preset of the effect, as the audio unit reports it.
class Preset {
public:
    platform::AUAudioUnitPreset audioUnitPreset;

    // [any thread]
    platform::NSInteger number() const { return audioUnitPreset.number; }
    std::string name() const { return audioUnitPreset.name; }

private:
    friend class AUExtensionManager;
    explicit Preset(platform::AUAudioUnitPreset preset) : audioUnitPreset(std::move(preset)) {}
};

class AUExtensionManager : public std::enable_shared_from_this<AUExtensionManager> {
public:
    using PlayerFactory = std::function<std::unique_ptr<AUEnginePlayer>()>;

    // Builds a manager with a new engine player and starts the search; returns at once. The
    // player comes from `makePlayer` when given (tests and tools), else plays the application
    // bundle's loops through the output ORV_AUDIO_OUTPUT selects. [main thread]
    static std::shared_ptr<AUExtensionManager> create(std::shared_ptr<AUExtensionManagerDelegate> delegate,
                                                      const PlayerFactory& makePlayer = {});
    ~AUExtensionManager();
    AUExtensionManager(const AUExtensionManager&) = delete;
    AUExtensionManager& operator=(const AUExtensionManager&) = delete;

    // The engine player this manager made. [main thread]
    AUEnginePlayer& auEngine() const { return *auEngine_; }

    // Starts or stops the demonstration loop; returns whether it plays afterwards. [main thread]
    bool togglePlayback();
    // Prints a warning while no audio unit is held (always). [any thread but the render thread]
    void connectParametersToControls();
    // The editor's view controller this manager holds: never assigned, so always null. [main thread]
    platform::AUAudioUnitFactory* viewController() const { return viewController_; }
    // The held unit's factory presets: empty, as no unit is ever held. [any thread but the render thread]
    std::vector<Preset> presets() const;
    // The held unit's current preset: none, and setting it changes nothing, as no unit is ever
    // held. [any thread but the render thread]
    std::optional<Preset> currentPreset() const;
    void setCurrentPreset(const std::optional<Preset>& preset);
    // Stops the player and takes the effect out. [main thread]
    void cleanup();

    // The window withdraws itself as delegate before it goes away; waits for a delegate call
    // under way. Nothing does this while the application runs. [main thread]
    void withdrawDelegate();

    // What the search found, in the registry's order. [any thread]
    std::vector<std::shared_ptr<platform::AVAudioUnitComponent>> availableAudioUnits() const;

private:
    AUExtensionManager(std::shared_ptr<AUExtensionManagerDelegate> delegate, std::unique_ptr<AUEnginePlayer> player);

    void loadForRelease();
    void search();
    void selectfoundComponent(const std::shared_ptr<platform::AVAudioUnitComponent>& component,
                              std::function<void()> completionHandler);
    void log(const platform::AudioComponentDescription& description);
    void selectAudioUnitWithComponentDescription(const std::optional<platform::AudioComponentDescription>& description,
                                                 std::function<void()> completionHandler);
    void onInstantiated(const platform::AudioComponentDescription& description,
                        std::shared_ptr<platform::AVAudioUnit> unit, const std::function<void()>& completionHandler);
    void onFoundComponent();

    // Stored in this order.
    const std::unique_ptr<AUEnginePlayer> auEngine_;
    std::shared_ptr<AUExtensionManagerDelegate> delegate_;
    std::shared_ptr<platform::AUAudioUnit> audioUnit_;
    platform::AUAudioUnitFactory* viewController_ = nullptr;
    const std::string componentName_ = "LMBX: Orv Zelk Pro Extension";
    platform::AudioComponentDescription componentDescription_;
    mutable std::mutex availableMutex_;
    std::vector<std::shared_ptr<platform::AVAudioUnitComponent>> _availableAudioUnits;
    // Held around each delegate call so that withdrawDelegate() never races one.
    std::mutex delegateTurn_;
};

// The current process's name and identifier, as the console shows them. [any thread]
std::string processName();
long processIdentifier();
