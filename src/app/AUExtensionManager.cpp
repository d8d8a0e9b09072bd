/*
 * Finds an audio unit component matching a fixed description, instantiates it, connects it to a
 * player engine and reports to a delegate. create starts the chain on the global dispatch queue:
 * search, selectfoundComponent, selectAudioUnitWithComponentDescription, then asynchronous
 * instantiation into onInstantiated. The engine's connect callback tells the delegate and then
 * runs onFoundComponent. availableMutex_ guards the found list for readers on other threads, while
 * delegateTurn_ serialises every delegate call against withdrawDelegate. The preset accessors do
 * nothing while audioUnit_ is null.
 */
#include "src/app/AUExtensionManager.h"

#include "src/common/FourCharCode.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using platform::print;

// program_invocation_short_name is the GNU C library's name of the running program, without its
// directory.
std::string processName() { return program_invocation_short_name; }

long processIdentifier() { return static_cast<long>(::getpid()); }

std::shared_ptr<AUExtensionManager> AUExtensionManager::create(std::shared_ptr<AUExtensionManagerDelegate> delegate,
                                                               const PlayerFactory& makePlayer)
{
    // Without a factory, a default AUEnginePlayer is used.
    std::unique_ptr<AUEnginePlayer> player = makePlayer ? makePlayer() : std::make_unique<AUEnginePlayer>();
    std::shared_ptr<AUExtensionManager> manager(new AUExtensionManager(std::move(delegate), std::move(player)));
    // Called only once a shared_ptr owns the manager, because loadForRelease uses
    // shared_from_this, which throws bad_weak_ptr without an owner.
    manager->loadForRelease();
    return manager;
}

AUExtensionManager::AUExtensionManager(std::shared_ptr<AUExtensionManagerDelegate> delegate,
                                       std::unique_ptr<AUEnginePlayer> player)
    : auEngine_(std::move(player))
    , delegate_(std::move(delegate))
    , componentDescription_{fourCharCode("aumf"), fourCharCode("ovVl"), fourCharCode("LMBX"),
                            2, // sandbox-safe
                            0}
{
}

AUExtensionManager::~AUExtensionManager() = default;

void AUExtensionManager::loadForRelease()
{
    print("NOTE: WE ARE IN AUDIO UNIT RELEASE MODE. ENSURE THE STORYBOARD CONNECTIONS ARE VALID!");
    // Capturing self keeps the manager alive until search runs, even if the caller has released
    // it.
    platform::DispatchQueue::global().async([self = shared_from_this()] { self->search(); });
}

void AUExtensionManager::search()
{
    auto found = platform::AVAudioUnitComponentManager::shared().components(componentDescription_);
    {
        std::lock_guard lock(availableMutex_);
        // The list is stored even when empty, so availableAudioUnits always reflects the latest
        // search.
        _availableAudioUnits = found;
    }
    if (found.empty()) {
        print("ERROR: There were no audio units found.");
        return;
    }
    // Any component the registry lists for the description will do; the first one is taken.
    selectfoundComponent(found.front(), [self = shared_from_this()] { self->onFoundComponent(); });
}

void AUExtensionManager::selectfoundComponent(const std::shared_ptr<platform::AVAudioUnitComponent>& component,
                                              std::function<void()> completionHandler)
{
    // A null component returns without calling completionHandler, so onFoundComponent never runs.
    if (!component) {
        print("ERROR: Component is nil.");
        return;
    }
    print("AUExtensionManager: Loaded component has following properties.");
    const platform::AudioComponentDescription description = component->audioComponentDescription();
    log(description);
    selectAudioUnitWithComponentDescription(description, std::move(completionHandler));
}

void AUExtensionManager::log(const platform::AudioComponentDescription& description)
{
    print("\nProcess Name: " + processName() + " PID: " + std::to_string(processIdentifier()) + "\n");
    char flags[32];
    // Formats the flags as 0x-prefixed hex padded to ten characters, so 2 prints as 0x00000002.
    std::snprintf(flags, sizeof flags, "%#010x", description.componentFlags);
    print("AUExtension (\ntype: " + stringValue(description.componentType)
          + "\nsubtype: " + stringValue(description.componentSubType)
          + "\nmanufacturer: " + stringValue(description.componentManufacturer) + "\nflags: " + flags + "\n)");
}

void AUExtensionManager::selectAudioUnitWithComponentDescription(
    const std::optional<platform::AudioComponentDescription>& description, std::function<void()> completionHandler)
{
    // As with a null component, the completion is dropped here.
    if (!description) {
        print("Error: Component description is nil.");
        return;
    }
    // The error argument is not read; failure is detected by a null unit in onInstantiated.
    platform::AVAudioUnit::instantiate(
        *description, platform::kAudioComponentInstantiation_None,
        [self = shared_from_this(), description = *description, completionHandler = std::move(completionHandler)](
            std::shared_ptr<platform::AVAudioUnit> unit, std::optional<platform::NSError>) {
            self->onInstantiated(description, std::move(unit), completionHandler);
        });
}

void AUExtensionManager::onInstantiated(const platform::AudioComponentDescription& description,
                                        std::shared_ptr<platform::AVAudioUnit> unit,
                                        const std::function<void()>& completionHandler)
{
    // On failure, neither the delegate nor the completion is called.
    if (!unit || !unit->auAudioUnit()) {
        print(description.description());
        print("Error: Could not instantiate audio unit.");
        return;
    }
    print("AUExtensionManager: Audio unit was found, making connections now ...");
    unit->auAudioUnit()->setContextName("running in distribution host");
    // The delegate is told inside the delegateTurn_ scope, and completionHandler runs only after
    // that scope closes, since onFoundComponent locks delegateTurn_ itself.
    auEngine_->connect(unit, [this, unit, &completionHandler] {
        print("AUExtensionManager: Performed audio unit connection.");
        {
            std::lock_guard turn(delegateTurn_);
            if (delegate_)
                delegate_->onFoundComponent(unit);
        }
        completionHandler();
    });
}

void AUExtensionManager::onFoundComponent()
{
    // Parameters are connected before the delegate hears that the engine is initialised.
    connectParametersToControls();
    std::lock_guard turn(delegateTurn_);
    if (delegate_)
        delegate_->onEngineInitialized();
}

void AUExtensionManager::connectParametersToControls()
{
    if (!audioUnit_)
        print("WARNING: Audio unit is nil (yet?).");
}

bool AUExtensionManager::togglePlayback() { return auEngine_->toggle(); }

std::vector<Preset> AUExtensionManager::presets() const
{
    std::vector<Preset> list;
    if (audioUnit_)
        if (const auto factory = audioUnit_->factoryPresets())
            for (const auto& preset : *factory)
                list.push_back(Preset(preset));
    return list;
}

std::optional<Preset> AUExtensionManager::currentPreset() const
{
    if (audioUnit_)
        if (auto preset = audioUnit_->currentPreset())
            return Preset(std::move(*preset));
    return std::nullopt;
}

void AUExtensionManager::setCurrentPreset(const std::optional<Preset>& preset)
{
    if (audioUnit_)
        audioUnit_->setCurrentPreset(preset ? std::optional(preset->audioUnitPreset) : std::nullopt);
}

// Finalises the engine only; the delegate stays set.
void AUExtensionManager::cleanup() { auEngine_->finalize(); }

void AUExtensionManager::withdrawDelegate()
{
    // Once this returns, any delegate call in progress has finished, and later calls see a null
    // delegate_ and skip.
    std::lock_guard turn(delegateTurn_);
    delegate_.reset();
}

std::vector<std::shared_ptr<platform::AVAudioUnitComponent>> AUExtensionManager::availableAudioUnits() const
{
    std::lock_guard lock(availableMutex_);
    // Returns a copy made under the lock, so callers use it without holding the mutex.
    return _availableAudioUnits;
}
