/*
 * Keeps the engine's nodes and connection table under a recursive graph lock and turns each change
 * into a fresh render graph for the render thread. Each mutation follows one order: withdraw the
 * published graph (waiting out any render call that may hold it, then deleting it), edit nodes_
 * and connections_, then publish a graph built from the table if the engine is prepared.
 * Connecting settles a format both ends accept through settleFormat, then passes any output-format
 * change down the chain. The render thread only reads the atomic graph pointer and keeps an epoch
 * counter odd for the length of each call, which tells withdrawRenderGraph when the old graph is
 * free.
 */
#include "platform/avfaudio/AVAudioEngine.h"

#include "platform/foundation/Print.h"
#include "platform/foundation/ThreadLabels.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

AVAudioEngine::AVAudioEngine() : AVAudioEngine(makeDeviceFreeAudioOutput(audioOutputKindFromEnvironment())) {}

AVAudioEngine::AVAudioEngine(std::unique_ptr<AudioOutput> output) : output_(std::move(output)) {}

AVAudioEngine::~AVAudioEngine()
{
    // Stopping first releases render resources; prepared_ is cleared so the detaches below publish
    // no new graph.
    stop();
    std::lock_guard lock(graphMutex_);
    withdrawRenderGraph();
    prepared_ = false;
    // Iterates a copy because detach erases from nodes_.
    for (const auto& node : std::vector(nodes_))
        detach(node);
}

bool AVAudioEngine::attach(const std::shared_ptr<AVAudioNode>& node)
{
    ORV_ASSERT_NOT_RENDER_THREAD();
    if (!node)
        return false;
    std::lock_guard lock(graphMutex_);
    // Attaching the same node twice leaves a single entry in nodes_.
    if (node->engine_ == this)
        return true;
    if (node->engine_ != nullptr)
        return false;
    nodes_.push_back(node);
    node->engine_ = this;
    node->didAttach(*this);
    return true;
}

void AVAudioEngine::detach(const std::shared_ptr<AVAudioNode>& node)
{
    if (!node)
        return;
    std::lock_guard lock(graphMutex_);
    const auto found = std::find(nodes_.begin(), nodes_.end(), node);
    if (found == nodes_.end())
        return;
    // The graph is withdrawn before connections and resources go, so no render call can reach the
    // node while it is being released.
    withdrawRenderGraph();
    removeConnectionsInto(*node, std::nullopt);
    removeConnectionsFrom(*node, std::nullopt);
    node->willDetach(*this);
    node->deallocateRenderResources(); // the node releases only what the engine had it allocate
    node->engine_ = nullptr;
    nodes_.erase(std::find(nodes_.begin(), nodes_.end(), node));
    // Clearing these lets mainMixerNode() and outputNode() make fresh nodes on next use.
    if (node == mainMixer_)
        mainMixer_.reset();
    if (node == outputNode_)
        outputNode_.reset();
    publishRenderGraph();
}

std::vector<std::shared_ptr<AVAudioNode>> AVAudioEngine::attachedNodes() const
{
    std::lock_guard lock(graphMutex_);
    return nodes_;
}

bool AVAudioEngine::isAttached(const AVAudioNode& node) const { return node.engine_ == this; }

void AVAudioEngine::connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                            const std::optional<AVAudioFormat>& format)
{
    // The lock is recursive: the five-argument connect below takes it again, as mainMixerNode and
    // start do through the calls they make.
    std::lock_guard lock(graphMutex_);
    if (!source || !destination)
        return;
    // Whatever bus 0 of the source fed is dropped first, so the source never feeds two places from
    // it.
    removeConnectionsFrom(*source, 0);
    const auto* mixer = dynamic_cast<const AVAudioMixerNode*>(destination.get());
    connect(source, destination, 0, mixer ? mixer->nextAvailableInputBus() : 0, format);
}

void AVAudioEngine::connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                            AVAudioNodeBus sourceBus, AVAudioNodeBus destinationBus,
                            const std::optional<AVAudioFormat>& format)
{
    std::lock_guard lock(graphMutex_);
    // A node may not feed itself.
    if (!source || !destination || !isAttached(*source) || !isAttached(*destination) || source == destination)
        return;
    withdrawRenderGraph();
    // Clearing both busses keeps at most one connection per source bus and per destination bus;
    // when no format is agreed below, both busses are left unconnected.
    removeConnectionsFrom(*source, sourceBus);
    removeConnectionsInto(*destination, destinationBus);
    const std::optional<AVAudioFormat> carried = settleFormat(*source, sourceBus, *destination, destinationBus,
                                                              format.value_or(source->outputFormatForBus(sourceBus)));
    if (carried) {
        connections_.push_back(Connection{source, sourceBus, destination, destinationBus, *carried});
        // The destination's output format may have followed its new input, so connections further
        // down are brought in line.
        passOnFormatChanges(*destination);
    }
    publishRenderGraph();
}

void AVAudioEngine::passOnFormatChanges(AVAudioNode& changed)
{
    std::vector<AVAudioNode*> nodes{&changed};
    // Each round goes one connection further; a loop in the graph ends after as many as there are nodes.
    for (std::size_t round = 0; !nodes.empty() && round < nodes_.size(); ++round) {
        std::vector<AVAudioNode*> next;
        for (AVAudioNode* node : nodes) {
            for (std::size_t i = 0; i < connections_.size();) {
                Connection& connection = connections_[i];
                if (connection.source.get() != node
                    || connection.format == node->outputFormatForBus(connection.sourceBus)) {
                    ++i;
                    continue;
                }
                const AVAudioFormat format = node->outputFormatForBus(connection.sourceBus);
                const std::optional<AVAudioFormat> carried = settleFormat(
                    *node, connection.sourceBus, *connection.destination, connection.destinationBus, format);
                if (!carried) {
                    // Erasing without advancing i keeps the next connection at index i.
                    connections_.erase(connections_.begin() + std::ptrdiff_t(i));
                    continue;
                }
                connection.format = *carried;
                next.push_back(connection.destination.get());
                ++i;
            }
        }
        nodes = std::move(next);
    }
}

namespace {

// busText("input", 0) gives "input bus 0".
std::string busText(const char* side, AVAudioNodeBus bus) { return std::string(side) + " bus " + std::to_string(bus); }

// "AVAudioEngine::WARNING: AVAudioUnit 'AUPeakLimiter' refused the format <…> for its input bus 0;
// the connection keeps <…>."
void reportRefusal(const AVAudioNode& node, const std::string& bus, const AVAudioFormat& refused,
                   const std::optional<AVAudioFormat>& kept)
{
    print("AVAudioEngine::WARNING: " + node.nodeName() + " refused the format " + refused.description() + " for its "
          + bus + (kept ? "; the connection keeps " + kept->description() + "." : "; no connection is made."));
}

} // namespace

bool AVAudioEngine::offerFormat(AVAudioNode& node, Side side, AVAudioNodeBus bus, const AVAudioFormat& format)
{
    // A refusal arrives as NSErrorException; any other exception passes through to the caller.
    try {
        if (side == Side::input)
            node.setInputFormatForBus(bus, format);
        else
            node.setOutputFormatForBus(bus, format);
        return true;
    } catch (const NSErrorException&) {
        return false;
    }
}

std::optional<AVAudioFormat> AVAudioEngine::settleFormat(AVAudioNode& source, AVAudioNodeBus sourceBus,
                                                         AVAudioNode& destination, AVAudioNodeBus destinationBus,
                                                         const AVAudioFormat& asked)
{
    // Each end in turn takes the format or keeps its own, which is then offered to the other end.
    AVAudioFormat format = asked;
    // Example: asked 44.1 kHz stereo; a source that refuses but renders its own 48 kHz stereo has
    // that offered to the destination instead.
    if (!offerFormat(source, Side::output, sourceBus, format)) {
        const AVAudioFormat own = source.outputFormatForBus(sourceBus);
        const bool usable = AVAudioRenderGraph::canRender(own);
        reportRefusal(source, busText("output", sourceBus), format, usable ? std::optional(own) : std::nullopt);
        if (!usable)
            return std::nullopt;
        format = own;
    }
    if (offerFormat(destination, Side::input, destinationBus, format))
        return format;
    // The destination refused; its own input format is the only remaining candidate.
    const AVAudioFormat own = destination.inputFormatForBus(destinationBus);
    // The source must produce what the destination keeps; a unit may not.
    const bool usable = AVAudioRenderGraph::canRender(own)
        && (source.outputFormatForBus(sourceBus) == own || offerFormat(source, Side::output, sourceBus, own));
    // The refusal is reported whether or not a connection results.
    reportRefusal(destination, busText("input", destinationBus), format, usable ? std::optional(own) : std::nullopt);
    return usable ? std::optional(own) : std::nullopt;
}

void AVAudioEngine::disconnectNodeInput(const std::shared_ptr<AVAudioNode>& node)
{
    if (!node)
        return;
    std::lock_guard lock(graphMutex_);
    withdrawRenderGraph();
    // Connections out of the node stay.
    removeConnectionsInto(*node, std::nullopt);
    publishRenderGraph();
}

std::optional<AVAudioConnectionPoint> AVAudioEngine::inputConnectionPoint(const AVAudioNode& node, AVAudioNodeBus bus) const
{
    std::lock_guard lock(graphMutex_);
    // connect keeps one connection per destination bus, so the first match is the only one.
    for (const Connection& connection : connections_)
        if (connection.destination.get() == &node && connection.destinationBus == bus)
            return AVAudioConnectionPoint{connection.source, connection.sourceBus};
    return std::nullopt;
}

std::optional<AVAudioConnectionPoint> AVAudioEngine::outputConnectionPoint(const AVAudioNode& node, AVAudioNodeBus bus) const
{
    std::lock_guard lock(graphMutex_);
    for (const Connection& connection : connections_)
        if (connection.source.get() == &node && connection.sourceBus == bus)
            return AVAudioConnectionPoint{connection.destination, connection.destinationBus};
    return std::nullopt;
}

void AVAudioEngine::removeConnectionsInto(const AVAudioNode& node, std::optional<AVAudioNodeBus> bus)
{
    std::erase_if(connections_, [&](const Connection& connection) {
        return connection.destination.get() == &node && (!bus || connection.destinationBus == *bus);
    });
}

void AVAudioEngine::removeConnectionsFrom(const AVAudioNode& node, std::optional<AVAudioNodeBus> bus)
{
    std::erase_if(connections_, [&](const Connection& connection) {
        return connection.source.get() == &node && (!bus || connection.sourceBus == *bus);
    });
}

std::shared_ptr<AVAudioOutputNode> AVAudioEngine::outputNodeLocked()
{
    if (!outputNode_) {
        // Made lazily around the engine's output; attach re-takes the already-held recursive lock.
        outputNode_ = std::make_shared<AVAudioOutputNode>(*output_);
        attach(outputNode_);
    }
    return outputNode_;
}

std::shared_ptr<AVAudioOutputNode> AVAudioEngine::outputNode()
{
    std::lock_guard lock(graphMutex_);
    return outputNodeLocked();
}

double AVAudioEngine::outputSampleRate() const
{
    std::lock_guard lock(graphMutex_);
    // Read from the output itself, so it works before the output node exists.
    return output_->sampleRate();
}

std::uint32_t AVAudioEngine::outputMaximumFramesPerRender() const
{
    std::lock_guard lock(graphMutex_);
    return output_->maximumFramesPerRender();
}

std::shared_ptr<AVAudioMixerNode> AVAudioEngine::mainMixerNode()
{
    std::lock_guard lock(graphMutex_);
    if (!mainMixer_) {
        mainMixer_ = std::make_shared<AVAudioMixerNode>();
        attach(mainMixer_);
        const auto output = outputNodeLocked();
        // The mixer is connected in the format the output node produces on bus 0.
        connect(mainMixer_, output, output->outputFormatForBus(0));
    }
    return mainMixer_;
}

void AVAudioEngine::prepare()
{
    std::lock_guard lock(graphMutex_);
    // A second prepare does nothing; stop clears the flag so the next start prepares again.
    if (prepared_)
        return;
    withdrawRenderGraph();
    prepared_ = true;
    // Publishing is where connected nodes get their render resources.
    publishRenderGraph();
}

void AVAudioEngine::start()
{
    ORV_ASSERT_NOT_RENDER_THREAD();
    std::lock_guard lock(graphMutex_);
    // The graph is published before the output starts, so the first render call can find one.
    prepare();
    outputNodeLocked();
    output_->start(*this);
}

void AVAudioEngine::stop()
{
    ORV_ASSERT_NOT_RENDER_THREAD();
    output_->stop();
    // A stopped engine keeps its graph but no render resources; the next start prepares again.
    std::lock_guard lock(graphMutex_);
    // No graph is published while nodes release their resources, so the render thread renders
    // silence.
    withdrawRenderGraph();
    prepared_ = false;
    for (const auto& node : nodes_)
        node->deallocateRenderResources();
}

bool AVAudioEngine::isRunning() const { return output_->isRunning(); }

void AVAudioEngine::withdrawRenderGraph()
{
    // Swapping in null first means render calls that start from now on see no graph; only a call
    // already in flight might still hold the old one.
    AVAudioRenderGraph* old = renderGraph_.exchange(nullptr, std::memory_order_seq_cst);
    if (!old)
        return;
    waitUntilRenderIsIdle();
    delete old;
}

void AVAudioEngine::publishRenderGraph()
{
    // An unprepared engine publishes nothing and renders silence.
    if (!prepared_)
        return;
    std::vector<AVAudioRenderConnection> connections;
    connections.reserve(connections_.size());
    for (const Connection& connection : connections_) {
        // The graph holds raw pointers; the shared pointers in nodes_ and connections_ keep the
        // nodes alive, and detach withdraws the graph before dropping its hold.
        connections.push_back({connection.source.get(), connection.sourceBus, connection.destination.get(),
                               connection.destinationBus, connection.format});
    }
    // A node keeps its resources for as long as it stays connected (allocating an allocated node
    // does nothing) and gives them back once nothing connects it any more.
    for (const auto& node : nodes_) {
        const bool connected = std::any_of(connections_.begin(), connections_.end(), [&](const Connection& c) {
            return c.source == node || c.destination == node;
        });
        if (connected)
            node->allocateRenderResources(AVAudioRenderGraph::kMaximumFramesToRender);
        else
            node->deallocateRenderResources();
    }
    auto graph = std::make_unique<AVAudioRenderGraph>(connections, nodes_);
    graph->outputNode = outputNode_.get();
    renderGraph_.store(graph.release(), std::memory_order_seq_cst);
}

void AVAudioEngine::waitUntilRenderIsIdle() const
{
    // An even epoch means no render call is in progress. Example: 7 means one is running; once it
    // becomes 8 or more, that call has ended, and any later call loaded the pointer after it was
    // swapped.
    const std::uint64_t epoch = renderEpoch_.load(std::memory_order_seq_cst);
    if (epoch % 2 == 0)
        return;
    while (renderEpoch_.load(std::memory_order_seq_cst) == epoch)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void AVAudioEngine::renderOutput(float* const* channels, std::uint32_t channelCount, std::uint32_t frameCount,
                                 std::int64_t sampleTime) noexcept
{
    const RenderThreadScope insideRenderCall;
    // The epoch goes odd before the graph pointer is loaded, so a publisher that reads an even
    // value knows no call holds the old graph.
    renderEpoch_.fetch_add(1, std::memory_order_seq_cst);
    AVAudioRenderGraph* graph = renderGraph_.load(std::memory_order_seq_cst);
    // With no graph, no output node, or nothing connected to its input bus 0, the call renders
    // silence.
    AVAudioRenderGraph::Input* input = graph && graph->outputNode ? graph->input(*graph->outputNode, 0) : nullptr;
    if (input) {
        AudioTimeStamp timestamp;
        timestamp.mSampleTime = double(sampleTime);
        // Only the sample time is filled in.
        timestamp.mFlags = kAudioTimeStampSampleTimeValid;
        renderConverted(*graph, *input, timestamp, frameCount, channels,
                        std::min(channelCount, AVAudioRenderGraph::kMaximumChannels), false);
    } else {
        for (std::uint32_t c = 0; c < channelCount; ++c)
            std::fill_n(channels[c], frameCount, 0.0f);
    }
    // Back to even once the graph is no longer touched.
    renderEpoch_.fetch_add(1, std::memory_order_seq_cst);
}

} // namespace platform
