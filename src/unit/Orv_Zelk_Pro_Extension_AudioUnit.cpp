// Orv_Zelk_Pro_Extension_AudioUnit: life cycle, busses, render resources and the render block, MIDI
// output and the capability answers. Its full state and presets are in
// Orv_Zelk_Pro_Extension_AudioUnitPresets.cpp, what the editor reads and sets in
// Orv_Zelk_Pro_Extension_AudioUnitEditorAccess.cpp.

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "src/common/FourCharCode.h"
#include "src/common/Logging.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/kernel/SignalPathRecovery.h"
#include "src/kernel/dsp/ScopedDenormalFlush.h"
#include "src/unit/OrvPreset.h"
#include "src/unit/Orv_Zelk_Pro_Extension_Parameters.h"
#include "src/unit/ParameterTable.h"
#include "src/unit/effects/AUPeakLimiter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Print.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace platform;

namespace {

constexpr const char* kFactoryPresetsPath = "Orv Zelk Pro Folder/Library/Factory Presets";
constexpr const char* kMIDIOutputName = "Orv Zelk Pro MIDI Out";

// A double as the platform prints it by default: shortest exact form, at least one decimal
// ("48000.0", "44100.5", "1e+20").
std::string doubleText(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    std::string result(text, error == std::errc() ? end : text);
    if (result.find_first_of(".eni") == std::string::npos)
        result += ".0";
    return result;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

// The factory folder inside the bundle that holds this library, whichever program loaded it.
std::filesystem::path defaultFactoryPresetsFolder()
{
    static const int anchor = 0;
    const auto bundle = Bundle::containing(&anchor);
    return (bundle ? bundle->resourcePath() : Bundle::main().resourcePath()) / kFactoryPresetsPath;
}

} // namespace

// MARK: - Construction

Orv_Zelk_Pro_Extension_AudioUnit::Orv_Zelk_Pro_Extension_AudioUnit(const AudioComponentDescription& componentDescription,
                                                                   AudioComponentInstantiationOptions)
    : factoryPresetsFolder_(defaultFactoryPresetsFolder())
{
    platform::print("AUExtension::init()");
    platform::print(stringValue(componentDescription.componentManufacturer) + " : " +
                    stringValue(componentDescription.componentSubType));

    kernelAdapter_ = std::make_shared<Orv_Zelk_Pro_ExtensionDSPKernelAdapter>();
    parameters_ = std::make_unique<Orv_Zelk_Pro_Extension_Parameters>(kernelAdapter_);
    effect_ = std::make_unique<AUPeakLimiter>();
    // Every member that touches the limiter relies on it; without it there is no unit.
    if (!effect_->auAudioUnit())
        throw NSErrorException(NSError{NSOSStatusErrorDomain, kAudioUnitErr_FailedInitialization,
                                       "The peak limiter could not be created."});
    effect_->run(*kernelAdapter_->outputBus());

    init(componentDescription, kAudioComponentInstantiation_None);
}

Orv_Zelk_Pro_Extension_AudioUnit::~Orv_Zelk_Pro_Extension_AudioUnit() = default;

std::shared_ptr<AUAudioUnit> Orv_Zelk_Pro_Extension_AudioUnit::wrapped() const
{
    return effect_->auAudioUnit();
}

void Orv_Zelk_Pro_Extension_AudioUnit::debugprint(std::string message) const
{
    safeprint(std::move(message));
}

// MARK: - Busses

AUAudioUnitBusArray& Orv_Zelk_Pro_Extension_AudioUnit::inputBusses()
{
    auto& busses = wrapped()->inputBusses();
    debugprint("AUExtension::inputBusses: " + std::to_string(busses.count()));
    return busses;
}

AUAudioUnitBusArray& Orv_Zelk_Pro_Extension_AudioUnit::outputBusses()
{
    auto& busses = wrapped()->outputBusses();
    debugprint("AUExtension::outputBusses: " + std::to_string(busses.count()));
    return busses;
}

// MARK: - Render resources

void Orv_Zelk_Pro_Extension_AudioUnit::allocateRenderResources()
{
    debugprint("AUExtension::allocateRenderResources()");
    // Kernel and limiter are sized from one read of the frame maximum, and no setter changes it
    // until both are: sized from two reads, a maximum set in between on another thread left the
    // limiter smaller than the kernel, and it refused calls the kernel took, whose output then
    // went out unlimited.
    std::lock_guard settings(hostSettingMutex_);
    const AUAudioFrameCount maximumFrames = maximumFramesToRender();
    const NSUInteger outputBusCount = outputBusses().count();
    for (NSUInteger i = 0; i < outputBusCount; ++i)
        outputBusses()[i].setShouldAllocateBuffer(true);

    kernelAdapter_->setMaximumFramesToRender(maximumFrames);
    kernelAdapter_->allocateRenderResources();
    setSamplerate();

    // Each host block is handed over present or not, then read again for its line.
    auto reportBlock = [this](const char* property, bool present) {
        if (present)
            debugprint(std::string("AUExtension: The property '") + property + "' is defined.");
        else
            debugprint(std::string("AUExtension: WARNING: The property '") + property + "' is NOT defined.");
    };
    kernelAdapter_->setAUHostMusicalContextBlock(musicalContextBlock());
    reportBlock("musicalContextBlock", bool(musicalContextBlock()));
    kernelAdapter_->setAUHostTransportStateBlock(transportStateBlock());
    reportBlock("transportStateBlock", bool(transportStateBlock()));
    kernelAdapter_->setAUScheduleMIDIEventBlock(scheduleMIDIEventBlock());
    reportBlock("scheduleMIDIEventBlock", bool(scheduleMIDIEventBlock()));
    // Read through the getter for its line; the block itself reaches the adapter at the end,
    // together with the switch to rendering, so a block a host sets meanwhile is not lost.
    (void)midiOutputEventBlock();
    reportBlock("midiOutputEventBlock", bool(midiOutputEventBlock()));

    const auto limiter = wrapped();
    limiter->inputBusses()[0].setEnabled(true);
    limiter->outputBusses()[0].setEnabled(true);
    debugprint("AUExtension: Native wrapped unit input samplerate (prior): " +
               doubleText(limiter->inputBusses()[0].format().sampleRate()) + ".");
    debugprint("AUExtension: Native wrapped unit output samplerate (prior): " +
               doubleText(limiter->outputBusses()[0].format().sampleRate()) + ".");
    try {
        limiter->inputBusses()[0].setFormat(outputBusses()[0].format());
        limiter->outputBusses()[0].setFormat(outputBusses()[0].format());
    } catch (const NSErrorException& error) {
        debugprint("AUExtension: WARNING: The format could not be set to the wrapped unit: " +
                   error.error().localizedDescription + ".");
    }
    debugprint("AUExtension: New wrapped unit input samplerate: " +
               doubleText(limiter->inputBusses()[0].format().sampleRate()) + ".");
    debugprint("AUExtension: New wrapped unit output samplerate: " +
               doubleText(limiter->outputBusses()[0].format().sampleRate()) + ".");

    // The limiter renders as many frames as the kernel may be asked for.
    limiter->setMaximumFramesToRender(maximumFrames);
    limiter->allocateRenderResources(); // its failure is the unit's failure

    effect_->setAttackTime(0.1);
    effect_->setDecayTime(0.1);
    effect_->setPreGain(-0.01);
    std::lock_guard lock(midiBlockMutex_);
    kernelAdapter_->discardPublishedMIDIOutputEventBlock();
    kernelAdapter_->setAUMIDIOutputEventBlock(midiOutputEventBlock_);
    renderResourcesReady_ = true;
}

void Orv_Zelk_Pro_Extension_AudioUnit::deallocateRenderResources()
{
    debugprint("AUExtension::deallocateRenderResources()");
    {
        std::lock_guard lock(midiBlockMutex_);
        renderResourcesReady_ = false;
        if (kernelAdapter_->discardPublishedMIDIOutputEventBlock())
            kernelAdapter_->setAUMIDIOutputEventBlock(midiOutputEventBlock_);
    }
    kernelAdapter_->deallocateRenderResources();
    wrapped()->deallocateRenderResources();
}

void Orv_Zelk_Pro_Extension_AudioUnit::reset()
{
    debugprint("AUExtension::reset()");
    kernelAdapter_->reset();
}

void Orv_Zelk_Pro_Extension_AudioUnit::setSamplerate()
{
    kernelAdapter_->setSamplerate(static_cast<float>(wrapped()->outputBusses()[0].format().sampleRate()));
}

void Orv_Zelk_Pro_Extension_AudioUnit::setMaximumFramesToRender(AUAudioFrameCount frames)
{
    std::lock_guard lock(hostSettingMutex_);
    AUAudioUnit::setMaximumFramesToRender(frames);
    debugprint("AUExtension::maximumFramesToRender (set): " + std::to_string(maximumFramesToRender()));
    kernelAdapter_->setMaximumFramesToRender(maximumFramesToRender());
    wrapped()->setMaximumFramesToRender(maximumFramesToRender());
}

void Orv_Zelk_Pro_Extension_AudioUnit::setShouldBypassEffect(bool bypass)
{
    std::lock_guard lock(hostSettingMutex_);
    AUAudioUnit::setShouldBypassEffect(bypass);
    debugprint("AUExtension::shouldBypassEffect (did set)");
    kernelAdapter_->setBypass(shouldBypassEffect());
}

std::shared_ptr<AUParameterTree> Orv_Zelk_Pro_Extension_AudioUnit::parameterTree() const
{
    return parameters_->parameterTree();
}

void Orv_Zelk_Pro_Extension_AudioUnit::setParameterTree(std::shared_ptr<AUParameterTree>)
{
    debugprint("AUExtension::parameterTree (set) !!!");
}

// MARK: - Render block

namespace {

// What one render block keeps: the adapter, the limiter's own render block and, during a cycle,
// the buffers holding the kernel's result, which the limiter pulls as its input.
struct RenderChain {
    std::shared_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> adapter;
    AUInternalRenderBlock limiter;
    AudioBufferList* kernelOutput = nullptr;

    // The limiter's pull block: hand over the kernel's result. Where the kernel only copied (the
    // host's bypass, a channel count the bands do not take) a sample that is no audio reaches this
    // far; it counts as silence here, as the limiter counts a NaN, so a huge finite one does not
    // hold the limiter's detector down for seconds. [render thread]
    static AUAudioUnitStatus pullKernelOutput(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                              AUAudioFrameCount frameCount, NSInteger, AudioBufferList* inputData)
    {
        const AudioBufferList* source = static_cast<RenderChain*>(context)->kernelOutput;
        const std::uint32_t buffers = std::min(source->mNumberBuffers, inputData->mNumberBuffers);
        for (std::uint32_t i = 0; i < buffers; ++i) {
            AudioBuffer& to = inputData->mBuffers[i];
            const AudioBuffer& from = source->mBuffers[i];
            if (to.mData == nullptr)
                to.mData = from.mData;
            else if (to.mData != from.mData)
                std::memcpy(to.mData, from.mData, std::size_t(frameCount) * sizeof(float));
            to.mDataByteSize = frameCount * std::uint32_t(sizeof(float));
            SignalPathRecovery::replaceNonAudio(static_cast<float*>(to.mData), frameCount);
        }
        return noErr;
    }
};

} // namespace

AUInternalRenderBlock Orv_Zelk_Pro_Extension_AudioUnit::internalRenderBlock()
{
    // Read through the getter for its log line. The render block hands over the block that is
    // current when it renders, never one captured now: a captured block would put an older one
    // back over every newer one at each cycle.
    (void)midiOutputEventBlock();
    auto chain = std::make_shared<RenderChain>();
    chain->adapter = kernelAdapter_;
    chain->limiter = wrapped()->internalRenderBlock();

    return AUInternalRenderBlock([chain](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                         AUAudioFrameCount frameCount, NSInteger outputBusNumber,
                                         AudioBufferList* outputData, const AURenderEvent* realtimeEventListHead,
                                         const AURenderPullInputBlock& pullInputBlock) -> AUAudioUnitStatus {
        auto& adapter = *chain->adapter;
        // The limiter too decays through silence: the whole cycle runs with denormals flushed.
        ScopedDenormalFlush flushDenormals;
        if (outputBusNumber != 0) {
            adapter.logFromRenderThread("AUExtension:: We have a got a bus number != 0 : ", outputBusNumber);
            return noErr;
        }
        // The render call stores the MIDI output block a host set meanwhile (see
        // setMIDIOutputEventBlock) before it renders.
        const AUAudioUnitStatus kernelStatus = adapter.render(actionFlags, timestamp, frameCount, 0, outputData,
                                                              realtimeEventListHead, pullInputBlock);
        if (kernelStatus != noErr) {
            // The buffers hold no kernel result: never hand them to the limiter.
            adapter.logFromRenderThread("AUExtension::ERROR: We have a problem with the kernel! ", kernelStatus);
            return kernelStatus;
        }
        if (adapter.getParameterEx(kFinalLimiter) != 1.0f)
            return noErr;

        chain->kernelOutput = outputData;
        const auto pullKernel = AURenderPullInputBlock::fromFunction(&RenderChain::pullKernelOutput, chain.get());
        const AUAudioUnitStatus limiterStatus =
            chain->limiter(actionFlags, timestamp, frameCount, 0, outputData, nullptr, pullKernel);
        if (limiterStatus != noErr)
            adapter.logFromRenderThread("AUExtension::ERROR: We have a problem with the wrapped unit! ", limiterStatus);
        return noErr;
    });
}

// MARK: - MIDI output and constant properties

AUMIDIOutputEventBlock Orv_Zelk_Pro_Extension_AudioUnit::midiOutputEventBlock()
{
    debugprint("AUExtension::midiOutputEventBlock (get) ");
    std::lock_guard lock(midiBlockMutex_);
    return midiOutputEventBlock_;
}

void Orv_Zelk_Pro_Extension_AudioUnit::setMIDIOutputEventBlock(AUMIDIOutputEventBlock block)
{
    debugprint("AUExtension::midiOutputEventBlock (set) ");
    // Whether a render may run and where the block goes are decided in one step against an
    // allocation or another setter on another thread. While rendering, the adapter's next render
    // call stores the block; otherwise the next allocation does. No other thread stores the
    // adapter's block.
    std::lock_guard lock(midiBlockMutex_);
    midiOutputEventBlock_ = std::move(block);
    if (renderResourcesReady_)
        kernelAdapter_->publishMIDIOutputEventBlock(midiOutputEventBlock_);
}

std::vector<std::string> Orv_Zelk_Pro_Extension_AudioUnit::midiOutputNames()
{
    debugprint(std::string("AUExtension::midiOutputNames: [\"") + kMIDIOutputName + "\"]");
    return {kMIDIOutputName};
}

NSInteger Orv_Zelk_Pro_Extension_AudioUnit::virtualMIDICableCount()
{
    debugprint("AUExtension::virtualMIDICableCount: 1");
    return 1;
}

bool Orv_Zelk_Pro_Extension_AudioUnit::isMusicDeviceOrEffect()
{
    debugprint("AUExtension::isMusicDeviceOrEffect: " + boolText(true));
    return true;
}

bool Orv_Zelk_Pro_Extension_AudioUnit::canPerformInput()
{
    debugprint("AUExtension::canPerformInput: " + boolText(true));
    return true;
}

bool Orv_Zelk_Pro_Extension_AudioUnit::canPerformOutput()
{
    debugprint("AUExtension::canPerformOutput: " + boolText(true));
    return true;
}

bool Orv_Zelk_Pro_Extension_AudioUnit::canProcessInPlace()
{
    debugprint("AUExtension::canProcessInPlace() " + boolText(true));
    return true;
}

std::optional<std::vector<NSNumber>> Orv_Zelk_Pro_Extension_AudioUnit::channelCapabilities()
{
    debugprint("AUExtension::channelCapabilities() [2, 2]");
    return std::vector<NSNumber>{2, 2};
}

std::vector<NSNumber> Orv_Zelk_Pro_Extension_AudioUnit::parametersForOverview(NSInteger)
{
    debugprint("AUExtension::parametersForOverview()");
    return {};
}

IndexSet Orv_Zelk_Pro_Extension_AudioUnit::supportedViewConfigurations(const std::vector<AUAudioUnitViewConfiguration>&)
{
    debugprint("AUExtension::supportedViewConfigurations()");
    return {};
}

void Orv_Zelk_Pro_Extension_AudioUnit::dumpParameters(const std::string&, const AUParameterGroup* tree, int level)
{
    if (tree == nullptr)
        return;
    const std::string indent(static_cast<std::size_t>(std::max(level, 0)), ' ');
    for (const auto& child : tree->children()) {
        debugprint(indent + child->displayName());
        if (const auto* group = dynamic_cast<const AUParameterGroup*>(child.get()))
            dumpParameters(group->displayName(), group, level + 1);
    }
}
