/*
 * Wraps PeakLimiterProcessor as an effect unit. The constructor builds one stereo input bus and
 * one stereo output bus, a three-parameter tree whose observer and provider write and read atomic
 * settings in a shared RenderState, and a render block that captures that state rather than the
 * unit. allocateRenderResources sizes the input memory from maximumFramesToRender, prepares the
 * processor at the output rate and only then raises the allocated flag; deallocateRenderResources
 * lowers the flag before it frees the memory. Each render call pulls input into that memory,
 * points any output buffer the host left empty at it, and has the processor limit the frames with
 * the current settings.
 */
#include "platform/peaklimiter/PeakLimiterAudioUnit.h"

#include "platform/audiounit/AudioBufferList.h"
#include "platform/audiounit/AudioComponentRegistry.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Indexed by parameter address (0 attack, 1 decay, 2 pre-gain), the same order as
// RenderState::settings, so one address picks both the range and the slot.
constexpr PeakLimiterProcessor::Range ranges[3] = {
    PeakLimiterProcessor::attackTimeRange, PeakLimiterProcessor::decayTimeRange, PeakLimiterProcessor::preGainRange};
// Render handles at most this many channels, whatever the buffer lists carry.
constexpr std::uint32_t channelCount = 2;
} // namespace

// Everything the render block touches; shared with the block so the block never holds the unit.
struct PeakLimiterAudioUnit::RenderState {
    // Indexed by parameter address; the starting values equal the Settings defaults. Each load and
    // store is relaxed, so one render may see a new attack time beside an older decay time.
    std::atomic<float> settings[3] = {0.012f, 0.024f, 0.0f};
    // Raised only after maxFrames and inputSamples are ready and lowered before they change; the
    // acquire load in render pairs with these release stores.
    std::atomic<bool> allocated{false};
    // Frames per channel in inputSamples; render refuses any call that asks for more.
    AUAudioFrameCount maxFrames = 0;
    std::vector<float> inputSamples; // channelCount × maxFrames, made at allocation
    PeakLimiterProcessor processor;

    // The checks run in this order, and each one returns before anything is pulled or written, so
    // a refused call leaves the output untouched.
    AUAudioUnitStatus render(AUAudioFrameCount frames, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp,
                             AudioBufferList* output, const AURenderPullInputBlock& pull)
    {
        if (!allocated.load(std::memory_order_acquire))
            return kAudioUnitErr_Uninitialized;
        if (frames > maxFrames)
            return kAudioUnitErr_TooManyFramesToProcess;
        if (!pull)
            return kAudioUnitErr_NoConnection;
        if (output == nullptr || output->mNumberBuffers == 0)
            return kAudio_ParamError;

        StereoAudioBufferList input;
        // The input list points at the two halves of inputSamples, each cut to `frames`; the in
        // pointers below follow whatever the pull block leaves in the list.
        setStereoBuffers(input, inputSamples.data(), inputSamples.data() + maxFrames, frames);
        if (const AUAudioUnitStatus status = pull(flags, timestamp, frames, 0, input.list()); status != noErr)
            return status;

        // Works on the fewest channels any side offers. For example, a one-buffer output list with
        // a stereo pull gives channels = 1, and the second input channel is ignored.
        const std::uint32_t channels = std::min({input.mNumberBuffers, output->mNumberBuffers, channelCount});
        if (channels == 0)
            return kAudio_ParamError;
        const float* in[channelCount];
        float* out[channelCount];
        for (std::uint32_t c = 0; c < channels; ++c) {
            AudioBuffer& buffer = output->mBuffers[c];
            // No memory of the host's: render in the limiter's own input memory (in place, unless
            // the upstream handed back buffers of its own, which are its and never written here).
            if (buffer.mData == nullptr)
                buffer.mData = inputSamples.data() + std::size_t(c) * maxFrames;
            // For example, 512 frames set 2048 bytes.
            buffer.mDataByteSize = frames * std::uint32_t(sizeof(float));
            in[c] = static_cast<const float*>(input.mBuffers[c].mData);
            out[c] = static_cast<float*>(buffer.mData);
        }
        // A snapshot for the whole call; the observer has already clamped the values, and the
        // processor holds them to its ranges again.
        const PeakLimiterProcessor::Settings current{settings[0].load(std::memory_order_relaxed),
                                                     settings[1].load(std::memory_order_relaxed),
                                                     settings[2].load(std::memory_order_relaxed)};
        processor.process(in, out, channels, frames, current);
        return noErr;
    }
};

PeakLimiterAudioUnit::PeakLimiterAudioUnit(const AudioComponentDescription& description)
    : AUAudioUnit(description), state_(std::make_shared<RenderState>())
{
    // 48 kHz stereo stands until a host changes a bus format, which shouldChangeToFormat allows
    // only for standard stereo.
    const AVAudioFormat format(48000.0, channelCount);
    auto input = std::make_shared<AUAudioUnitBus>(format);
    auto output = std::make_shared<AUAudioUnitBus>(format);
    input->setMaximumChannelCount(channelCount);
    output->setMaximumChannelCount(channelCount);
    inputBusses_ = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusType::input,
                                                          std::vector<std::shared_ptr<AUAudioUnitBus>>{input});
    outputBusses_ = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusType::output,
                                                           std::vector<std::shared_ptr<AUAudioUnitBus>>{output});

    const AudioUnitParameterOptions flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    // The addresses 0–2 index ranges[] and settings[], and both closures depend on that.
    auto tree = AUParameterTree::createTree({
        AUParameterTree::createParameter("attackTime", "Attack Time", kLimiterParam_AttackTime, ranges[0].min,
                                         ranges[0].max, kAudioUnitParameterUnit_Seconds, std::nullopt, flags),
        AUParameterTree::createParameter("decayTime", "Decay Time", kLimiterParam_DecayTime, ranges[1].min,
                                         ranges[1].max, kAudioUnitParameterUnit_Seconds, std::nullopt, flags),
        AUParameterTree::createParameter("preGain", "Pre-Gain", kLimiterParam_PreGain, ranges[2].min, ranges[2].max,
                                         kAudioUnitParameterUnit_Decibels, std::nullopt, flags),
    });
    // The render state is the one store of the values: writes are clamped into it, reads come from it.
    std::weak_ptr<RenderState> weakState = state_;
    // Ignores unknown addresses, NaN, and any write made after the render state is gone. A write
    // of 100 dB to the pre-gain stores 40.
    tree->setImplementorValueObserver([weakState](AUParameter* parameter, AUValue value) {
        const auto state = weakState.lock();
        if (!state || parameter->address() > kLimiterParam_PreGain || std::isnan(value))
            return;
        const PeakLimiterProcessor::Range& range = ranges[parameter->address()];
        state->settings[parameter->address()].store(std::clamp(value, range.min, range.max), std::memory_order_relaxed);
    });
    // An unknown address, or a state that is gone, reads as 0.
    tree->setImplementorValueProvider([weakState](AUParameter* parameter) -> AUValue {
        const auto state = weakState.lock();
        if (!state || parameter->address() > kLimiterParam_PreGain)
            return 0;
        return state->settings[parameter->address()].load(std::memory_order_relaxed);
    });
    setParameterTree(std::move(tree));

    // The block holds the state strongly, so it lives as long as any holder of the block, while
    // the tree's closures hold it weakly and do nothing once it is gone.
    std::shared_ptr<RenderState> state = state_;
    renderBlock_ = [state](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                           NSInteger, AudioBufferList* output, const AURenderEvent*,
                           const AURenderPullInputBlock& pull) { return state->render(frames, flags, timestamp, output, pull); };
}

PeakLimiterAudioUnit::~PeakLimiterAudioUnit() = default;

// Adds two conditions to the base class's checks: the format must be standard (deinterleaved
// 32-bit float) and must have exactly two channels.
bool PeakLimiterAudioUnit::shouldChangeToFormat(const AVAudioFormat& format, const AUAudioUnitBus& bus)
{
    return AUAudioUnit::shouldChangeToFormat(format, bus) && format.isStandard()
        && format.channelCount() == channelCount;
}

void PeakLimiterAudioUnit::allocateRenderResources()
{
    // Rates and channel counts must match; otherwise the method throws before it touches the
    // render state.
    const AVAudioFormat& input = inputBusses_->operator[](0).format();
    const AVAudioFormat& output = outputBusses_->operator[](0).format();
    if (input.sampleRate() != output.sampleRate() || input.channelCount() != output.channelCount())
        throw NSErrorException(makeOSStatusError(kAudioUnitErr_FormatNotSupported,
                                                 "The input format " + input.description()
                                                     + " does not match the output format " + output.description() + "."));
    state_->allocated.store(false, std::memory_order_release);
    state_->maxFrames = maximumFramesToRender();
    // For example, 4096 frames give 8192 zeroed floats, with channel c starting at c × maxFrames.
    state_->inputSamples.assign(std::size_t(channelCount) * state_->maxFrames, 0.0f);
    // The output rate equals the input rate here, by the check above; prepare also resets the
    // detector and the gain.
    state_->processor.prepare(output.sampleRate());
    AUAudioUnit::allocateRenderResources();
    state_->allocated.store(true, std::memory_order_release);
}

void PeakLimiterAudioUnit::deallocateRenderResources()
{
    // The flag goes down first, so a render that starts afterwards returns
    // kAudioUnitErr_Uninitialized instead of reaching the cleared memory.
    state_->allocated.store(false, std::memory_order_release);
    state_->inputSamples.clear();
    state_->inputSamples.shrink_to_fit();
    state_->maxFrames = 0;
    AUAudioUnit::deallocateRenderResources();
}

// Clears only the detector and the gain; the settings and the allocated memory stay.
void PeakLimiterAudioUnit::reset() { state_->processor.reset(); }

void registerPeakLimiter(AudioComponentRegistry& registry)
{
    // The factory makes a new unit for each description it is called with.
    registry.registerBuiltInComponent(PeakLimiterAudioUnit::peakLimiterDescription, "Apple: AUPeakLimiter", 1,
                                      [](const AudioComponentDescription& description) {
                                          return std::make_shared<PeakLimiterAudioUnit>(description);
                                      });
}

// The peak limiter is the only component this function registers.
void registerBuiltInAudioComponents(AudioComponentRegistry& registry) { registerPeakLimiter(registry); }

} // namespace platform
