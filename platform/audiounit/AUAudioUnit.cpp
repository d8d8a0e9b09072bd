/*
 * Base behaviour of an audio unit. Both public constructors go through the protected default one,
 * which builds the two empty bus arrays, and then init() records the description and options.
 * Render resources are only a flag, which shouldChangeToFormat() reads. setComponentInfo() stores
 * what the registry knows about the unit, and the name, description and view-controller calls read
 * it back.
 */
#include "platform/audiounit/AUAudioUnit.h"

#include "platform/audiounit/AUAudioUnitFactory.h"

namespace platform {

AUAudioUnitFactory::~AUAudioUnitFactory() = default;

// The arrays are built once and owned here, so inputBusses() and outputBusses() hand back the same
// objects on every call.
AUAudioUnit::AUAudioUnit()
    : emptyInputBusses_(std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusType::input)),
      emptyOutputBusses_(std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusType::output))
{
}

AUAudioUnit::AUAudioUnit(const AudioComponentDescription& componentDescription,
                         AudioComponentInstantiationOptions options)
    : AUAudioUnit()
{
    init(componentDescription, options);
}

AUAudioUnit::~AUAudioUnit() = default;

void AUAudioUnit::init(const AudioComponentDescription& componentDescription,
                       AudioComponentInstantiationOptions options)
{
    componentDescription_ = componentDescription;
    options_ = options;
}

void AUAudioUnit::allocateRenderResources() { renderResourcesAllocated_ = true; }

void AUAudioUnit::deallocateRenderResources() { renderResourcesAllocated_ = false; }

void AUAudioUnit::reset() {}

AUAudioUnitBusArray& AUAudioUnit::inputBusses() { return *emptyInputBusses_; }

AUAudioUnitBusArray& AUAudioUnit::outputBusses() { return *emptyOutputBusses_; }

// A format change is accepted only between deallocateRenderResources() and the next
// allocateRenderResources().
bool AUAudioUnit::shouldChangeToFormat(const AVAudioFormat&, const AUAudioUnitBus&)
{
    return !renderResourcesAllocated_;
}

std::vector<NSNumber> AUAudioUnit::parametersForOverview(NSInteger) { return {}; }

AUInternalRenderBlock AUAudioUnit::internalRenderBlock() { return {}; }

// The internal block is fetched once here and captured by value, so a block already returned keeps
// the same internal block. The result is empty when the unit has no internal render.
AURenderBlock AUAudioUnit::renderBlock()
{
    AUInternalRenderBlock internal = internalRenderBlock();
    if (!internal)
        return {};
    return [internal](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                      NSInteger bus, AudioBufferList* output, const AURenderPullInputBlock& pull) {
        // The null argument fills the internal block's extra slot, so the unit renders with no
        // events.
        return internal(flags, timestamp, frames, bus, output, nullptr, pull);
    };
}

// With three configurations the result is {0, 1, 2}; with none, it is an empty set.
IndexSet AUAudioUnit::supportedViewConfigurations(const std::vector<AUAudioUnitViewConfiguration>& configurations)
{
    IndexSet all;
    for (NSUInteger i = 0; i < configurations.size(); ++i)
        all.indexes.push_back(i);
    return all;
}

PropertyList::Dictionary AUAudioUnit::presetState(const AUAudioUnitPreset& preset)
{
    throw NSErrorException(makeOSStatusError(kAudioUnitErr_InvalidFilePath,
                                             "The preset '" + preset.name + "' has no saved state."));
}

// "Apple: AUPeakLimiter" gives "AUPeakLimiter". A name without ": " is returned whole.
std::optional<std::string> AUAudioUnit::audioUnitName() const
{
    if (!componentName_)
        return std::nullopt;
    const auto colon = componentName_->find(": ");
    return colon == std::string::npos ? *componentName_ : componentName_->substr(colon + 2);
}

// "Apple: AUPeakLimiter" gives "Apple". A name without ": " has no maker half, so the result is
// empty.
std::optional<std::string> AUAudioUnit::manufacturerName() const
{
    if (!componentName_)
        return std::nullopt;
    const auto colon = componentName_->find(": ");
    if (colon == std::string::npos)
        return std::nullopt;
    return componentName_->substr(0, colon);
}

std::string AUAudioUnit::description() const
{
    return "<AUAudioUnit: '" + componentName_.value_or("unnamed") + "', "
        + fourCCText(componentDescription_.componentType) + " " + fourCCText(componentDescription_.componentSubType)
        + " " + fourCCText(componentDescription_.componentManufacturer) + ">";
}

void AUAudioUnit::requestViewController(const ViewControllerCompletion& completion)
{
    // The result is null when no principal was recorded or it has already been destroyed.
    const auto principal = principal_.lock();
    completion(principal.get());
}

void AUAudioUnit::setComponentInfo(AudioComponent component, std::optional<std::string> componentName,
                                   std::uint32_t version, std::weak_ptr<AUAudioUnitFactory> principal)
{
    component_ = component;
    componentName_ = std::move(componentName);
    componentVersion_ = version;
    principal_ = std::move(principal);
}

} // namespace platform
