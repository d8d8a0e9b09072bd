#pragma once
// A buffer of PCM audio in a given format, with the buffer list that render calls take.
//
// Header-only for the same reason as AVAudioFormat. Made and released off the render thread; the
// render thread only reads and writes the samples and the mutable list.

#include "platform/audiounit/AudioBufferList.h"
#include "platform/avfaudio/AVAudioFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

class AVAudioPCMBuffer {
public:
    // Room for `frameCapacity` frames of `format`, silent, frameLength 0. Deinterleaved formats get
    // one buffer per channel, interleaved ones a single buffer. [any thread but the render thread]
    AVAudioPCMBuffer(AVAudioFormat format, AVAudioFrameCount frameCapacity)
        : format_(std::move(format)), frameCapacity_(frameCapacity)
    {
        const std::uint32_t channels = format_.channelCount();
        const std::uint32_t bufferCount = format_.isInterleaved() ? 1 : channels;
        const std::uint32_t channelsPerBuffer = format_.isInterleaved() ? channels : 1;
        const std::size_t bytesPerBuffer = std::size_t(frameCapacity) * format_.bytesPerSample() * channelsPerBuffer;
        // Whole floats, so the float view below is aligned whatever the sample type.
        const std::size_t floatsPerBuffer = (bytesPerBuffer + sizeof(float) - 1) / sizeof(float);
        samples_.assign(floatsPerBuffer * bufferCount, 0.0f);

        const std::size_t listBytes = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * std::max(bufferCount, 1u);
        original_.reset(new std::byte[listBytes]());
        mutable_.reset(new std::byte[listBytes]());
        AudioBufferList* lists[2] = {originalList(), mutableAudioBufferList()};
        for (AudioBufferList* list : lists) {
            list->mNumberBuffers = bufferCount;
            for (std::uint32_t b = 0; b < bufferCount; ++b) {
                list->mBuffers[b].mNumberChannels = channelsPerBuffer;
                list->mBuffers[b].mDataByteSize = std::uint32_t(bytesPerBuffer);
                list->mBuffers[b].mData = samples_.data() + floatsPerBuffer * b;
            }
        }
        for (std::uint32_t b = 0; b < bufferCount; ++b)
            channelPointers_.push_back(samples_.data() + floatsPerBuffer * b);
    }
    AVAudioPCMBuffer(const AVAudioPCMBuffer&) = delete;
    AVAudioPCMBuffer& operator=(const AVAudioPCMBuffer&) = delete;

    const AVAudioFormat& format() const { return format_; }
    AVAudioFrameCount frameCapacity() const { return frameCapacity_; }
    AVAudioFrameCount frameLength() const { return frameLength_; }
    // Clamped to the capacity. [any thread]
    void setFrameLength(AVAudioFrameCount frames) { frameLength_ = std::min(frames, frameCapacity_); }

    // The list as the buffer made it; its pointers always lead to the buffer's own memory.
    const AudioBufferList* audioBufferList() const { return reinterpret_cast<const AudioBufferList*>(original_.get()); }
    // The list handed to render calls, which may repoint its entries. [render thread]
    AudioBufferList* mutableAudioBufferList() { return reinterpret_cast<AudioBufferList*>(mutable_.get()); }
    // One pointer per buffer for 32-bit float formats (per channel when deinterleaved).
    float* const* floatChannelData()
    {
        return format_.commonFormat() == AVAudioCommonFormat::pcmFormatFloat32 ? channelPointers_.data() : nullptr;
    }

private:
    AudioBufferList* originalList() { return reinterpret_cast<AudioBufferList*>(original_.get()); }

    AVAudioFormat format_;
    AVAudioFrameCount frameCapacity_;
    AVAudioFrameCount frameLength_ = 0;
    std::vector<float> samples_;
    std::vector<float*> channelPointers_;
    std::unique_ptr<std::byte[]> original_;
    std::unique_ptr<std::byte[]> mutable_;
};

} // namespace platform
