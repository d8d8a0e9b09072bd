#pragma once
// Audio buffers as the render calls pass them: a list of deinterleaved buffers, one per channel
// (an interleaved buffer would carry several channels in one entry).
//
// An output buffer whose mData is null asks the unit to supply the memory (in-place rendering).

#include <cstddef>
#include <cstdint>

namespace platform {

struct AudioBuffer {
    std::uint32_t mNumberChannels = 0;
    std::uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

// The variable-length list: mBuffers runs on past its declared single entry, up to mNumberBuffers.
// Lists are made with AudioBufferListWithCapacity (fixed capacity) or by AVAudioPCMBuffer.
struct AudioBufferList {
    std::uint32_t mNumberBuffers = 0;
    AudioBuffer mBuffers[1];
};

// A list with room for `Capacity` buffers that hands out the platform list. Plain data, so it can
// live on the render thread's stack. [any thread]
template <std::uint32_t Capacity>
struct AudioBufferListWithCapacity {
    static_assert(Capacity >= 1);
    std::uint32_t mNumberBuffers = 0;
    AudioBuffer mBuffers[Capacity];

    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(this); }
    const AudioBufferList* list() const { return reinterpret_cast<const AudioBufferList*>(this); }
    static constexpr std::uint32_t capacity() { return Capacity; }
};

// Two deinterleaved float channels, the layout every bus of this system carries.
using StereoAudioBufferList = AudioBufferListWithCapacity<2>;

// Points a stereo list at two float channels of `frames` frames. [any thread]
inline void setStereoBuffers(StereoAudioBufferList& list, float* left, float* right, std::uint32_t frames)
{
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, frames * std::uint32_t(sizeof(float)), left};
    list.mBuffers[1] = {1, frames * std::uint32_t(sizeof(float)), right};
}

static_assert(offsetof(AudioBufferList, mBuffers) == offsetof(StereoAudioBufferList, mBuffers));
static_assert(sizeof(AudioBufferList) == offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer));

} // namespace platform
