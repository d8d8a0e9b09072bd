#include "platform/avfaudio/AudioOutput.h"

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/avfaudio/NullOutput.h"
#include "platform/avfaudio/OfflineOutput.h"

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// The sound device of a program built without the device library: it never runs, and starting it
// fails the way a machine without a sound card does.
class AbsentDeviceOutput final : public AudioOutput {
public:
    double sampleRate() const override { return kDefaultSampleRate; }                        // [main thread]
    std::uint32_t maximumFramesPerRender() const override { return kDefaultFramesPerRender; } // [any thread]
    // [main thread]
    void start(AudioOutputSource&) override
    {
        throw NSErrorException(NSError{NSOSStatusErrorDomain, kDeviceUnavailable,
                                       "The audio output could not start (this program has no sound device output)"});
    }
    void stop() override {}                          // [main thread]
    bool isRunning() const override { return false; } // [any thread]

private:
    // The code the device output reports when it finds no device (PortAudio's paDeviceUnavailable),
    // so that both failures read alike.
    static constexpr NSInteger kDeviceUnavailable = -9985;
};

} // namespace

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

std::unique_ptr<AudioOutput> makeDeviceFreeAudioOutput(AudioOutputKind kind)
{
    switch (kind) {
    case AudioOutputKind::Null: return std::make_unique<NullOutput>();
    case AudioOutputKind::Offline: return std::make_unique<OfflineOutput>();
    case AudioOutputKind::Device: break;
    }
    return std::make_unique<AbsentDeviceOutput>();
}

} // namespace platform
