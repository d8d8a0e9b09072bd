#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "src/common/FourCharCode.h"
#include "src/common/Logging.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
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

// A preset name names one file in the factory folder; anything that could step outside it is no
// factory file.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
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
    const NSUInteger outputBusCount = outputBusses().count();
    for (NSUInteger i = 0; i < outputBusCount; ++i)
        outputBusses()[i].setShouldAllocateBuffer(true);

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
    kernelAdapter_->setAUMIDIOutputEventBlock(midiOutputEventBlock());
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
    limiter->setMaximumFramesToRender(maximumFramesToRender());
    limiter->allocateRenderResources(); // its failure is the unit's failure

    effect_->setAttackTime(0.1);
    effect_->setDecayTime(0.1);
    effect_->setPreGain(-0.01);
    midiBlockHandover_->pending.store(nullptr, std::memory_order_release);
    renderResourcesReady_ = true;
}

void Orv_Zelk_Pro_Extension_AudioUnit::deallocateRenderResources()
{
    debugprint("AUExtension::deallocateRenderResources()");
    renderResourcesReady_ = false;
    if (midiBlockHandover_->pending.exchange(nullptr))
        kernelAdapter_->setAUMIDIOutputEventBlock(midiOutputEventBlock_);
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
    AUAudioUnit::setMaximumFramesToRender(frames);
    debugprint("AUExtension::maximumFramesToRender (set): " + std::to_string(maximumFramesToRender()));
    kernelAdapter_->setMaximumFramesToRender(maximumFramesToRender());
    wrapped()->setMaximumFramesToRender(maximumFramesToRender());
}

void Orv_Zelk_Pro_Extension_AudioUnit::setShouldBypassEffect(bool bypass)
{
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
    std::shared_ptr<const void> midiHandoverOwner;
    std::atomic<const AUMIDIOutputEventBlock*>* pendingMidiBlock = nullptr;
    AUInternalRenderBlock limiter;
    AudioBufferList* kernelOutput = nullptr;

    // The limiter's pull block: hand over the kernel's result. [render thread]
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
    chain->midiHandoverOwner = midiBlockHandover_;
    chain->pendingMidiBlock = &midiBlockHandover_->pending;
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
        if (const auto* midiBlock = chain->pendingMidiBlock->exchange(nullptr, std::memory_order_acquire))
            adapter.setAUMIDIOutputEventBlock(*midiBlock);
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
    return midiOutputEventBlock_;
}

void Orv_Zelk_Pro_Extension_AudioUnit::setMIDIOutputEventBlock(AUMIDIOutputEventBlock block)
{
    debugprint("AUExtension::midiOutputEventBlock (set) ");
    midiOutputEventBlock_ = std::move(block);
    if (!renderResourcesReady_) {
        kernelAdapter_->setAUMIDIOutputEventBlock(midiOutputEventBlock_);
        return;
    }
    // A render may be running: publish the block for the render thread instead of touching the
    // adapter from here.
    auto& handover = *midiBlockHandover_;
    auto& slot = handover.blocks[handover.nextSlot++ % MidiBlockHandover::kSlots];
    slot = midiOutputEventBlock_;
    handover.pending.store(&slot, std::memory_order_release);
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

// MARK: - Full state and presets

std::optional<PropertyList::Dictionary> Orv_Zelk_Pro_Extension_AudioUnit::fullState()
{
    OrvPreset builder;
    builder.makeFrom(parameterTree().get());
    fullState_ = builder.getDictionary();
    return fullState_;
}

void Orv_Zelk_Pro_Extension_AudioUnit::setFullState(std::optional<PropertyList::Dictionary> state)
{
    fullState_ = std::move(state);
    OrvPreset builder(this);
    builder.makeFrom(fullState_);
}

void Orv_Zelk_Pro_Extension_AudioUnit::onFoundParameter(std::int64_t, const std::string&, std::uint64_t address,
                                                        float value)
{
    const auto tree = parameterTree();
    if (!tree)
        return;
    // Saved states come from anywhere: a value that is not a number is dropped, and every other
    // is held to the parameter's range before anything sees it.
    if (!std::isfinite(value))
        return;
    if (const auto parameter = tree->parameterWithAddress(address))
        parameter->setValue(std::clamp(value, parameter->minValue(), parameter->maxValue()));
}

std::optional<std::vector<AUAudioUnitPreset>> Orv_Zelk_Pro_Extension_AudioUnit::factoryPresets()
{
    presets_.clear();
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(factoryPresetsFolder_, error), end; !error && it != end;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (extension == ".PLIST")
            files.push_back(it->path());
    }
    if (error) {
        debugprint("Creating factory presets failed: " + error.message());
        return presets_;
    }
    // A stable order whatever the file system lists, and numbers that match positions in the list.
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        presets_.push_back(AUAudioUnitPreset{file.stem().string(), NSInteger(presets_.size())});
    return presets_;
}

std::filesystem::path Orv_Zelk_Pro_Extension_AudioUnit::presetFile(const std::string& name) const
{
    if (!isPlainFileName(name))
        return {};
    return factoryPresetsFolder_ / (name + ".plist");
}

void Orv_Zelk_Pro_Extension_AudioUnit::setCurrentPreset(std::optional<AUAudioUnitPreset> preset)
{
    if (!preset) {
        currentPreset_.reset();
        return;
    }
    if (preset->number < 0) {
        try {
            // As for factory presets: a file that does not load applies nothing and does not
            // become the current preset.
            const auto file = presetFile(preset->name);
            std::error_code error;
            if (!file.empty() && std::filesystem::is_regular_file(file, error) && !PropertyList::fromFile(file)) {
                OrvPreset reporter; // prints the reader's own message
                reporter.load(file);
                return;
            }
            setFullState(presetState(*preset));
            currentPreset_ = preset;
        } catch (const NSErrorException&) {
            debugprint("AUExtension::ERROR: Unable to restore set for preset " + preset->name);
        }
        return;
    }
    // The list is read on demand, so a host that selects before it has asked for the list works.
    if (presets_.empty())
        factoryPresets();
    if (preset->number >= NSInteger(presets_.size())) {
        debugprint("AUExtension::ERROR: The preset number " + std::to_string(preset->number) + " is invalid.");
        return;
    }
    const auto file = presetFile(preset->name);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        debugprint("AUExtension::ERROR: The preset file '" + preset->name + ".plist' does not exist.");
        return;
    }
    // A file that does not load applies nothing and must not become the current preset. The file
    // is read once: the dictionary checked is the one applied.
    auto root = PropertyList::fromFile(file);
    if (!root || root->asDictionary() == nullptr) {
        OrvPreset reporter; // prints the reader's own message
        reporter.load(file);
        return;
    }
    OrvPreset builder(this);
    builder.makeFrom(std::optional<PropertyList::Dictionary>(std::move(*root->asDictionary())));
    currentPreset_ = preset;
}

PropertyList::Dictionary Orv_Zelk_Pro_Extension_AudioUnit::presetState(const AUAudioUnitPreset& preset)
{
    const auto file = presetFile(preset.name);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        debugprint("AUExtension::ERROR: The preset file '" + preset.name + ".plist' does not exist.");
        throw NSErrorException(NSError{NSOSStatusErrorDomain, kAudioUnitErr_InvalidFilePath, ""});
    }
    OrvPreset builder; // no delegate: asking for a state applies nothing
    builder.load(file);
    return builder.getDictionary().value_or(PropertyList::Dictionary{});
}

// MARK: - Editor access

void Orv_Zelk_Pro_Extension_AudioUnit::setParameter(std::int32_t address, float value)
{
    const auto tree = parameterTree();
    if (!tree || address < 0)
        return;
    const auto parameter = tree->parameterWithAddress(static_cast<AUParameterAddress>(address));
    if (!parameter)
        return;
    if (parameter->value() != value)
        parameter->setValue(value);
    kernelAdapter_->setParameter(parameter.get(), value);
}

float Orv_Zelk_Pro_Extension_AudioUnit::getParameter(std::int32_t address)
{
    const auto tree = parameterTree();
    if (!tree || address < 0)
        return 0;
    const auto parameter = tree->parameterWithAddress(static_cast<AUParameterAddress>(address));
    return parameter ? kernelAdapter_->valueForParameter(parameter.get()) : 0.0f;
}

double Orv_Zelk_Pro_Extension_AudioUnit::getSamplerate()
{
    return outputBusses()[0].format().sampleRate();
}

namespace {
// Band, index and note numbers reach the kernel as 32-bit integers; numbers outside that range
// name nothing there.
std::int32_t narrow(std::int64_t number)
{
    return number < INT32_MIN || number > INT32_MAX ? 0 : static_cast<std::int32_t>(number);
}
} // namespace

const float* Orv_Zelk_Pro_Extension_AudioUnit::getMagnitudes() { return kernelAdapter_->getMagnitutes(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getChromaticFrequency(std::int64_t note)
{
    return kernelAdapter_->getChromaticFrequency(narrow(note));
}
const float* Orv_Zelk_Pro_Extension_AudioUnit::getMagnitudesScaled(std::int64_t count, float scaling)
{
    return kernelAdapter_->getMagnitutesScaled(narrow(count), scaling);
}
const float* Orv_Zelk_Pro_Extension_AudioUnit::getFrequencyScale() { return kernelAdapter_->getFrequencyScale(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getPeakInput() { return kernelAdapter_->getPeakInput(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getPeakOutput() { return kernelAdapter_->getPeakOutput(); }
float Orv_Zelk_Pro_Extension_AudioUnit::getDynamicsValue1(std::int64_t number)
{
    return kernelAdapter_->getDynamicsValue1(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getDynamicsValue2(std::int64_t number)
{
    return kernelAdapter_->getDynamicsValue2(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getOutputValue1(std::int64_t number)
{
    return kernelAdapter_->getOutputValue1(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getOutputValue2(std::int64_t number)
{
    return kernelAdapter_->getOutputValue2(narrow(number));
}
float Orv_Zelk_Pro_Extension_AudioUnit::getFrequency(std::int64_t number)
{
    return kernelAdapter_->getFrequency(narrow(number));
}
void Orv_Zelk_Pro_Extension_AudioUnit::setSolo(std::int64_t band, bool value)
{
    kernelAdapter_->setSoloMode(narrow(band), value);
}
