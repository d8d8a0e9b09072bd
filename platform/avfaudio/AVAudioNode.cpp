/*
 * Implements the base node's format records, its silent render and the silence helper. A
 * connection's format is checked by refuseUnrenderableFormat and then stored per bus. The getters
 * read those maps: output busses fall back to defaultOutputFormat, and both end in a zero-rate
 * format without channels when nothing is known.
 */
#include "platform/avfaudio/AVAudioNode.h"

#include "platform/avfaudio/AVAudioRenderGraph.h"

#include <algorithm>

namespace platform {

AVAudioNode::~AVAudioNode() = default;

AVAudioFormat AVAudioNode::inputFormatForBus(AVAudioNodeBus bus) const
{
    // Inputs have no default, so an input bus no connection has set reports the empty format.
    return recordedInputFormat(bus).value_or(AVAudioFormat(0.0, 0));
}

AVAudioFormat AVAudioNode::outputFormatForBus(AVAudioNodeBus bus) const
{
    if (auto recorded = recordedOutputFormat(bus))
        return *recorded;
    return defaultOutputFormat(bus).value_or(AVAudioFormat(0.0, 0));
}

std::optional<std::string> AVAudioNode::nameForInputBus(AVAudioNodeBus) const { return std::nullopt; }

std::optional<std::string> AVAudioNode::nameForOutputBus(AVAudioNodeBus) const { return std::nullopt; }

AUAudioUnitStatus AVAudioNode::render(AVAudioRenderGraph&, const AVAudioRenderConnection&, const AudioTimeStamp&,
                                      AUAudioFrameCount frameCount, AudioBufferList& output) noexcept
{
    silence(output, frameCount);
    return noErr;
}

void refuseUnrenderableFormat(const AVAudioFormat& format)
{
    if (!AVAudioRenderGraph::canRender(format))
        throw NSErrorException(makeOSStatusError(kAudioUnitErr_FormatNotSupported,
                                                 "The engine cannot render the format " + format.description() + "."));
}

void AVAudioNode::setInputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format)
{
    // The check comes before the store, so a refused format leaves any earlier record for the bus
    // in place.
    refuseUnrenderableFormat(format);
    // A later connection on the same bus replaces the earlier format.
    inputFormats_.insert_or_assign(bus, format);
}

void AVAudioNode::setOutputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format)
{
    refuseUnrenderableFormat(format);
    outputFormats_.insert_or_assign(bus, format);
}

std::optional<AVAudioFormat> AVAudioNode::recordedInputFormat(AVAudioNodeBus bus) const
{
    const auto found = inputFormats_.find(bus);
    return found == inputFormats_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<AVAudioFormat> AVAudioNode::recordedOutputFormat(AVAudioNodeBus bus) const
{
    const auto found = outputFormats_.find(bus);
    return found == outputFormats_.end() ? std::nullopt : std::optional(found->second);
}

void silence(AudioBufferList& list, AUAudioFrameCount frameCount) noexcept
{
    for (std::uint32_t b = 0; b < list.mNumberBuffers; ++b) {
        AudioBuffer& buffer = list.mBuffers[b];
        // Buffers without memory are skipped, and samples are taken as floats. A buffer claiming 0
        // channels still has frameCount floats cleared, and an interleaved stereo buffer of 512
        // frames has 1024 cleared.
        if (buffer.mData)
            std::fill_n(static_cast<float*>(buffer.mData), std::size_t(frameCount) * std::max(1u, buffer.mNumberChannels), 0.0f);
    }
}

} // namespace platform
