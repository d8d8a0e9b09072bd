/*
 * Builds the render-thread view of the engine's connections and carries audio along them. The
 * constructor gives each connection an Input with sample memory of its own and, when its rate
 * differs from the destination's, a prepared rate converter. Node renders reach upstream through
 * pullInput, pull or renderConverted. pull slices each request to kMaximumFramesToRender frames,
 * stamps each slice with the connection's running sample time and silences a failed slice.
 * streamBreaks sums break counters up a chain so a converter can forget stale frames.
 */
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
        // A format without channels still gets one channel of memory. The channel count is later
        // recovered by dividing samples.size() by kMaximumFramesToRender.
        const std::uint32_t channels = std::clamp<std::uint32_t>(connection.format.channelCount(), 1, kMaximumChannels);
        entry.samples.assign(std::size_t(channels) * kMaximumFramesToRender, 0.0f);
        // The destination's rate is that of its output bus 0, not of the input bus the connection
        // enters.
        entry.destinationRate = connection.destination->outputFormatForBus(0).sampleRate();
        const double rate = connection.format.sampleRate();
        if (entry.destinationRate > 0 && rate > 0 && rate != entry.destinationRate) {
            // A 48000 Hz source into a 44100 Hz destination gives a ratio of about 1.088 source
            // frames per output frame. Equal or unknown rates skip this, and renderConverted sends
            // them straight through.
            entry.ratio = rate / entry.destinationRate;
            entry.converter.prepare(channels);
        }
        inputs_.push_back(std::move(entry));
    }
    // Ordered by destination bus; std::sort is not stable, so entries of different destinations on
    // the same bus have no set order.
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
    // An unconnected bus still gets silence, so the caller's buffers hold defined samples.
    if (!entry) {
        silence(into, frameCount);
        return kAudioUnitErr_NoConnection;
    }
    return pull(*entry, timestamp, frameCount, into);
}

std::uint64_t AVAudioRenderGraph::streamBreaks(const AVAudioNode& node, std::size_t depth) noexcept
{
    // Depth is bounded by the number of connections, so a looping graph cannot recurse without
    // end.
    std::uint64_t sum = node.streamBreak();
    // No chain of connections is longer than there are connections, unless it loops.
    if (depth < inputs_.size())
        forEachInput(node, [&](Input& entry) { sum += streamBreaks(*entry.connection.source, depth + 1); });
    return sum;
}

AUAudioUnitStatus AVAudioRenderGraph::pull(Input& entry, const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                           AudioBufferList& into) noexcept
{
    const std::uint32_t channels = std::min<std::uint32_t>(into.mNumberBuffers, kMaximumChannels);
    const std::uint32_t ownChannels = std::uint32_t(entry.samples.size() / kMaximumFramesToRender);
    for (std::uint32_t c = 0; c < channels; ++c) {
        AudioBuffer& buffer = into.mBuffers[c];
        buffer.mNumberChannels = 1;
        // A buffer without memory is lent the connection's own samples, and destination channels
        // beyond them share its last channel. That memory holds only kMaximumFramesToRender
        // frames, hence the refusal of larger requests.
        if (buffer.mData == nullptr) {
            if (frameCount > kMaximumFramesToRender)
                return kAudioUnitErr_TooManyFramesToProcess;
            buffer.mData = entry.channel(std::min(c, ownChannels - 1));
        }
    }
    AUAudioUnitStatus status = noErr;
    AUAudioFrameCount done = 0;
    while (done < frameCount) {
        // A request of 2.5 × kMaximumFramesToRender frames is rendered as two full slices and a
        // half one, each into its own place in `into`.
        const AUAudioFrameCount slice = std::min(frameCount - done, kMaximumFramesToRender);
        AudioBufferListWithCapacity<kMaximumChannels> part;
        part.mNumberBuffers = channels;
        for (std::uint32_t c = 0; c < channels; ++c)
            part.mBuffers[c] = {1, slice * std::uint32_t(sizeof(float)), static_cast<float*>(into.mBuffers[c].mData) + done};
        AudioTimeStamp stamp = timestamp;
        // Each slice carries the connection's own running sample time, whatever the caller's
        // timestamp says.
        stamp.mSampleTime = entry.sampleTime;
        stamp.mFlags |= kAudioTimeStampSampleTimeValid;
        status = entry.connection.source->render(*this, entry.connection, stamp, slice, *part.list());
        // A failed slice is silenced and rendering goes on; the status returned is the last
        // slice's.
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
        // A mono source feeds every destination channel, and source channels beyond `channels` are
        // ignored.
        const float* from = source[sourceChannels == 1 ? 0 : c];
        float* to = destination[c];
        // Destination channels with no source channel are zeroed when writing and left alone when
        // adding.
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

// What the converter of a connection pulls through: the connection's source, by way of the graph.
struct ConverterPull {
    AVAudioRenderGraph* graph;
    AVAudioRenderGraph::Input* entry;
    const AudioTimeStamp* timestamp;
};

AUAudioUnitStatus pullIntoConverter(void* context, float* const* into, std::uint32_t frameCount) noexcept
{
    const auto& pull = *static_cast<const ConverterPull*>(context);
    AudioBufferListWithCapacity<AVAudioRenderGraph::kMaximumChannels> list;
    // One buffer per converter channel; prepare got that count from the same clamped value that
    // sized the entry's memory.
    list.mNumberBuffers = pull.entry->converter.channelCount();
    for (std::uint32_t c = 0; c < list.mNumberBuffers; ++c)
        list.mBuffers[c] = {1, frameCount * std::uint32_t(sizeof(float)), into[c]};
    // Going through pull keeps the slicing, the sample time and the silence on failure for
    // converter pulls too.
    return pull.graph->pull(*pull.entry, *pull.timestamp, frameCount, *list.list());
}

} // namespace

AUAudioUnitStatus renderConverted(AVAudioRenderGraph& graph, AVAudioRenderGraph::Input& entry,
                                  const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                  float* const* destination, std::uint32_t channels, bool accumulate) noexcept
{
    using Graph = AVAudioRenderGraph;
    const std::uint32_t sourceChannels = std::uint32_t(entry.samples.size() / Graph::kMaximumFramesToRender);
    AUAudioUnitStatus status = noErr;

    if (entry.ratio == 0) { // same rate: straight through, slice by slice
        AUAudioFrameCount done = 0;
        while (done < frameCount) {
            const AUAudioFrameCount slice = std::min(frameCount - done, Graph::kMaximumFramesToRender);
            AudioBufferListWithCapacity<Graph::kMaximumChannels> list;
            // The source renders into the entry's own memory, which is then written or added into
            // the destination at offset done.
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

    // What the converter holds of a stream that has since broken off upstream (a player's stop)
    // is forgotten, so none of it comes out of a render that begins once the stop has returned.
    if (const std::uint64_t breaks = graph.streamBreaks(*entry.connection.source); breaks != entry.sourceBreaks) {
        // Compared with the sum seen at the previous render, so any change resets the converter.
        entry.converter.reset();
        entry.sourceBreaks = breaks;
    }
    // The context lives on the stack only for this call, which is enough because the converter
    // calls the source before render returns.
    ConverterPull pull{&graph, &entry, &timestamp};
    return entry.converter.render(entry.ratio, frameCount, destination, channels, accumulate, &pullIntoConverter,
                                  &pull);
}

} // namespace platform
