#pragma once
// The engine's output node: the end of the graph, in front of the engine's AudioOutput (the sound
// device, or a device-free output). Its output format is the device's: stereo at the output's rate.

#include "platform/avfaudio/AVAudioNode.h"

namespace platform {

class AudioOutput;

class AVAudioOutputNode : public AVAudioNode {
public:
    // A node in front of `output`, which must outlive it. [any thread but the render thread] The engine caller's thread.
    explicit AVAudioOutputNode(AudioOutput& output) : output_(output) {}

    NSUInteger numberOfInputs() const override { return 1; }  // [any thread]
    NSUInteger numberOfOutputs() const override { return 1; } // [any thread]
    std::string nodeName() const override { return "AVAudioOutputNode"; } // [any thread]
    // Bus 0: the device's format (its rate, two channels). [any thread but the render thread]
    AVAudioFormat outputFormatForBus(AVAudioNodeBus bus) const override;

    // The output the node feeds. [any thread]
    AudioOutput& audioOutput() const { return output_; }

private:
    AudioOutput& output_;
};

} // namespace platform
