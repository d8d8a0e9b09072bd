#include "platform/avfaudio/AudioOutput.h"

#include "platform/avfaudio/NullOutput.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "platform/avfaudio/PortAudioOutput.h"

#include <cstdlib>
#include <string_view>

namespace platform {

AudioOutputKind audioOutputKindFromEnvironment()
{
    const char* value = std::getenv("ORV_AUDIO_OUTPUT");
    const std::string_view kind = value ? value : "";
    if (kind == "null")
        return AudioOutputKind::Null;
    if (kind == "offline")
        return AudioOutputKind::Offline;
    return AudioOutputKind::Device;
}

std::unique_ptr<AudioOutput> makeAudioOutput(AudioOutputKind kind)
{
    switch (kind) {
    case AudioOutputKind::Null: return std::make_unique<NullOutput>();
    case AudioOutputKind::Offline: return std::make_unique<OfflineOutput>();
    case AudioOutputKind::Device: break;
    }
    return std::make_unique<PortAudioOutput>();
}

} // namespace platform
