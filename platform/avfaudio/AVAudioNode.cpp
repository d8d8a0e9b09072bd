#include "platform/avfaudio/AVAudioNode.h"

namespace platform {

AVAudioNode::~AVAudioNode() = default;

AVAudioFormat AVAudioNode::inputFormatForBus(AVAudioNodeBus) const { return AVAudioFormat(0.0, 0); }

AVAudioFormat AVAudioNode::outputFormatForBus(AVAudioNodeBus) const { return AVAudioFormat(0.0, 0); }

std::optional<std::string> AVAudioNode::nameForInputBus(AVAudioNodeBus) const { return std::nullopt; }

std::optional<std::string> AVAudioNode::nameForOutputBus(AVAudioNodeBus) const { return std::nullopt; }

} // namespace platform
