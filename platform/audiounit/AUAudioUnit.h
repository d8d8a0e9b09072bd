#pragma once
// The audio-unit base class (audio units of version 3): configuration, render resources, busses,
// parameters, presets and state, the render blocks and the host blocks.
//
// Threads: every member runs on a host thread of the host's choosing, never on the render thread,
// except the blocks that internalRenderBlock() and renderBlock() return, which run on the render
// thread. Hosts configure a unit one call at a time and never while it renders.

#include "platform/audiounit/AUAudioUnitBus.h"
#include "platform/audiounit/AUBlocks.h"
#include "platform/audiounit/AUParameters.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/foundation/PropertyList.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AUAudioUnitFactory;
struct AudioComponentRecord;
// A registered component, as the registry hands it out (never null for a registered one).
using AudioComponent = const AudioComponentRecord*;

struct AUAudioUnitPreset {
    std::string name;
    NSInteger number = 0;

    // "<AUAudioUnitPreset: 'Name', 3>"
    std::string description() const { return "<AUAudioUnitPreset: '" + name + "', " + std::to_string(number) + ">"; }
    friend bool operator==(const AUAudioUnitPreset&, const AUAudioUnitPreset&) = default;
};

struct AUAudioUnitViewConfiguration {
    double width = 0;
    double height = 0;
    bool hostHasController = false;
};

// A set of indexes, as supportedViewConfigurations answers.
struct IndexSet {
    std::vector<NSUInteger> indexes;
    // "0 indexes", "1 indexes"
    std::string description() const { return std::to_string(indexes.size()) + " indexes"; }
    friend bool operator==(const IndexSet&, const IndexSet&) = default;
};

class AUAudioUnit {
public:
    // Initialises the unit for `componentDescription`; the base never fails, subclasses may throw
    // NSErrorException. [any thread but the render thread]
    explicit AUAudioUnit(const AudioComponentDescription& componentDescription,
                         AudioComponentInstantiationOptions options = kAudioComponentInstantiation_None);
    virtual ~AUAudioUnit();
    AUAudioUnit(const AUAudioUnit&) = delete;
    AUAudioUnit& operator=(const AUAudioUnit&) = delete;

    // --- Render resources ---------------------------------------------------------------
    // The base marks the resources allocated; subclasses allocate theirs and may throw
    // NSErrorException. [any thread but the render thread]
    virtual void allocateRenderResources();
    virtual void deallocateRenderResources();
    virtual void reset();
    bool renderResourcesAllocated() const { return renderResourcesAllocated_; }

    // The largest render call a unit accepts until told otherwise. A host may read it on one thread
    // while it sets it on another (an allocation reads it). [any thread but the render thread]
    static constexpr AUAudioFrameCount kDefaultMaximumFramesToRender = 4096;
    virtual AUAudioFrameCount maximumFramesToRender() const { return maximumFramesToRender_.load(); }
    virtual void setMaximumFramesToRender(AUAudioFrameCount frames) { maximumFramesToRender_.store(frames); }
    // A host may read the bypass on one thread while it sets it on another. [any thread]
    virtual bool shouldBypassEffect() const { return shouldBypassEffect_.load(); }
    virtual void setShouldBypassEffect(bool bypass) { shouldBypassEffect_.store(bypass); }

    // --- Busses -------------------------------------------------------------------------
    // The unit's arrays; the same objects on every read. The base has none (empty arrays).
    virtual AUAudioUnitBusArray& inputBusses();
    virtual AUAudioUnitBusArray& outputBusses();
    // Whether a bus of this unit may take `format`; the base refuses while resources are allocated.
    virtual bool shouldChangeToFormat(const AVAudioFormat& format, const AUAudioUnitBus& bus);

    // --- Parameters -----------------------------------------------------------------------
    virtual std::shared_ptr<AUParameterTree> parameterTree() const { return parameterTree_; }
    virtual void setParameterTree(std::shared_ptr<AUParameterTree> tree) { parameterTree_ = std::move(tree); }
    virtual std::vector<NSNumber> parametersForOverview(NSInteger count);
    virtual bool allParameterValues() const { return false; }

    // --- Rendering ------------------------------------------------------------------------
    // The unit's render; the base has none (empty block). Obtained on a host thread, called on the
    // render thread.
    virtual AUInternalRenderBlock internalRenderBlock();
    // The host-facing render: the internal block of this moment, called with no events. Obtained on
    // a host thread, called on the render thread.
    AURenderBlock renderBlock();

    // --- Host blocks, set by the host before allocation ---------------------------------------
    const AUHostMusicalContextBlock& musicalContextBlock() const { return musicalContextBlock_; }
    void setMusicalContextBlock(AUHostMusicalContextBlock block) { musicalContextBlock_ = std::move(block); }
    const AUHostTransportStateBlock& transportStateBlock() const { return transportStateBlock_; }
    void setTransportStateBlock(AUHostTransportStateBlock block) { transportStateBlock_ = std::move(block); }
    // MIDI scheduling into the unit; the base offers none.
    virtual AUScheduleMIDIEventBlock scheduleMIDIEventBlock() const { return {}; }

    // --- MIDI output ----------------------------------------------------------------------
    virtual AUMIDIOutputEventBlock midiOutputEventBlock() { return midiOutputEventBlock_; }
    virtual void setMIDIOutputEventBlock(AUMIDIOutputEventBlock block) { midiOutputEventBlock_ = std::move(block); }
    virtual std::vector<std::string> midiOutputNames() { return {}; }
    virtual NSInteger virtualMIDICableCount() { return 0; }
    NSInteger MIDIOutputBufferSizeHint() const { return midiOutputBufferSizeHint_; }
    void setMIDIOutputBufferSizeHint(NSInteger hint) { midiOutputBufferSizeHint_ = hint; }

    // --- Capabilities -----------------------------------------------------------------------
    virtual bool isMusicDeviceOrEffect() { return false; }
    virtual bool canPerformInput() { return false; }
    virtual bool canPerformOutput() { return false; }
    virtual bool canProcessInPlace() { return false; }
    virtual bool supportsMPE() const { return false; }
    virtual bool providesUserInterface() const { return false; }
    // Pairs of input and output channel counts; the base states none.
    virtual std::optional<std::vector<NSNumber>> channelCapabilities() { return std::nullopt; }
    virtual std::optional<std::vector<NSNumber>> channelMap() { return channelMap_; }
    virtual void setChannelMap(std::optional<std::vector<NSNumber>> map) { channelMap_ = std::move(map); }
    // The base supports every configuration offered.
    virtual IndexSet supportedViewConfigurations(const std::vector<AUAudioUnitViewConfiguration>& configurations);

    bool isRenderingOffline() const { return renderingOffline_; }
    void setRenderingOffline(bool offline) { renderingOffline_ = offline; }
    NSInteger renderQuality() const { return renderQuality_; }
    void setRenderQuality(NSInteger quality) { renderQuality_ = quality; }
    virtual NSTimeInterval latency() const { return 0; }
    virtual NSTimeInterval tailTime() const { return 0; }

    // --- Presets and state ----------------------------------------------------------------
    virtual std::optional<PropertyList::Dictionary> fullState() { return fullState_; }
    virtual void setFullState(std::optional<PropertyList::Dictionary> state) { fullState_ = std::move(state); }
    virtual std::optional<std::vector<AUAudioUnitPreset>> factoryPresets() { return std::nullopt; }
    virtual std::vector<AUAudioUnitPreset> userPresets() { return {}; }
    virtual bool supportsUserPresets() { return false; }
    virtual std::optional<AUAudioUnitPreset> currentPreset() { return currentPreset_; }
    virtual void setCurrentPreset(std::optional<AUAudioUnitPreset> preset) { currentPreset_ = std::move(preset); }
    // The state of a user preset; the base keeps none and throws NSErrorException
    // (NSOSStatusErrorDomain, kAudioUnitErr_InvalidFilePath).
    virtual PropertyList::Dictionary presetState(const AUAudioUnitPreset& preset);

    // --- Identity -------------------------------------------------------------------------
    const AudioComponentDescription& componentDescription() const { return componentDescription_; }
    // The options the base was initialised with.
    AudioComponentInstantiationOptions instantiationOptions() const { return options_; }
    // The registry's component this unit was instantiated from, or null.
    AudioComponent component() const { return component_; }
    // "Maker: Name" as registered; the name and maker are the two halves of it.
    const std::optional<std::string>& componentName() const { return componentName_; }
    std::optional<std::string> audioUnitName() const;
    std::optional<std::string> manufacturerName() const;
    virtual std::optional<std::string> audioUnitShortName() const { return std::nullopt; }
    std::uint32_t componentVersion() const { return componentVersion_; }
    virtual std::optional<std::string> contextName() const { return contextName_; }
    virtual void setContextName(std::optional<std::string> name) { contextName_ = std::move(name); }
    // "<AUAudioUnit: 'Apple: AUPeakLimiter', aufx lmtr appl>"
    virtual std::string description() const;

    // --- Editor -------------------------------------------------------------------------------
    // Hands the extension's principal object (its editor's view controller) to `completion`, on the
    // calling thread; null when the unit did not come from an extension bundle. The principal
    // object lives as long as the unit the registry handed out (see AUAudioUnitFactory.h).
    using ViewControllerCompletion = std::function<void(AUAudioUnitFactory* viewController)>;
    virtual void requestViewController(const ViewControllerCompletion& completion);

    // [any thread but the render thread] Only the registry calls it: records where the unit came from, after its creation.
    void setComponentInfo(AudioComponent component, std::optional<std::string> componentName, std::uint32_t version,
                          std::weak_ptr<AUAudioUnitFactory> principal);

protected:
    // For subclasses that must build their members before the base takes its description:
    // construct with this, then call init(). [any thread but the render thread]
    AUAudioUnit();
    void init(const AudioComponentDescription& componentDescription, AudioComponentInstantiationOptions options);

private:
    AudioComponentDescription componentDescription_;
    AudioComponentInstantiationOptions options_ = kAudioComponentInstantiation_None;
    AudioComponent component_ = nullptr;
    std::optional<std::string> componentName_;
    std::uint32_t componentVersion_ = 0;
    std::weak_ptr<AUAudioUnitFactory> principal_;

    bool renderResourcesAllocated_ = false;
    std::atomic<AUAudioFrameCount> maximumFramesToRender_{kDefaultMaximumFramesToRender};
    std::atomic<bool> shouldBypassEffect_{false};
    std::unique_ptr<AUAudioUnitBusArray> emptyInputBusses_;
    std::unique_ptr<AUAudioUnitBusArray> emptyOutputBusses_;
    std::shared_ptr<AUParameterTree> parameterTree_;
    AUHostMusicalContextBlock musicalContextBlock_;
    AUHostTransportStateBlock transportStateBlock_;
    AUMIDIOutputEventBlock midiOutputEventBlock_;
    NSInteger midiOutputBufferSizeHint_ = 0;
    std::optional<std::vector<NSNumber>> channelMap_;
    bool renderingOffline_ = false;
    NSInteger renderQuality_ = 127;
    std::optional<PropertyList::Dictionary> fullState_;
    std::optional<AUAudioUnitPreset> currentPreset_;
    std::optional<std::string> contextName_;
};

} // namespace platform
