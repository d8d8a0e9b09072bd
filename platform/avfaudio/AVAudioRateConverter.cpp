/*
 * Resamples by linear interpolation over a fixed window of pending source frames per channel.
 * render repeats three steps until the request is met: it drops the source frames the read
 * position has passed, pulls enough new ones for as many output frames as the window allows, then
 * interpolates each destination channel. drop shifts the window and readPosition_ together, so the
 * position always counts from the first pending frame. prepare must come before render.
 */
#include "platform/avfaudio/AVAudioRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

void AVAudioRateConverter::prepare(std::uint32_t channels)
{
    // A request for zero channels gets one, and the window is allocated here, once.
    channels_ = std::clamp<std::uint32_t>(channels, 1, kMaximumChannels);
    pending_.assign(std::size_t(channels_) * kPendingFrames, 0.0f);
    reset();
}

void AVAudioRateConverter::reset() noexcept
{
    pendingFrames_ = 0;
    readPosition_ = 0;
}

AUAudioUnitStatus AVAudioRateConverter::pull(std::uint32_t frames, Source source, void* context) noexcept
{
    float* into[kMaximumChannels];
    for (std::uint32_t c = 0; c < channels_; ++c)
        into[c] = pendingChannel(c) + pendingFrames_;
    const AUAudioUnitStatus status = source(context, into, frames);
    // Counted as pending whatever status the source returned.
    pendingFrames_ += frames;
    return status;
}

void AVAudioRateConverter::drop(std::uint32_t frames) noexcept
{
    for (std::uint32_t c = 0; c < channels_; ++c)
        std::memmove(pendingChannel(c), pendingChannel(c) + frames, (pendingFrames_ - frames) * sizeof(float));
    pendingFrames_ -= frames;
    // Moved back by the same amount, so it still points at the same source frame.
    readPosition_ -= frames;
}

AUAudioUnitStatus AVAudioRateConverter::render(double ratio, std::uint32_t frameCount, float* const* destination,
                                               std::uint32_t channels, bool accumulate, Source source,
                                               void* context) noexcept
{
    if (channels_ == 0 || !(ratio > 0) || !std::isfinite(ratio))
        return kAudio_ParamError;
    AUAudioUnitStatus status = noErr;
    std::uint32_t done = 0;
    while (done < frameCount) {
        // The frames the read position has passed are of no more use: those not pulled yet are
        // pulled (the source moves on) and all are dropped, leaving the position below 1.
        while (readPosition_ >= 1.0) {
            // With a large ratio the position can run past the window. At position 4100 with 4096
            // frames pending, all 4096 are dropped. The remaining 4 are then pulled and dropped,
            // which skips them in the source and leaves the position at 0.
            const auto passed = std::uint32_t(std::min<double>(std::floor(readPosition_), kPendingFrames));
            if (pendingFrames_ == 0)
                status = pull(passed, source, context);
            drop(std::min(passed, pendingFrames_));
        }
        // Output frame i of this step lies between pending[floor(p + i·ratio)] and the frame after
        // it; the step is as long as the pending memory allows.
        const double room = std::floor((kPendingFrames - 2 - readPosition_) / ratio) + 1;
        // The step is the number of output frames whose interpolation pair fits the window. At
        // position 0 and ratio 0.5 that is floor(4094 / 0.5) + 1 = 8189, and the last of them
        // reads frames 4094 and 4095.
        const std::uint32_t step = room >= double(frameCount - done) ? frameCount - done : std::uint32_t(room);
        const auto needed = std::min(std::uint32_t(std::floor(readPosition_ + (step - 1) * ratio)) + 2, kPendingFrames);
        if (pendingFrames_ < needed)
            status = pull(needed - pendingFrames_, source, context);
        for (std::uint32_t c = 0; c < channels; ++c) {
            // A mono source feeds every destination channel; otherwise destination channel c reads
            // source channel c.
            const float* from = pendingChannel(channels_ == 1 ? 0 : std::min(c, channels_ - 1));
            // Destination channels past the source get zero, or are left unchanged when
            // accumulating.
            const bool silent = channels_ != 1 && c >= channels_;
            float* to = destination[c] + done;
            double position = readPosition_;
            for (std::uint32_t i = 0; i < step; ++i, position += ratio) {
                const auto index = std::uint32_t(position);
                const float fraction = float(position - index);
                // At the end of the pending frames the last value is held.
                const float next = index + 1 < pendingFrames_ ? from[index + 1] : from[index];
                const float value = silent ? 0.0f : from[index] + fraction * (next - from[index]);
                to[i] = accumulate ? to[i] + value : value;
            }
        }
        // The fractional phase carries over into the next call.
        readPosition_ += step * ratio;
        done += step;
    }
    return status;
}

} // namespace platform
