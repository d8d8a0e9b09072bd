/*
 * Drives a source by hand: start() zeroes the frame clock and publishes the source, stop()
 * withdraws it, and render() cuts each request into blocks of at most framesPerRender_ frames,
 * passing each block its starting sample time.
 */
#include "platform/avfaudio/OfflineOutput.h"

#include <algorithm>

namespace platform {

OfflineOutput::OfflineOutput(double sampleRate, std::uint32_t framesPerRender)
    : sampleRate_(sampleRate), framesPerRender_(framesPerRender)
{
    for (auto& buffer : scratch_)
        buffer.assign(framesPerRender_, 0.0f);
}

void OfflineOutput::start(AudioOutputSource& source)
{
    if (isRunning())
        return;
    sampleTime_ = 0;
    source_.store(&source, std::memory_order_release);
}

void OfflineOutput::stop() { source_.store(nullptr, std::memory_order_release); }

std::uint32_t OfflineOutput::render(std::uint32_t frameCount, float* const* destination)
{
    AudioOutputSource* source = source_.load(std::memory_order_acquire);
    if (!source)
        return 0;
    std::uint32_t done = 0;
    while (done < frameCount) {
        // With 512 frames per render, a request for 1200 frames after a start gives blocks of 512,
        // 512 and 176, at sample times 0, 512 and 1024.
        const std::uint32_t block = std::min(framesPerRender_, frameCount - done);
        float* channels[kChannelCount];
        for (std::uint32_t c = 0; c < kChannelCount; ++c)
            channels[c] = destination ? destination[c] + done : scratch_[c].data();
        source->renderOutput(channels, kChannelCount, block, sampleTime_);
        sampleTime_ += block;
        done += block;
    }
    return done;
}

} // namespace platform
