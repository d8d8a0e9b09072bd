#pragma once
// The audio engine: attached nodes, the connections between them, the main mixer and the output
// node, and the render path that pulls the graph for the output.
//
// Graph changes (attach, detach, connect, disconnect) are serialised by the graph lock and may come
// while the engine runs. The render thread never takes that lock: each change publishes a fresh,
// immutable render graph through an atomic pointer, and the previous one is reclaimed off the
// render thread once no render call still uses it. While a change reconfigures the nodes (formats,
// render resources) the render thread sees no graph and renders silence.
//
// Threads: every member but the render path runs on any thread but the render thread.

#include "platform/avfaudio/AVAudioMixerNode.h"
#include "platform/avfaudio/AVAudioNode.h"
#include "platform/avfaudio/AVAudioOutputNode.h"
#include "platform/avfaudio/AVAudioRenderGraph.h"
#include "platform/avfaudio/AudioOutput.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// One end of a connection: a node and one of its busses.
struct AVAudioConnectionPoint {
    std::shared_ptr<AVAudioNode> node;
    AVAudioNodeBus bus = 0;
};

class AVAudioEngine : private AudioOutputSource {
public:
    // An engine whose output is the device-free one ORV_AUDIO_OUTPUT selects; unset, an output
    // that has no device and fails to start (the engine itself links no sound system). A program
    // that plays through the sound device hands in makeAudioOutput()'s (platform/audiodevice).
    AVAudioEngine();
    // An engine in front of `output` (tests hand in an OfflineOutput).
    explicit AVAudioEngine(std::unique_ptr<AudioOutput> output);
    // Stops and detaches every node still attached.
    ~AVAudioEngine() override;
    AVAudioEngine(const AVAudioEngine&) = delete;
    AVAudioEngine& operator=(const AVAudioEngine&) = delete;

    // Takes `node` into the engine, which keeps it alive until it is detached. A node already
    // attached here stays as it is; a node attached to another engine is refused (false).
    bool attach(const std::shared_ptr<AVAudioNode>& node); // [any thread but the render thread]
    // Breaks the node's connections and lets it go; a node not attached here is ignored.
    void detach(const std::shared_ptr<AVAudioNode>& node); // [any thread but the render thread]
    // The attached nodes, in the order they were attached.
    std::vector<std::shared_ptr<AVAudioNode>> attachedNodes() const; // [any thread but the render thread]

    // Connects output bus 0 of `source` to `destination`'s input bus 0 (a mixer: its next free
    // input bus), replacing what was connected there. A format becomes the source's output format
    // and the destination's input format; without one the source's current output format is used.
    // Both nodes must be attached. The connection carries a format both ends take: a format a node
    // refuses (one the engine cannot render, or its unit will not take) is reported in one line,
    // and the connection keeps that node's own format, which the other end then takes (the player
    // and the mixer convert rate and channels). When the source cannot produce what the destination
    // keeps, that is reported too and no connection is made, rather than one that fails every render.
    // The second form names the busses. [any thread but the render thread]
    void connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                 const std::optional<AVAudioFormat>& format);
    void connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                 AVAudioNodeBus sourceBus, AVAudioNodeBus destinationBus, const std::optional<AVAudioFormat>& format);
    // Removes every connection into `node`.
    void disconnectNodeInput(const std::shared_ptr<AVAudioNode>& node); // [any thread but the render thread]
    // What feeds `node`'s input `bus`, and where its output `bus` goes, if anywhere.
    // [any thread but the render thread]
    std::optional<AVAudioConnectionPoint> inputConnectionPoint(const AVAudioNode& node, AVAudioNodeBus bus) const;
    std::optional<AVAudioConnectionPoint> outputConnectionPoint(const AVAudioNode& node, AVAudioNodeBus bus) const;

    // Made and attached on first use; the main mixer is then connected to the output node in the
    // output node's format.
    std::shared_ptr<AVAudioMixerNode> mainMixerNode(); // [any thread but the render thread]
    std::shared_ptr<AVAudioOutputNode> outputNode(); // [any thread but the render thread]
    // The rate the output runs at, whether or not the output node is made yet. [any thread but the
    // render thread]
    double outputSampleRate() const;
    // The most frames one render call of the output asks for. [any thread but the render thread]
    std::uint32_t outputMaximumFramesPerRender() const;

    // Allocates the render resources of the connected nodes; does not open the device. From then
    // on each connected node stays allocated until it is disconnected, detached, its format
    // changes, or the engine stops.
    void prepare(); // [any thread but the render thread]
    // Prepares when needed and starts the output. Throws NSErrorException, with a readable
    // description, when the output cannot start (no sound device); the engine then stays stopped.
    void start(); // [any thread but the render thread]
    // Stops the output and releases the nodes' render resources; the graph and whatever players
    // hold stay as they are, and the next start() prepares again.
    void stop(); // [any thread but the render thread]
    bool isRunning() const; // [any thread]

    // Returns once no render call that might use the graph as it was before this call is still
    // running. [any thread but the render thread]
    void waitUntilRenderIsIdle() const;

private:
    struct Connection {
        std::shared_ptr<AVAudioNode> source;
        AVAudioNodeBus sourceBus;
        std::shared_ptr<AVAudioNode> destination;
        AVAudioNodeBus destinationBus;
        AVAudioFormat format;
    };

    // [render thread]
    void renderOutput(float* const* channels, std::uint32_t channelCount, std::uint32_t frameCount,
                      std::int64_t sampleTime) noexcept override;

    // Withdraws the published graph (the render thread renders silence meanwhile) and reclaims it.
    // Graph lock held.
    void withdrawRenderGraph();
    // When prepared: allocates the connected nodes, releases the others and publishes a graph of
    // the current table. Graph lock held.
    void publishRenderGraph();
    enum class Side { input, output };
    // Gives `node`'s bus the format; false when the node refuses it. Graph lock held.
    static bool offerFormat(AVAudioNode& node, Side side, AVAudioNodeBus bus, const AVAudioFormat& format);
    // The format a connection carries once both ends have had their say, or none when they cannot
    // agree. Graph lock held.
    static std::optional<AVAudioFormat> settleFormat(AVAudioNode& source, AVAudioNodeBus sourceBus,
                                                     AVAudioNode& destination, AVAudioNodeBus destinationBus,
                                                     const AVAudioFormat& asked);
    // After a connection into `changed`: when its output format followed (an effect's follows its
    // input), each connection from it takes the new format on, or goes when the nodes cannot agree,
    // and so on down the chain. Graph lock held.
    void passOnFormatChanges(AVAudioNode& changed);
    void removeConnectionsInto(const AVAudioNode& node, std::optional<AVAudioNodeBus> bus);
    void removeConnectionsFrom(const AVAudioNode& node, std::optional<AVAudioNodeBus> bus);
    bool isAttached(const AVAudioNode& node) const;
    std::shared_ptr<AVAudioOutputNode> outputNodeLocked();

    mutable std::recursive_mutex graphMutex_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<std::shared_ptr<AVAudioNode>> nodes_;
    std::vector<Connection> connections_;
    std::shared_ptr<AVAudioMixerNode> mainMixer_;
    std::shared_ptr<AVAudioOutputNode> outputNode_;
    bool prepared_ = false;

    std::atomic<AVAudioRenderGraph*> renderGraph_{nullptr};
    // Odd while a render call runs; the publisher waits on it before reclaiming a graph.
    mutable std::atomic<std::uint64_t> renderEpoch_{0};
};

} // namespace platform
