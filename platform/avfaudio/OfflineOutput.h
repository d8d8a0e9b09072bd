#pragma once
// An output for tests: no thread and no device. Between start() and stop() the test pulls exactly
// the frames it wants with render(); the thread that calls render() plays the render thread.

#include "platform/avfaudio/AudioOutput.h"

#include <atomic>
#include <vector>

namespace platform {

class OfflineOutput final : public AudioOutput {
public:
    explicit OfflineOutput(double sampleRate = kDefaultSampleRate,
                           std::uint32_t framesPerRender = kDefaultFramesPerRender);

    double sampleRate() const override { return sampleRate_; }                            // [main thread]
    std::uint32_t maximumFramesPerRender() const override { return framesPerRender_; }    // [any thread]
    void start(AudioOutputSource& source) override;                                      // [main thread]
    void stop() override;                                                                 // [main thread]
    bool isRunning() const override { return source_.load(std::memory_order_acquire) != nullptr; } // [any thread]

    // Pulls `frameCount` frames from the source, in blocks of at most maximumFramesPerRender(), into
    // `destination` (two channel pointers with room for `frameCount` floats each) or, when it is null,
    // into a scratch buffer. Returns the frames rendered: `frameCount` while running, else 0.
    // Allocates nothing. [render thread] The test's own.
    std::uint32_t render(std::uint32_t frameCount, float* const* destination = nullptr);

    // Frames rendered since the last start. [render thread] The test's own.
    std::int64_t sampleTime() const { return sampleTime_; }

private:
    double sampleRate_;
    std::uint32_t framesPerRender_;
    std::vector<float> scratch_[kChannelCount];
    std::atomic<AudioOutputSource*> source_{nullptr};
    std::int64_t sampleTime_ = 0;
};

} // namespace platform
