#pragma once
// The registry's search front: registered components as objects a host can list and inspect.
//
// Threads: any thread; the search is synchronous.

#include "platform/audiounit/AudioComponentRegistry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AVAudioUnitComponent {
public:
    explicit AVAudioUnitComponent(AudioComponent component) : component_(component) {}

    AudioComponent audioComponent() const { return component_; }
    // The description the registry holds for the component, with its own flags.
    const AudioComponentDescription& audioComponentDescription() const { return component_->description; }
    // "Maker: Name", and its two halves.
    const std::string& name() const { return component_->name; }
    std::string manufacturerName() const;
    std::uint32_t version() const { return component_->version; }

private:
    AudioComponent component_;
};

class AVAudioUnitComponentManager {
public:
    static AVAudioUnitComponentManager& shared();

    // Every registered component that matches `description` (0 fields are wildcards, flags compared
    // under the mask), in the registry's order. [any thread]
    std::vector<std::shared_ptr<AVAudioUnitComponent>> components(const AudioComponentDescription& description) const;
};

} // namespace platform
