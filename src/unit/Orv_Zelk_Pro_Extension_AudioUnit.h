#pragma once
// The audio unit hosts see: the five-band compander with its 53 parameters, rendering through the
// DSP kernel and, while the final-limiter parameter is on, the platform's peak limiter.
//
// It presents no busses of its own: hosts get the wrapped limiter's bus arrays, so every format a
// host negotiates lands on the limiter, and the kernel takes its sample rate from the limiter's
// output bus at each allocation.
//
// Threads: every member runs on a host thread, never on the render thread, except the block that
// internalRenderBlock() returns. The editor-facing methods run on the main thread.

#include "src/unit/OrvPresetDelegate.h"

#include "platform/audiounit/AUAudioUnit.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AUPeakLimiter;
class Orv_Zelk_Pro_ExtensionDSPKernelAdapter;
class Orv_Zelk_Pro_Extension_Parameters;

class Orv_Zelk_Pro_Extension_AudioUnit : public platform::AUAudioUnit, public OrvPresetDelegate {
public:
    // Builds adapter, parameter tree and limiter wrapper, then initialises the base with the empty
    // option set, whatever `options` says. Throws platform::NSErrorException when the platform
    // limiter cannot be created. [any thread but the render thread]
    explicit Orv_Zelk_Pro_Extension_AudioUnit(
        const platform::AudioComponentDescription& componentDescription,
        platform::AudioComponentInstantiationOptions options = platform::kAudioComponentInstantiation_None);
    ~Orv_Zelk_Pro_Extension_AudioUnit() override;

    // --- Life cycle [any thread but the render thread] ---------------------------------------------------------------
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    void reset() override;
    platform::AUAudioUnitBusArray& inputBusses() override;
    platform::AUAudioUnitBusArray& outputBusses() override;
    void setMaximumFramesToRender(platform::AUAudioFrameCount frames) override;
    void setShouldBypassEffect(bool bypass) override;
    std::shared_ptr<platform::AUParameterTree> parameterTree() const override;
    void setParameterTree(std::shared_ptr<platform::AUParameterTree> tree) override;
    // A new block at each read; the block itself runs on the render thread.
    platform::AUInternalRenderBlock internalRenderBlock() override;

    // --- MIDI output and constant properties [any thread but the render thread] ---------------------------------------
    platform::AUMIDIOutputEventBlock midiOutputEventBlock() override;
    void setMIDIOutputEventBlock(platform::AUMIDIOutputEventBlock block) override;
    std::vector<std::string> midiOutputNames() override;
    platform::NSInteger virtualMIDICableCount() override;
    bool isMusicDeviceOrEffect() override;
    bool canPerformInput() override;
    bool canPerformOutput() override;
    bool canProcessInPlace() override;
    std::optional<std::vector<platform::NSNumber>> channelCapabilities() override;
    std::optional<std::vector<platform::NSNumber>> channelMap() override { return std::nullopt; }
    void setChannelMap(std::optional<std::vector<platform::NSNumber>>) override {}
    std::vector<platform::NSNumber> parametersForOverview(platform::NSInteger count) override;
    platform::IndexSet supportedViewConfigurations(
        const std::vector<platform::AUAudioUnitViewConfiguration>& configurations) override;

    // --- Full state and presets [any thread but the render thread] ---------------------------------------------------
    // A state read, a restore and a preset selection run one at a time, so a state read holds
    // one whole restore, never part of two. The state holds the parameters' values, except that
    // for the split points it holds the points in force, which a single change may hold away from
    // the value asked for: a restore of the state sounds the same.
    std::optional<platform::PropertyList::Dictionary> fullState() override;
    void setFullState(std::optional<platform::PropertyList::Dictionary> state) override;
    std::optional<std::vector<platform::AUAudioUnitPreset>> factoryPresets() override;
    std::optional<platform::AUAudioUnitPreset> currentPreset() override;
    void setCurrentPreset(std::optional<platform::AUAudioUnitPreset> preset) override;
    // The dictionary of the factory file named after `preset`, read once. Throws
    // platform::NSErrorException: NSOSStatusErrorDomain -66742 when there is no such file, the
    // reader's error (its message printed, as a preset load prints it) when the file does not
    // load. Changes no parameter.
    platform::PropertyList::Dictionary presetState(const platform::AUAudioUnitPreset& preset) override;
    bool supportsUserPresets() override { return false; }
    // Applies one value read from a preset dictionary through the tree. [any thread but the render thread] The replaying thread.
    void onFoundParameter(std::int64_t group, const std::string& identifier, std::uint64_t address,
                          float value) override;
    // Where the factory presets live: inside the plug-in's own bundle. [any thread but the render thread]
    const std::filesystem::path& factoryPresetsFolder() const { return factoryPresetsFolder_; }
    void setFactoryPresetsFolder(std::filesystem::path folder) { factoryPresetsFolder_ = std::move(folder); }

    // --- Editor access [main thread] ---------------------------------------------------------------
    void setParameter(std::int32_t address, float value);
    float getParameter(std::int32_t address);
    double getSamplerate();
    const float* getMagnitudes();
    float getChromaticFrequency(std::int64_t note);
    const float* getMagnitudesScaled(std::int64_t count, float scaling);
    const float* getFrequencyScale();
    float getPeakInput();
    float getPeakOutput();
    float getDynamicsValue1(std::int64_t number);
    float getDynamicsValue2(std::int64_t number);
    float getOutputValue1(std::int64_t number);
    float getOutputValue2(std::int64_t number);
    float getFrequency(std::int64_t number);
    void setSolo(std::int64_t band, bool value);
    // The band setSolo last soloed, 0 for none. The editor keeps no solo of its own: a view built
    // again reads it here.
    std::int64_t getSolo();

    // --- Collaborators -------------------------------------------------------------------------------
    AUPeakLimiter* effect() const { return effect_.get(); }
    // The platform limiter's audio unit. [any thread but the render thread]
    std::shared_ptr<platform::AUAudioUnit> wrapped() const;
    const std::shared_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter>& kernelAdapter() const { return kernelAdapter_; }
    // Logs the display names of `tree`'s nodes, indented by level. [any thread]
    void dumpParameters(const std::string& name, const platform::AUParameterGroup* tree, int level);

private:
    void debugprint(std::string message) const;
    void setSamplerate();
    std::filesystem::path presetFile(const std::string& name) const;
    // The preset file of `name` when it is a regular file; otherwise none, with its line logged.
    std::optional<std::filesystem::path> existingPresetFile(const std::string& name) const;
    // The dictionary's values applied through the tree, its split points as one group. Only under
    // stateMutex_.
    void restore(const std::optional<platform::PropertyList::Dictionary>& state);

    std::shared_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> kernelAdapter_;
    std::unique_ptr<Orv_Zelk_Pro_Extension_Parameters> parameters_;
    std::unique_ptr<AUPeakLimiter> effect_;
    // A host may set the MIDI output block on one thread while another allocates: the block, the
    // readiness below and the hand-over to the adapter (stored at once, or published for its
    // render thread) change together under this lock, which the render thread never takes.
    std::mutex midiBlockMutex_;
    platform::AUMIDIOutputEventBlock midiOutputEventBlock_; // under midiBlockMutex_
    bool renderResourcesReady_ = false; // between a successful allocation and the deallocation; under midiBlockMutex_
    // Hosts read and restore states, list and choose presets from threads of their own. The tree
    // reports a restore's values to its observers on the restoring thread, and an observer may
    // ask for the state there: the same thread may take the lock again.
    std::recursive_mutex stateMutex_;
    std::vector<platform::AUAudioUnitPreset> presets_;             // under stateMutex_
    std::optional<platform::AUAudioUnitPreset> currentPreset_;    // under stateMutex_
    std::filesystem::path factoryPresetsFolder_;
    // The frame maximum and the bypass are kept in several places (this unit, the kernel, the
    // limiter): two host threads setting one of them at once must leave every place with the
    // same value, and an allocation sizes every stage from one value of the maximum. Never taken
    // on the render thread.
    std::mutex hostSettingMutex_;
};
