/*
 * Wraps an AUAudioUnit as an engine node: bus counts, formats and names forward to the unit's bus
 * arrays, and fall back to AVAudioNode when there is no unit or the bus is out of range. Format
 * changes release this node's own allocation first, so allocateRenderResources must run again
 * before the node renders. That allocation caches the unit's render block, which render() reads on
 * the render thread. render() hands the unit a pull function whose context routes each input
 * request back into the graph's pullInput for this node.
 */
#include "platform/avfaudio/AVAudioUnit.h"

#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/avfaudio/AVAudioRenderGraph.h"

namespace platform {

// With a unit the description comes from the unit itself; without one (a unit that could not be
// made) the node still reports the description it was asked for.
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
            // No unit means the registry failed: the node is null and its error is passed on
            // unchanged.
            if (!unit) {
                completion(nullptr, std::move(error));
                return;
            }
            const std::uint32_t type = unit->componentDescription().componentType;
            // Copied before the unit is moved into the node, so the node is built from a value
            // that no longer depends on the unit.
            const AudioComponentDescription description = unit->componentDescription();
            std::shared_ptr<AVAudioUnit> node;
            // These two component types get an AVAudioUnitEffect; any other type gets a plain
            // AVAudioUnit.
            if (type == fourCC("aufx") || type == fourCC("aumf"))
                node = std::make_shared<AVAudioUnitEffect>(std::move(unit), description);
            else
                node = std::make_shared<AVAudioUnit>(std::move(unit), description);
            completion(std::move(node), std::nullopt);
        });
}

std::string AVAudioUnit::name() const { return unit_ ? unit_->audioUnitName().value_or("") : ""; }

std::string AVAudioUnit::nodeName() const
{
    const std::string unitName = name();
    // A unit named "Reverb" gives "AVAudioUnit 'Reverb'"; an empty or missing name gives
    // "AVAudioUnit".
    return unitName.empty() ? "AVAudioUnit" : "AVAudioUnit '" + unitName + "'";
}

std::string AVAudioUnit::manufacturerName() const { return unit_ ? unit_->manufacturerName().value_or("") : ""; }

// Zero without a unit, so the `bus < numberOfInputs()` checks below also keep unit_ from being
// dereferenced when it is null.
NSUInteger AVAudioUnit::numberOfInputs() const { return unit_ ? unit_->inputBusses().count() : 0; }

NSUInteger AVAudioUnit::numberOfOutputs() const { return unit_ ? unit_->outputBusses().count() : 0; }

AVAudioFormat AVAudioUnit::inputFormatForBus(AVAudioNodeBus bus) const
{
    // An out-of-range bus, or any bus of a node without a unit, gets the base node's answer.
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

void AVAudioUnit::setBusFormat(AUAudioUnitBusArray& busses, AVAudioNodeBus bus, const AVAudioFormat& format)
{
    // An out-of-range bus is ignored; an unchanged format returns before any deallocation, so
    // setting the same format again costs no resources.
    if (bus >= busses.count() || busses[bus].format() == format)
        return;
    // The check comes before deallocation, so a format it refuses leaves the unit's resources and
    // format as they were.
    refuseUnrenderableFormat(format);
    deallocateRenderResources(); // a unit takes a new format only while it has no resources
    busses[bus].setFormat(format);
}

// Judged by bus counts, not by component type: a plain AVAudioUnit with one input and one output
// counts, and an AVAudioUnitEffect with other counts does not.
bool AVAudioUnit::isEffect() const { return numberOfInputs() == 1 && numberOfOutputs() == 1; }

void AVAudioUnit::setInputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format)
{
    if (!unit_)
        return;
    // The input takes the format first; an effect's output is then made to match, which is what
    // setOutputFormatForBus later requires of it.
    setBusFormat(unit_->inputBusses(), bus, format);
    // An effect's output carries what comes in, so a connection onwards without a format of its own
    // passes the input's format on.
    if (bus == 0 && isEffect())
        setBusFormat(unit_->outputBusses(), 0, format);
}

void AVAudioUnit::setOutputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format)
{
    if (!unit_)
        return;
    // An effect renders in the format it is given (a unit refuses to run with an output of another
    // rate or channel count than its input), so its output takes no format of its own.
    if (bus == 0 && isEffect() && format != unit_->inputBusses()[0].format())
        throw NSErrorException(makeOSStatusError(kAudioUnitErr_FormatNotSupported,
                                                 "The output of an effect carries the format of its input, "
                                                     + unit_->inputBusses()[0].format().description() + "."));
    // Reached for a node that is not an effect, for any bus but 0, or for an effect's output given
    // exactly its input's format.
    setBusFormat(unit_->outputBusses(), bus, format);
}

void AVAudioUnit::allocateRenderResources(AUAudioFrameCount maximumFrames)
{
    // A unit need not report its own allocation (the product's never does), so the node keeps
    // count of what it allocated; a unit its host allocated is left to its host.
    if (!unit_ || allocatedHere_ || unit_->renderResourcesAllocated())
        return;
    // allocatedHere_ and renderBlock_ are set only after the unit's allocation returns, so a throw
    // leaves the node unallocated and a later call tries again.
    try {
        unit_->setMaximumFramesToRender(maximumFrames);
        unit_->allocateRenderResources();
        allocatedHere_ = true;
        renderBlock_ = unit_->renderBlock();
    } catch (const NSErrorException&) {
        renderBlock_ = nullptr; // the node renders silence until a later allocation succeeds
    }
}

void AVAudioUnit::deallocateRenderResources()
{
    // Cleared whatever the ownership, so render() falls back to silence as soon as the resources
    // may be gone.
    renderBlock_ = nullptr;
    if (!allocatedHere_)
        return;
    allocatedHere_ = false;
    unit_->deallocateRenderResources();
}

// Lives on render()'s stack for one render call and carries what the static pullInput needs to
// reach the graph for this node.
struct AVAudioUnit::PullContext {
    AVAudioRenderGraph* graph;
    const AVAudioUnit* node;
};

AUAudioUnitStatus AVAudioUnit::pullInput(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                         AUAudioFrameCount frameCount, NSInteger inputBusNumber,
                                         AudioBufferList* inputData)
{
    const auto* pull = static_cast<const PullContext*>(context);
    // A negative bus number or a null pointer gets kAudio_ParamError instead of a pull.
    if (inputData == nullptr || inputBusNumber < 0 || timestamp == nullptr)
        return kAudio_ParamError;
    return pull->graph->pullInput(*pull->node, AVAudioNodeBus(inputBusNumber), *timestamp, frameCount, *inputData);
}

AUAudioUnitStatus AVAudioUnit::render(AVAudioRenderGraph& graph, const AVAudioRenderConnection& connection,
                                      const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                      AudioBufferList& output) noexcept
{
    // Not allocated, or the allocation failed: the output is silenced and
    // kAudioUnitErr_Uninitialized returned.
    if (!renderBlock_) {
        silence(output, frameCount);
        return kAudioUnitErr_Uninitialized;
    }
    // The pull block points at this stack context, so it is only valid while renderBlock_ runs
    // below.
    PullContext context{&graph, this};
    const AURenderPullInputBlock pull = AURenderPullInputBlock::fromFunction(&AVAudioUnit::pullInput, &context);
    AudioUnitRenderActionFlags flags = 0;
    const AUAudioUnitStatus status =
        renderBlock_(&flags, &timestamp, frameCount, NSInteger(connection.sourceBus), &output, pull);
    if (status != noErr)
        silence(output, frameCount);
    return status;
}

namespace {
// Takes the first registered component that matches; when none matches or instantiation throws,
// the result is null and the node has no unit.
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

// False for a node without a unit.
bool AVAudioUnitEffect::bypass() const { return auAudioUnit() && auAudioUnit()->shouldBypassEffect(); }

void AVAudioUnitEffect::setBypass(bool bypass)
{
    // Without a unit the request is dropped.
    if (auAudioUnit())
        auAudioUnit()->setShouldBypassEffect(bypass);
}

} // namespace platform
