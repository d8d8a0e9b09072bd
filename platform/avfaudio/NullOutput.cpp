/*
 * Stands in for a sound device: its own thread pulls fixed-size blocks from the source at the pace
 * of real time, into two buffers it owns. start() sizes the buffers and launches the thread;
 * stop() clears the flag and joins it, so the source is never called after stop() returns.
 */
#include "platform/avfaudio/NullOutput.h"

#include <chrono>

namespace platform {

NullOutput::NullOutput(double sampleRate, std::uint32_t framesPerRender)
    : sampleRate_(sampleRate), framesPerRender_(framesPerRender)
{
}

// Joins the render thread so it never outlives the buffers and the flag it uses.
NullOutput::~NullOutput() { stop(); }

void NullOutput::start(AudioOutputSource& source)
{
    if (isRunning())
        return;
    for (auto& buffer : buffers_)
        buffer.assign(framesPerRender_, 0.0f);
    // Set before the thread starts, so the loop's first check sees it and does not exit at once.
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this, &source] { renderLoop(source); });
}

void NullOutput::stop()
{
    running_.store(false, std::memory_order_release);
    if (thread_.joinable())
        thread_.join();
}

void NullOutput::renderLoop(AudioOutputSource& source)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesPerRender_ / sampleRate_));
    // After a stall longer than this (a debugger, an overloaded machine) the clock starts afresh
    // instead of pulling the missed blocks in a burst.
    const auto greatestLag = 8 * period;
    float* channels[kChannelCount] = {buffers_[0].data(), buffers_[1].data()};
    std::int64_t sampleTime = 0;
    auto due = Clock::now();
    while (running_.load(std::memory_order_acquire)) {
        source.renderOutput(channels, kChannelCount, framesPerRender_, sampleTime);
        sampleTime += framesPerRender_;
        // Advancing due by period, not from now, keeps small sleep overshoots from adding up over
        // time.
        due += period;
        const auto now = Clock::now();
        if (now - due > greatestLag)
            due = now;
        std::this_thread::sleep_until(due);
    }
}

} // namespace platform
