#pragma once
// Rate conversion by linear interpolation, with channel mapping (mono spreads to every channel,
// extra channels are dropped): what the main mixer and the output node do to each input of another
// rate, and what the player node does to a file of another rate than its output.
//
// The converter keeps the source frames it has pulled and not yet passed in memory of its own,
// sized once for kPendingFrames frames whatever the ratio: a large ratio is rendered in several
// steps, each pulling at most that many frames. So every pair of rates runs in the same bounded
// memory, and nothing is allocated while rendering.

#include "platform/audiounit/AudioUnitTypes.h"

#include <cstdint>
#include <vector>

namespace platform {

class AVAudioRateConverter {
public:
    // Source frames held at most: one pull of the render graph.
    static constexpr std::uint32_t kPendingFrames = 4096;
    static constexpr std::uint32_t kMaximumChannels = 8;

    // Writes the next `frameCount` source frames (never more than kPendingFrames) into each of the
    // converter's channels, `into[0]` … `into[channelCount() - 1]`. [render thread]
    using Source = AUAudioUnitStatus (*)(void* context, float* const* into, std::uint32_t frameCount) noexcept;

    // Room for `channels` source channels (1 … kMaximumChannels); nothing pending.
    // [while not rendering]
    void prepare(std::uint32_t channels);
    // The source channels prepared for; 0 before prepare(). [any thread]
    std::uint32_t channelCount() const { return channels_; }
    // Forgets the pending frames and the phase: the next render begins a new stream. [render thread]
    void reset() noexcept;

    // Renders `frameCount` frames into `destination` (`channels` buffers) from a source running at
    // `ratio` times the destination's rate (positive and finite), pulling the source as needed.
    // Adds into `destination` when `accumulate` is set. Returns the status of the last pull, or
    // kAudio_ParamError (and renders nothing) when not prepared or the ratio is unusable.
    // [render thread]
    AUAudioUnitStatus render(double ratio, std::uint32_t frameCount, float* const* destination, std::uint32_t channels,
                             bool accumulate, Source source, void* context) noexcept;

private:
    float* pendingChannel(std::uint32_t c) { return pending_.data() + std::size_t(c) * kPendingFrames; }
    // Pulls `frames` more source frames behind those pending.
    AUAudioUnitStatus pull(std::uint32_t frames, Source source, void* context) noexcept;
    // Drops the first `frames` pending frames.
    void drop(std::uint32_t frames) noexcept;

    std::vector<float> pending_; // channels_ × kPendingFrames
    std::uint32_t channels_ = 0;
    std::uint32_t pendingFrames_ = 0;
    double readPosition_ = 0; // the next output frame's place, in frames of pending_
};

} // namespace platform
