#pragma once
// Where the engine's output goes: a callback-driven stereo float output.
//
// An output owns the render thread. Once started, it calls its source again and again on that
// thread for the next block of deinterleaved float frames, until it is stopped:
//   - NullOutput: no device; a thread of its own pulls blocks at the pace of real time;
//   - OfflineOutput: no thread; a test pulls exactly the frames it wants with render();
//   - PortAudioOutput: the default sound device (or a chosen one) through PortAudio. It lives in
//     the device library (platform/audiodevice), which only programs that play sound link, so that
//     a plug-in and a render-only program never load a sound system.
// ORV_AUDIO_OUTPUT=null or =offline selects the device-free outputs.

#include <cstdint>
#include <memory>

namespace platform {

// What an output pulls its audio from.
class AudioOutputSource {
public:
    virtual ~AudioOutputSource() = default;

    // Fills `frameCount` frames (never more than the output's maximumFramesPerRender()) into each of
    // the `channelCount` channel buffers. `sampleTime` counts the frames pulled since the output
    // started. Must not allocate, lock, print or wait. [render thread]
    virtual void renderOutput(float* const* channels, std::uint32_t channelCount, std::uint32_t frameCount,
                              std::int64_t sampleTime) noexcept = 0;
};

class AudioOutput {
public:
    static constexpr std::uint32_t kChannelCount = 2;
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr std::uint32_t kDefaultFramesPerRender = 512;

    virtual ~AudioOutput() = default;

    // Frames per second the output runs at. [main thread]
    virtual double sampleRate() const = 0;
    // Always stereo. [any thread]
    std::uint32_t channelCount() const { return kChannelCount; }
    // The largest block a render call asks the source for. [any thread]
    virtual std::uint32_t maximumFramesPerRender() const = 0;

    // Starts pulling `source`, which must outlive the run. Starting a running output does nothing.
    // Throws NSErrorException, with a readable description, when the output cannot run (no device, the
    // device refused the stream); the output is then stopped and may be started again later.
    // [main thread]
    virtual void start(AudioOutputSource& source) = 0;
    // Stops pulling; when it returns the source is no longer called. [main thread]
    virtual void stop() = 0;
    // [any thread]
    virtual bool isRunning() const = 0;
};

enum class AudioOutputKind { Device, Null, Offline };

// ORV_AUDIO_OUTPUT: "null" → Null, "offline" → Offline; unset or anything else → Device. [any thread]
AudioOutputKind audioOutputKindFromEnvironment();

// A new, stopped output of the given kind that needs no sound device. Null and Offline are the
// outputs of those names; Device, in a program without the device library, is an output that cannot
// start: start() throws NSErrorException saying there is no sound device, as a missing device does.
// Programs that play through the device use makeAudioOutput() (platform/audiodevice). [main thread]
std::unique_ptr<AudioOutput> makeDeviceFreeAudioOutput(AudioOutputKind kind);

} // namespace platform
