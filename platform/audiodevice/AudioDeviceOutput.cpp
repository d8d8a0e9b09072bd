/*
 * Builds the output for a kind: the sound device through PortAudio for Device, otherwise what
 * makeDeviceFreeAudioOutput makes.
 */
#include "platform/audiodevice/AudioDeviceOutput.h"

#include "platform/audiodevice/PortAudioOutput.h"

namespace platform {

std::unique_ptr<AudioOutput> makeAudioOutput(AudioOutputKind kind)
{
    if (kind == AudioOutputKind::Device)
        return std::make_unique<PortAudioOutput>();
    return makeDeviceFreeAudioOutput(kind);
}

} // namespace platform
