#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"

#include "src/kernel/dsp/ScopedDenormalFlush.h"

#include "platform/foundation/ThreadLabels.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace platform;

class Orv_Zelk_Pro_ExtensionDSPKernelAdapter::ConfigurationHold {
public:
    explicit ConfigurationHold(std::atomic<int>& gate) : gate_(gate)
    {
        // Inside a render call the gate is the caller's own: this would wait for ever.
        ORV_ASSERT_NOT_RENDER_THREAD();
        // A reset that owns the gate is through in the time of a kernel reset; no render call
        // runs during configuration.
        for (int expected = gateIdle;
             !gate_.compare_exchange_weak(expected, gateHostThread, std::memory_order_acquire);
             expected = gateIdle)
            std::this_thread::yield();
    }
    ~ConfigurationHold() { gate_.store(gateIdle, std::memory_order_release); }
    ConfigurationHold(const ConfigurationHold&) = delete;
    ConfigurationHold& operator=(const ConfigurationHold&) = delete;

private:
    std::atomic<int>& gate_;
};

Orv_Zelk_Pro_ExtensionDSPKernelAdapter::Orv_Zelk_Pro_ExtensionDSPKernelAdapter()
{
    const AVAudioFormat format = AVAudioFormat::standardFormat(48000.0, 2);
    _kernel.init(static_cast<std::int32_t>(format.channelCount()), format.sampleRate());
    _inputBus.init(format, 2);
    _outputBus = std::make_shared<AUAudioUnitBus>(format);
    _outputBus->setMaximumChannelCount(2);
}

Orv_Zelk_Pro_ExtensionDSPKernelAdapter::~Orv_Zelk_Pro_ExtensionDSPKernelAdapter() = default;

// ---- life cycle -------------------------------------------------------------------------------

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::allocateRenderResources()
{
    const ConfigurationHold hold(renderGate_);
    releaseRetiredBlocks();
    _kernel.setRenderingActive(false);
    _inputBus.allocateRenderResources(maximumFramesToRender());
    const AVAudioFormat& format = _outputBus->format();
    _kernel.init(static_cast<std::int32_t>(format.channelCount()), format.sampleRate());
    _kernel.reset();
    // From here on render calls may come, and parameter settings are left to the render thread.
    _kernel.setRenderingActive(true);
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::deallocateRenderResources()
{
    const ConfigurationHold hold(renderGate_);
    // No render call runs from here on: settings may be applied on the calling thread again.
    _kernel.setRenderingActive(false);
    _inputBus.deallocateRenderResources();
    releaseRetiredBlocks();
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::reset()
{
    int expected = gateIdle;
    if (!renderGate_.compare_exchange_strong(expected, gateHostThread, std::memory_order_acquire)) {
        // Something else owns the kernel: the next render call resets it before its first slice,
        // allocating nothing. The replaced blocks stay until a later reset or allocation.
        resetRequested_.store(true, std::memory_order_release);
        return;
    }
    resetRequested_.store(false, std::memory_order_relaxed);
    _kernel.reset();
    releaseRetiredBlocks();
    renderGate_.store(gateIdle, std::memory_order_release);
}

AUAudioFrameCount Orv_Zelk_Pro_ExtensionDSPKernelAdapter::maximumFramesToRender() const
{
    return _kernel.getMaximumFramesToRender();
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setMaximumFramesToRender(AUAudioFrameCount frames)
{
    _kernel.setMaximumFramesToRender(frames);
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setBypass(bool shouldBypass) { _kernel.setBypassed(shouldBypass); }
bool Orv_Zelk_Pro_ExtensionDSPKernelAdapter::shouldBypassEffect() const { return _kernel.getBypassed(); }
void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setShouldBypassEffect(bool shouldBypass) { _kernel.setBypassed(shouldBypass); }

// ---- host blocks ------------------------------------------------------------------------------

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setAUMIDIOutputEventBlock(const AUMIDIOutputEventBlock& block)
{
    // A reset on another thread may be giving the replaced blocks back right now.
    const ConfigurationHold hold(renderGate_);
    storeOutputEventBlock(block);
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::storeOutputEventBlock(const AUMIDIOutputEventBlock& block)
{
    if (block.isSameBlock(_outputEventBlock))
        return;
    if (_outputEventBlock) {
        const std::size_t place = std::min(retiredCount_, kRetiredBlockCapacity - 1);
        retiredOutputEventBlocks_[place] = std::move(_outputEventBlock);
        retiredCount_ = place + 1;
    }
    _outputEventBlock = block;
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::releaseRetiredBlocks()
{
    // The kernel may still hold a replaced block from its last render call; give it the current
    // one first, so the kernel never holds the last owner of a block either.
    const AudioTimeStamp origin{};
    _kernel.processWithEvents(&origin, 0, nullptr, _outputEventBlock);
    for (std::size_t i = 0; i < retiredCount_; ++i)
        retiredOutputEventBlocks_[i] = nullptr;
    retiredCount_ = 0;
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setAUHostMusicalContextBlock(const AUHostMusicalContextBlock& block)
{
    _musicalContext = block;
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setAUHostTransportStateBlock(const AUHostTransportStateBlock& block)
{
    _transportStateBlock = block;
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setAUScheduleMIDIEventBlock(const AUScheduleMIDIEventBlock& block)
{
    _scheduleMIDIEventBlock = block;
}

// ---- render -----------------------------------------------------------------------------------

bool Orv_Zelk_Pro_ExtensionDSPKernelAdapter::tooManyFrames(AUAudioFrameCount frameCount) const
{
    // The input buffer was sized at allocation; a maximum raised later must not let a pull or the
    // kernel run past it.
    return frameCount > _kernel.getMaximumFramesToRender() || frameCount > _inputBus.maxFrames;
}

bool Orv_Zelk_Pro_ExtensionDSPKernelAdapter::matchesOutputBus(const AudioBufferList* outputData,
                                                              AUAudioFrameCount frameCount) const
{
    // The kernel writes every channel of the bus for every frame: a list with other buffers, or
    // with room for fewer frames, would be written past its end or only in part.
    if (outputData == nullptr)
        return false;
    const AVAudioFormat& format = _outputBus->format();
    const std::uint32_t buffers = format.isInterleaved() ? 1 : format.channelCount();
    const std::uint32_t channelsPerBuffer = format.isInterleaved() ? format.channelCount() : 1;
    if (outputData->mNumberBuffers != buffers)
        return false;
    const std::uint64_t bytes = std::uint64_t(frameCount) * channelsPerBuffer * sizeof(float);
    for (std::uint32_t i = 0; i < buffers; ++i) {
        const AudioBuffer& buffer = outputData->mBuffers[i];
        // A buffer without memory gets the unit's own, which always has room.
        if (buffer.mNumberChannels != channelsPerBuffer || (buffer.mData != nullptr && buffer.mDataByteSize < bytes))
            return false;
    }
    return true;
}

AUAudioUnitStatus Orv_Zelk_Pro_ExtensionDSPKernelAdapter::render(AudioUnitRenderActionFlags*,
                                                                 const AudioTimeStamp* timestamp,
                                                                 AUAudioFrameCount frameCount, NSInteger outputBusNumber,
                                                                 AudioBufferList* outputData,
                                                                 const AURenderEvent* realtimeEventListHead,
                                                                 const AURenderPullInputBlock& pullInputBlock)
{
    return renderCall(timestamp, frameCount, outputBusNumber, outputData, realtimeEventListHead, pullInputBlock,
                      WithoutPullBlock::renderSilence, _outputEventBlock);
}

AUInternalRenderBlock Orv_Zelk_Pro_ExtensionDSPKernelAdapter::internalRenderBlock()
{
    AUMIDIOutputEventBlock capturedMidiOut = _outputEventBlock;
    return AUInternalRenderBlock(
        [this, capturedMidiOut](AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                AUAudioFrameCount frameCount, NSInteger, AudioBufferList* outputData,
                                const AURenderEvent* realtimeEventListHead,
                                const AURenderPullInputBlock& pullInputBlock) -> AUAudioUnitStatus {
            return renderCall(timestamp, frameCount, 0, outputData, realtimeEventListHead, pullInputBlock,
                              WithoutPullBlock::fail, capturedMidiOut);
        });
}

AUAudioUnitStatus Orv_Zelk_Pro_ExtensionDSPKernelAdapter::renderCall(const AudioTimeStamp* timestamp,
                                                                     AUAudioFrameCount frameCount,
                                                                     NSInteger outputBusNumber,
                                                                     AudioBufferList* outputData,
                                                                     const AURenderEvent* realtimeEventListHead,
                                                                     const AURenderPullInputBlock& pullInputBlock,
                                                                     WithoutPullBlock withoutPullBlock,
                                                                     const AUMIDIOutputEventBlock& midiOut)
{
    const platform::RenderThreadScope insideRenderCall;
    if (!isAllocated())
        return kAudioUnitErr_Uninitialized;
    if (tooManyFrames(frameCount))
        return kAudioUnitErr_TooManyFramesToProcess;
    if (!matchesOutputBus(outputData, frameCount))
        return kAudio_ParamError;
    AudioBufferList* inAudioBufferList = _inputBus.mutableAudioBufferList;
    // An output buffer without memory is rendered in place, in the input buffer of its index, so
    // every buffer the host gets back, and whatever stage follows, has memory. The memory is the
    // buffer's own, taken from the list that never changes: the pulled list may still point at
    // whatever an upstream handed back in an earlier call, sized for that call, until the pull
    // below sets it back.
    const AudioBufferList* ownInputMemory = _inputBus.originalAudioBufferList;
    for (std::uint32_t i = 0; i < outputData->mNumberBuffers; ++i) {
        AudioBuffer& buffer = outputData->mBuffers[i];
        if (buffer.mData == nullptr && i < ownInputMemory->mNumberBuffers) {
            buffer.mData = ownInputMemory->mBuffers[i].mData;
            buffer.mDataByteSize = frameCount * std::uint32_t(sizeof(float));
        }
    }
    int expected = gateIdle;
    if (!renderGate_.compare_exchange_strong(expected, gateRendering, std::memory_order_acquire)) {
        // A reset has the kernel right now; this one call is silent rather than waiting.
        for (std::uint32_t i = 0; i < outputData->mNumberBuffers; ++i)
            if (outputData->mBuffers[i].mData != nullptr)
                std::memset(outputData->mBuffers[i].mData, 0, std::size_t(frameCount) * sizeof(float));
        return noErr;
    }
    struct GateRelease {
        std::atomic<int>& gate;
        ~GateRelease() { gate.store(gateIdle, std::memory_order_release); }
    } releaseGate{renderGate_};
    ScopedDenormalFlush flushDenormals;
    // A block a host set while rendering is stored here, where no reset meets the bookkeeping
    // half done. It waits while the replaced blocks kept have no room: stored without it, it
    // would push out an earlier one, whose last owner would then go on this thread.
    if (retiredCount_ < kRetiredBlockCapacity)
        if (const auto* published = midiBlockHandover_.take())
            storeOutputEventBlock(*published);
    if (resetRequested_.exchange(false, std::memory_order_acquire))
        _kernel.resetState();
    if (pullInputBlock || withoutPullBlock == WithoutPullBlock::fail) {
        // Without a pull block this fails with kAudioUnitErr_NoConnection.
        AudioUnitRenderActionFlags pullFlags = 0;
        const AUAudioUnitStatus status = _inputBus.pullInput(&pullFlags, timestamp, frameCount, 0, pullInputBlock);
        if (status != noErr)
            return status;
    } else {
        // Nothing connected: render silence, never what the buffer held from an earlier call
        // (which, rendered in place, would be the last output fed back in).
        _inputBus.prepareInputBufferList();
        for (std::uint32_t i = 0; i < inAudioBufferList->mNumberBuffers; ++i)
            std::memset(inAudioBufferList->mBuffers[i].mData, 0, std::size_t(frameCount) * sizeof(float));
    }
    _kernel.setBuffers(inAudioBufferList, outputData, static_cast<std::int32_t>(outputBusNumber));
    _kernel.processWithEvents(timestamp, frameCount, realtimeEventListHead, midiOut);
    return noErr;
}

AUAudioUnitStatus Orv_Zelk_Pro_ExtensionDSPKernelAdapter::render2(AUAudioFrameCount frameCount,
                                                                  AudioBufferList* outputData)
{
    _kernel.setBuffers(_inputBus.mutableAudioBufferList, outputData, 0);
    _kernel.process2(frameCount, 0);
    return noErr;
}

// ---- parameters and queries -------------------------------------------------------------------

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setParameter(const AUParameter* parameter, AUValue value)
{
    _kernel.setParameter(parameter->address(), value);
}

AUValue Orv_Zelk_Pro_ExtensionDSPKernelAdapter::valueForParameter(const AUParameter* parameter) const
{
    return _kernel.getParameter(parameter->address());
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setParameterEx(std::int32_t address, float value)
{
    _kernel.setParameter(static_cast<std::uint64_t>(static_cast<std::int64_t>(address)), value);
}

void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::beginParameterGroup() { _kernel.beginParameterGroup(); }
void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::endParameterGroup() { _kernel.endParameterGroup(); }

float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getParameterEx(std::int32_t address) const
{
    return _kernel.getParameter(static_cast<std::uint64_t>(static_cast<std::int64_t>(address)));
}

const float* Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getMagnitutes() { return _kernel.getMagnitudes(); }

const float* Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getMagnitutesScaled(std::int32_t count, float scaling)
{
    return _kernel.getMagnitudesScaled(count, scaling);
}

const float* Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getFrequencyScale() const { return _kernel.getFrequencyScale(); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getFrequency(std::int32_t n) const { return _kernel.getFrequency(n); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getSplitPoint(std::int32_t n) const { return _kernel.getSplitPoint(n); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getChromaticFrequency(std::int32_t n) const { return _kernel.getFrequency(n); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getPeakInput() const { return _kernel.getPeakInput(); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getPeakOutput() const { return _kernel.getPeakOutput(); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getDynamicsValue1(std::int32_t band) const { return _kernel.getDynamicsValue1(band); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getDynamicsValue2(std::int32_t band) const { return _kernel.getDynamicsValue2(band); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getOutputValue1(std::int32_t band) const { return _kernel.getOutputValue1(band); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getOutputValue2(std::int32_t band) const { return _kernel.getOutputValue2(band); }
void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setSoloMode(std::int32_t band, bool on) { _kernel.setSoloMode(band, on); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getSoloMode() const { return _kernel.getSoloMode(); }
float Orv_Zelk_Pro_ExtensionDSPKernelAdapter::getSamplerate() const { return _kernel.getSamplerate(); }
void Orv_Zelk_Pro_ExtensionDSPKernelAdapter::setSamplerate(float rate) { _kernel.setSamplerate(rate); }

std::shared_ptr<AUAudioUnitBus> Orv_Zelk_Pro_ExtensionDSPKernelAdapter::inputBus() const { return _inputBus.bus; }
std::shared_ptr<AUAudioUnitBus> Orv_Zelk_Pro_ExtensionDSPKernelAdapter::outputBus() const { return _outputBus; }
