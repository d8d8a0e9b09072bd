#pragma once
// What the render thread sees of an engine: an immutable copy of its connections, with the scratch
// memory each connection needs, made off the render thread whenever the graph changes.
//
// The engine publishes one graph at a time through an atomic pointer; the render thread pulls the
// output node's input through it, and each node pulls its own inputs the same way. A graph keeps
// its nodes alive, so a node detached while the render thread still holds the old graph stays valid
// until the engine reclaims that graph (off the render thread, once no render call uses it).

#include "platform/avfaudio/AVAudioNode.h"
#include "platform/avfaudio/AVAudioRateConverter.h"

#include <memory>
#include <vector>

namespace platform {

// One connection, as the render thread sees it.
struct AVAudioRenderConnection {
    AVAudioNode* source = nullptr;
    AVAudioNodeBus sourceBus = 0;
    AVAudioNode* destination = nullptr;
    AVAudioNodeBus destinationBus = 0;
    AVAudioFormat format{0.0, 0};
};

class AVAudioRenderGraph {
public:
    // The most frames one pull asks of a node.
    static constexpr AUAudioFrameCount kMaximumFramesToRender = 4096;
    // The formats the engine renders: from 8 kHz to 768 kHz, one to eight channels. A node refuses
    // any other format a connection offers it.
    static constexpr std::uint32_t kMaximumChannels = 8;
    static_assert(kMaximumChannels <= AVAudioRateConverter::kMaximumChannels);
    static constexpr double kMinimumSampleRate = 8000.0;
    static constexpr double kMaximumSampleRate = 768000.0;
    // Whether the engine renders `format`. [any thread]
    static bool canRender(const AVAudioFormat& format)
    {
        return format.isValid() && format.channelCount() <= kMaximumChannels
            && format.sampleRate() >= kMinimumSampleRate && format.sampleRate() <= kMaximumSampleRate;
    }

    // The render-thread state of one connection: room for one pull, and the rate converter a
    // destination uses when the connection's rate differs from the destination's output rate.
    struct Input {
        AVAudioRenderConnection connection;
        double destinationRate = 0;          // the destination's output rate when the graph was made
        std::vector<float> samples;          // channels × kMaximumFramesToRender
        double ratio = 0;                    // connection rate / destination rate; 0: the same rate
        AVAudioRateConverter converter;      // prepared when the rates differ
        std::uint64_t sourceBreaks = 0;      // streamBreaks() of the source when the converter last ran
        double sampleTime = 0;               // frames pulled through this connection so far

        float* channel(std::uint32_t c) { return samples.data() + std::size_t(c) * kMaximumFramesToRender; }
    };

    // Copies the connections and sizes their scratch; `nodes` are kept alive with the graph.
    // [any thread but the render thread] The engine caller's thread.
    AVAudioRenderGraph(const std::vector<AVAudioRenderConnection>& connections,
                       std::vector<std::shared_ptr<AVAudioNode>> nodes);

    // The node whose input the output pulls; set by the engine before the graph is published.
    AVAudioNode* outputNode = nullptr;

    // The state of the connection into `destination`'s input `bus`, or null. [render thread]
    Input* input(const AVAudioNode& destination, AVAudioNodeBus bus) noexcept;
    // Every connection into `destination`, in bus order. [render thread]
    template <class Visit>
    void forEachInput(const AVAudioNode& destination, Visit&& visit) noexcept
    {
        for (Input& entry : inputs_)
            if (entry.connection.destination == &destination)
                visit(entry);
    }

    // Renders the source of `destination`'s input `bus` into `into`: one buffer per channel of the
    // connection's format; a buffer without memory gets the connection's scratch. Without a
    // connection `into` is silenced and kAudioUnitErr_NoConnection returned. [render thread]
    AUAudioUnitStatus pullInput(const AVAudioNode& destination, AVAudioNodeBus bus, const AudioTimeStamp& timestamp,
                                AUAudioFrameCount frameCount, AudioBufferList& into) noexcept;
    // The sum of streamBreak() of `node` and of every node upstream of it, which changes whenever
    // any of them breaks off. [render thread]
    std::uint64_t streamBreaks(const AVAudioNode& node) noexcept { return streamBreaks(node, 0); }
    // As pullInput, through a known connection; frameCount may exceed kMaximumFramesToRender (it
    // is pulled in slices). [render thread]
    AUAudioUnitStatus pull(Input& entry, const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                           AudioBufferList& into) noexcept;

private:
    // `depth` connections downstream of where the sum began.
    std::uint64_t streamBreaks(const AVAudioNode& node, std::size_t depth) noexcept;

    std::vector<Input> inputs_;
    std::vector<std::shared_ptr<AVAudioNode>> nodes_;
};

// Renders `frameCount` frames of `entry` at its destination's rate into `destination` (the
// destination's channels, `channels` of them), converting the rate by linear interpolation and
// mapping channels (mono spreads to every channel, extra channels are dropped). Adds into
// `destination` when `accumulate` is set. [render thread]
AUAudioUnitStatus renderConverted(AVAudioRenderGraph& graph, AVAudioRenderGraph::Input& entry,
                                  const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                  float* const* destination, std::uint32_t channels, bool accumulate) noexcept;

} // namespace platform
