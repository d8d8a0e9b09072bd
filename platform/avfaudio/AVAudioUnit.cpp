#include "platform/avfaudio/AVAudioUnit.h"

#include "platform/audiounit/AudioComponentRegistry.h"

namespace platform {

AVAudioUnit::AVAudioUnit(std::shared_ptr<AUAudioUnit> unit, const AudioComponentDescription& description)
    : unit_(std::move(unit)), description_(unit_ ? unit_->componentDescription() : description)
{
}

void AVAudioUnit::instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                              InstantiationCompletion completion)
{
    AudioComponentRegistry::shared().instantiate(
        description, options,
        [completion = std::move(completion)](std::shared_ptr<AUAudioUnit> unit, std::optional<NSError> error) {
            if (!unit) {
                completion(nullptr, std::move(error));
                return;
            }
            const std::uint32_t type = unit->componentDescription().componentType;
            const AudioComponentDescription description = unit->componentDescription();
            std::shared_ptr<AVAudioUnit> node;
            if (type == fourCC("aufx") || type == fourCC("aumf"))
                node = std::make_shared<AVAudioUnitEffect>(std::move(unit), description);
            else
                node = std::make_shared<AVAudioUnit>(std::move(unit), description);
            completion(std::move(node), std::nullopt);
        });
}

std::string AVAudioUnit::name() const { return unit_ ? unit_->audioUnitName().value_or("") : ""; }

std::string AVAudioUnit::manufacturerName() const { return unit_ ? unit_->manufacturerName().value_or("") : ""; }

NSUInteger AVAudioUnit::numberOfInputs() const { return unit_ ? unit_->inputBusses().count() : 0; }

NSUInteger AVAudioUnit::numberOfOutputs() const { return unit_ ? unit_->outputBusses().count() : 0; }

AVAudioFormat AVAudioUnit::inputFormatForBus(AVAudioNodeBus bus) const
{
    return bus < numberOfInputs() ? unit_->inputBusses()[bus].format() : AVAudioNode::inputFormatForBus(bus);
}

AVAudioFormat AVAudioUnit::outputFormatForBus(AVAudioNodeBus bus) const
{
    return bus < numberOfOutputs() ? unit_->outputBusses()[bus].format() : AVAudioNode::outputFormatForBus(bus);
}

std::optional<std::string> AVAudioUnit::nameForInputBus(AVAudioNodeBus bus) const
{
    return bus < numberOfInputs() ? unit_->inputBusses()[bus].name() : std::nullopt;
}

std::optional<std::string> AVAudioUnit::nameForOutputBus(AVAudioNodeBus bus) const
{
    return bus < numberOfOutputs() ? unit_->outputBusses()[bus].name() : std::nullopt;
}

void AVAudioUnit::reset()
{
    if (unit_)
        unit_->reset();
}

namespace {
std::shared_ptr<AUAudioUnit> makeUnit(const AudioComponentDescription& description)
{
    auto& registry = AudioComponentRegistry::shared();
    const auto found = registry.components(description);
    if (found.empty())
        return nullptr;
    try {
        return registry.instantiate(found.front());
    } catch (const std::exception&) {
        return nullptr; // the node then reports no unit, which its users check
    }
}
} // namespace

AVAudioUnitEffect::AVAudioUnitEffect(const AudioComponentDescription& description)
    : AVAudioUnit(makeUnit(description), description)
{
}

AVAudioUnitEffect::AVAudioUnitEffect(std::shared_ptr<AUAudioUnit> unit, const AudioComponentDescription& description)
    : AVAudioUnit(std::move(unit), description)
{
}

bool AVAudioUnitEffect::bypass() const { return auAudioUnit() && auAudioUnit()->shouldBypassEffect(); }

void AVAudioUnitEffect::setBypass(bool bypass)
{
    if (auAudioUnit())
        auAudioUnit()->setShouldBypassEffect(bypass);
}

} // namespace platform
