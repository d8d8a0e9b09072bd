/*
 * Wraps each registry component matching a description in a shared AVAudioUnitComponent, keeping
 * the registry's order, and derives the maker from the component name.
 */
#include "platform/audiounit/AVAudioUnitComponentManager.h"

namespace platform {

std::string AVAudioUnitComponent::manufacturerName() const
{
    // "Acme: Limiter" gives "Acme"; a name without ": " gives an empty maker.
    const auto colon = component_->name.find(": ");
    return colon == std::string::npos ? std::string{} : component_->name.substr(0, colon);
}

AVAudioUnitComponentManager& AVAudioUnitComponentManager::shared()
{
    // Built on the first call; later calls return the same manager.
    static AVAudioUnitComponentManager manager;
    return manager;
}

std::vector<std::shared_ptr<AVAudioUnitComponent>>
AVAudioUnitComponentManager::components(const AudioComponentDescription& description) const
{
    std::vector<std::shared_ptr<AVAudioUnitComponent>> found;
    for (AudioComponent component : AudioComponentRegistry::shared().components(description))
        found.push_back(std::make_shared<AVAudioUnitComponent>(component));
    return found;
}

} // namespace platform
