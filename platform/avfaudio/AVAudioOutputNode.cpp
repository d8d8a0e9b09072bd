/*
 * Reports the output node's format: bus 0 always mirrors the AudioOutput's current rate and
 * channel count, and other busses fall back to the base.
 */
#include "platform/avfaudio/AVAudioOutputNode.h"

#include "platform/avfaudio/AudioOutput.h"

namespace platform {

AVAudioFormat AVAudioOutputNode::outputFormatForBus(AVAudioNodeBus bus) const
{
    if (bus != 0)
        return AVAudioNode::outputFormatForBus(bus);
    return AVAudioFormat(output_.sampleRate(), output_.channelCount());
}

} // namespace platform
