#pragma once
// The audio engine: the set of attached nodes.
//
// This engine attaches and detaches nodes. Connections, the main mixer, the output node and
// rendering build on it: they keep their tables under the same graph lock, and detach() breaks a
// node's connections in willDetach() before the node leaves.
//
// Threads: every member runs on any thread but the render thread; graph changes are serialised by
// the graph lock.

#include "platform/avfaudio/AVAudioNode.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class AVAudioEngine {
public:
    AVAudioEngine() = default;
    // Detaches every node still attached.
    ~AVAudioEngine();
    AVAudioEngine(const AVAudioEngine&) = delete;
    AVAudioEngine& operator=(const AVAudioEngine&) = delete;

    // Takes `node` into the engine, which keeps it alive until it is detached. A node already
    // attached here stays as it is; a node attached to another engine is refused (false).
    bool attach(const std::shared_ptr<AVAudioNode>& node);
    // Lets `node` go; a node not attached here is ignored.
    void detach(const std::shared_ptr<AVAudioNode>& node);
    // The attached nodes, in the order they were attached.
    std::vector<std::shared_ptr<AVAudioNode>> attachedNodes() const;
    bool isRunning() const { return false; }

protected:
    // Held while the graph changes.
    std::recursive_mutex& graphMutex() const { return graphMutex_; }

private:
    mutable std::recursive_mutex graphMutex_;
    std::vector<std::shared_ptr<AVAudioNode>> nodes_;
};

} // namespace platform
