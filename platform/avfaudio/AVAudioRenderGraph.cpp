#include "platform/avfaudio/AVAudioRenderGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

AVAudioRenderGraph::AVAudioRenderGraph(const std::vector<AVAudioRenderConnection>& connections,
                                       std::vector<std::shared_ptr<AVAudioNode>> nodes)
    : nodes_(std::move(nodes))
{
    inputs_.reserve(connections.size());
    for (const AVAudioRenderConnection& connection : connections) {
        Input entry;
        entry.connection = connection;
        const std::uint32_t channels = std::clamp<std::uint32_t>(connection.format.channelCount(), 1, kMaximumChannels);
        entry.samples.assign(std::size_t(channels) * kMaximumFramesToRender, 0.0f);
        entry.destinationRate = connection.destination->outputFormatForBus(0).sampleRate();
        const double rate = connection.format.sampleRate();
        if (entry.destinationRate > 0 && rate > 0 && rate != entry.destinationRate) {
            // One destination slice asks for at most ratio × slice frames, plus the two the
            // interpolation looks ahead.
            const double ratio = rate / entry.destinationRate;
            entry.pendingCapacity = std::uint32_t(std::ceil(ratio * kMaximumFramesToRender)) + 8;
            entry.pending.assign(std::size_t(channels) * entry.pendingCapacity, 0.0f);
        }
        inputs_.push_back(std::move(entry));
    }
    std::sort(inputs_.begin(), inputs_.end(), [](const Input& a, const Input& b) {
        return a.connection.destinationBus < b.connection.destinationBus;
    });
}

AVAudioRenderGraph::Input* AVAudioRenderGraph::input(const AVAudioNode& destination, AVAudioNodeBus bus) noexcept
{
    for (Input& entry : inputs_)
        if (entry.connection.destination == &destination && entry.connection.destinationBus == bus)
            return &entry;
    return nullptr;
}

AUAudioUnitStatus AVAudioRenderGraph::pullInput(const AVAudioNode& destination, AVAudioNodeBus bus,
                                                const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                                AudioBufferList& into) noexcept
{
    Input* entry = input(destination, bus);
    if (!entry) {
        silence(into, frameCount);
        return kAudioUnitErr_NoConnection;
    }
    return pull(*entry, timestamp, frameCount, into);
}

AUAudioUnitStatus AVAudioRenderGraph::pull(Input& entry, const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                           AudioBufferList& into) noexcept
{
    const std::uint32_t channels = std::min<std::uint32_t>(into.mNumberBuffers, kMaximumChannels);
    const std::uint32_t ownChannels = std::uint32_t(entry.samples.size() / kMaximumFramesToRender);
    for (std::uint32_t c = 0; c < channels; ++c) {
        AudioBuffer& buffer = into.mBuffers[c];
        buffer.mNumberChannels = 1;
        if (buffer.mData == nullptr) {
            if (frameCount > kMaximumFramesToRender)
                return kAudioUnitErr_TooManyFramesToProcess;
            buffer.mData = entry.channel(std::min(c, ownChannels - 1));
        }
    }
    AUAudioUnitStatus status = noErr;
    AUAudioFrameCount done = 0;
    while (done < frameCount) {
        const AUAudioFrameCount slice = std::min(frameCount - done, kMaximumFramesToRender);
        AudioBufferListWithCapacity<kMaximumChannels> part;
        part.mNumberBuffers = channels;
        for (std::uint32_t c = 0; c < channels; ++c)
            part.mBuffers[c] = {1, slice * std::uint32_t(sizeof(float)), static_cast<float*>(into.mBuffers[c].mData) + done};
        AudioTimeStamp stamp = timestamp;
        stamp.mSampleTime = entry.sampleTime;
        stamp.mFlags |= kAudioTimeStampSampleTimeValid;
        status = entry.connection.source->render(*this, entry.connection, stamp, slice, *part.list());
        if (status != noErr)
            silence(*part.list(), slice);
        entry.sampleTime += slice;
        done += slice;
    }
    for (std::uint32_t c = 0; c < channels; ++c)
        into.mBuffers[c].mDataByteSize = frameCount * std::uint32_t(sizeof(float));
    return status;
}

namespace {

// Writes or adds `frames` frames of `source` (sourceChannels channels) into `destination`.
void mix(float* const* destination, std::uint32_t channels, const float* const* source, std::uint32_t sourceChannels,
         std::uint32_t frames, bool accumulate) noexcept
{
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* from = source[sourceChannels == 1 ? 0 : c];
        float* to = destination[c];
        if (c >= sourceChannels && sourceChannels != 1) {
            if (!accumulate)
                std::fill_n(to, frames, 0.0f);
            continue;
        }
        if (accumulate)
            for (std::uint32_t i = 0; i < frames; ++i)
                to[i] += from[i];
        else
            std::memcpy(to, from, frames * sizeof(float));
    }
}

} // namespace

AUAudioUnitStatus renderConverted(AVAudioRenderGraph& graph, AVAudioRenderGraph::Input& entry,
                                  const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                  float* const* destination, std::uint32_t channels, bool accumulate) noexcept
{
    using Graph = AVAudioRenderGraph;
    const std::uint32_t sourceChannels = std::uint32_t(entry.samples.size() / Graph::kMaximumFramesToRender);
    AUAudioUnitStatus status = noErr;

    if (entry.pendingCapacity == 0) { // same rate: straight through, slice by slice
        AUAudioFrameCount done = 0;
        while (done < frameCount) {
            const AUAudioFrameCount slice = std::min(frameCount - done, Graph::kMaximumFramesToRender);
            AudioBufferListWithCapacity<Graph::kMaximumChannels> list;
            list.mNumberBuffers = sourceChannels;
            const float* from[Graph::kMaximumChannels];
            for (std::uint32_t c = 0; c < sourceChannels; ++c) {
                list.mBuffers[c] = {1, slice * std::uint32_t(sizeof(float)), entry.channel(c)};
                from[c] = entry.channel(c);
            }
            status = graph.pull(entry, timestamp, slice, *list.list());
            float* to[Graph::kMaximumChannels];
            for (std::uint32_t c = 0; c < channels; ++c)
                to[c] = destination[c] + done;
            mix(to, channels, from, sourceChannels, slice, accumulate);
            done += slice;
        }
        return status;
    }

    // Linear interpolation between pending[floor(p)] and pending[floor(p) + 1], p advancing by the
    // rate ratio per output frame; the pending frames are topped up from the source as needed.
    const double ratio = entry.connection.format.sampleRate() / entry.destinationRate;
    AUAudioFrameCount done = 0;
    while (done < frameCount) {
        const AUAudioFrameCount slice = std::min(frameCount - done, Graph::kMaximumFramesToRender);
        const auto needed = std::min<std::uint32_t>(
            std::uint32_t(std::floor(entry.readPosition + (slice - 1) * ratio)) + 2, entry.pendingCapacity);
        while (entry.pendingFrames < needed) {
            const std::uint32_t count = std::min(needed - entry.pendingFrames, Graph::kMaximumFramesToRender);
            AudioBufferListWithCapacity<Graph::kMaximumChannels> list;
            list.mNumberBuffers = sourceChannels;
            for (std::uint32_t c = 0; c < sourceChannels; ++c)
                list.mBuffers[c] = {1, count * std::uint32_t(sizeof(float)), entry.pendingChannel(c) + entry.pendingFrames};
            status = graph.pull(entry, timestamp, count, *list.list());
            entry.pendingFrames += count;
        }
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float* from = entry.pendingChannel(sourceChannels == 1 ? 0 : std::min(c, sourceChannels - 1));
            const bool silent = sourceChannels != 1 && c >= sourceChannels;
            float* to = destination[c] + done;
            double position = entry.readPosition;
            for (AUAudioFrameCount i = 0; i < slice; ++i, position += ratio) {
                const auto index = std::uint32_t(position);
                const float fraction = float(position - index);
                const float next = index + 1 < entry.pendingFrames ? from[index + 1] : from[index];
                const float value = silent ? 0.0f : from[index] + fraction * (next - from[index]);
                to[i] = accumulate ? to[i] + value : value;
            }
        }
        entry.readPosition += slice * ratio;
        const auto used = std::min<std::uint32_t>(std::uint32_t(entry.readPosition), entry.pendingFrames);
        for (std::uint32_t c = 0; c < sourceChannels; ++c)
            std::memmove(entry.pendingChannel(c), entry.pendingChannel(c) + used, (entry.pendingFrames - used) * sizeof(float));
        entry.pendingFrames -= used;
        entry.readPosition -= used;
        done += slice;
    }
    return status;
}

} // namespace platform
