/*
 * Implements the main mixer's bus bookkeeping and its render. Free input busses are found by
 * asking the attached engine which busses have connections. Rendering zeroes the output, then has
 * renderConverted add each connected input into it, converted to the output's rate.
 */
#include "platform/avfaudio/AVAudioMixerNode.h"

#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/AVAudioRenderGraph.h"
#include "platform/avfaudio/AudioOutput.h"

#include <algorithm>

namespace platform {

AVAudioNodeBus AVAudioMixerNode::nextAvailableInputBus() const
{
    if (engine() == nullptr)
        return 0;
    AVAudioNodeBus bus = 0;
    // Stops at the first gap: with busses 0, 1 and 3 connected, the result is 2.
    while (engine()->inputConnectionPoint(*this, bus))
        ++bus;
    return bus;
}

std::optional<AVAudioFormat> AVAudioMixerNode::defaultOutputFormat(AVAudioNodeBus bus) const
{
    if (bus != 0)
        return std::nullopt;
    return AVAudioFormat(AudioOutput::kDefaultSampleRate, AudioOutput::kChannelCount);
}

AUAudioUnitStatus AVAudioMixerNode::render(AVAudioRenderGraph& graph, const AVAudioRenderConnection&,
                                           const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                           AudioBufferList& output) noexcept
{
    // Zeroed first because every input below is added into the output (accumulate is true) rather
    // than written over it.
    silence(output, frameCount);
    const std::uint32_t channels = std::min<std::uint32_t>(output.mNumberBuffers, AVAudioRenderGraph::kMaximumChannels);
    float* destination[AVAudioRenderGraph::kMaximumChannels];
    for (std::uint32_t c = 0; c < channels; ++c)
        destination[c] = static_cast<float*>(output.mBuffers[c].mData);
    graph.forEachInput(*this, [&](AVAudioRenderGraph::Input& input) {
        renderConverted(graph, input, timestamp, frameCount, destination, channels, true);
    });
    return noErr;
}

} // namespace platform
