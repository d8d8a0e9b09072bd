#pragma once
// The engine's main mixer: sums any number of inputs into one output, converting each input's rate
// to the output's and spreading mono inputs to every output channel.
//
// Each connection into the mixer takes the next free input bus. The output format is the one the
// connection to the output node gave it (the device's format), stereo at 44100 Hz before that.

#include "platform/avfaudio/AVAudioNode.h"

namespace platform {

class AVAudioMixerNode : public AVAudioNode {
public:
    AVAudioMixerNode() = default;

    // Inputs: one more than the highest connected bus, so a new connection always finds a free one.
    NSUInteger numberOfInputs() const override { return nextAvailableInputBus() + 1; } // [any thread but the render thread]
    NSUInteger numberOfOutputs() const override { return 1; }                          // [any thread]
    std::string nodeName() const override { return "AVAudioMixerNode"; }               // [any thread]
    // The lowest input bus without a connection. [any thread but the render thread]
    AVAudioNodeBus nextAvailableInputBus() const;

    // [render thread]
    AUAudioUnitStatus render(AVAudioRenderGraph& graph, const AVAudioRenderConnection& connection,
                             const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                             AudioBufferList& output) noexcept override;

protected:
    std::optional<AVAudioFormat> defaultOutputFormat(AVAudioNodeBus bus) const override;
};

} // namespace platform
