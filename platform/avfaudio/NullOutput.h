#pragma once
// An output without a device: a thread of its own pulls one block per block period, at the pace of
// real time, and throws the samples away. Playback, loop completions and meters run as they would
// with a sound card, on machines that have none.

#include "platform/avfaudio/AudioOutput.h"

#include <atomic>
#include <thread>
#include <vector>

namespace platform {

class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(double sampleRate = kDefaultSampleRate,
                        std::uint32_t framesPerRender = kDefaultFramesPerRender);
    ~NullOutput() override;

    double sampleRate() const override { return sampleRate_; }                            // [main thread]
    std::uint32_t maximumFramesPerRender() const override { return framesPerRender_; }    // [any thread]
    void start(AudioOutputSource& source) override;                                      // [main thread]
    void stop() override;                                                                 // [main thread]
    bool isRunning() const override { return running_.load(std::memory_order_acquire); } // [any thread]

private:
    void renderLoop(AudioOutputSource& source); // [render thread]

    double sampleRate_;
    std::uint32_t framesPerRender_;
    std::vector<float> buffers_[kChannelCount];
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace platform
