#pragma once
// The sound device through PortAudio: a stereo, deinterleaved float stream whose callback pulls the
// source. PortAudio is initialised only while it is needed (asking the device's rate, or between
// start() and stop()), so programs that never start the output never touch the sound system.

#include "platform/avfaudio/AudioOutput.h"

#include <atomic>
#include <optional>

namespace platform {

class PortAudioOutput final : public AudioOutput {
public:
    // `device`: a PortAudio device index; none means the default output device.
    explicit PortAudioOutput(std::optional<int> device = std::nullopt,
                             std::uint32_t framesPerRender = kDefaultFramesPerRender);
    ~PortAudioOutput() override;

    // The device's default rate, asked once; kDefaultSampleRate when there is no device. [main thread]
    double sampleRate() const override;
    std::uint32_t maximumFramesPerRender() const override { return framesPerRender_; } // [any thread]
    // Opens and starts the stream; throws NSErrorException naming PortAudio's reason (no default
    // device, an invalid device, a refused stream). [main thread]
    void start(AudioOutputSource& source) override;
    // Stops and closes the stream; PortAudio waits for a running callback to return. [main thread]
    void stop() override;
    bool isRunning() const override { return running_.load(std::memory_order_acquire); } // [any thread]

    // True when PortAudio reports a default output device. [main thread]
    static bool hasDefaultDevice();

private:
    friend struct PortAudioCallback;
    // Pulls one block from the source into the stream's buffers. [render thread]
    void renderBlock(float* const* channels, std::uint32_t frameCount) noexcept;

    std::optional<int> device_;
    std::uint32_t framesPerRender_;
    mutable std::optional<double> sampleRate_;
    void* stream_ = nullptr;
    AudioOutputSource* source_ = nullptr;
    std::int64_t sampleTime_ = 0; // written by the render thread only while the stream runs
    std::atomic<bool> running_{false};
};

} // namespace platform
