#include "platform/avfaudio/AVAudioEngine.h"

#include <algorithm>

namespace platform {

AVAudioEngine::~AVAudioEngine()
{
    for (const auto& node : attachedNodes())
        detach(node);
}

bool AVAudioEngine::attach(const std::shared_ptr<AVAudioNode>& node)
{
    if (!node)
        return false;
    std::lock_guard lock(graphMutex_);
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
    node->willDetach(*this);
    node->engine_ = nullptr;
    nodes_.erase(found);
}

std::vector<std::shared_ptr<AVAudioNode>> AVAudioEngine::attachedNodes() const
{
    std::lock_guard lock(graphMutex_);
    return nodes_;
}

} // namespace platform
