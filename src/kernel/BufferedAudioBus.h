#pragma once
// A bus with a buffer of its own. The input side pulls the host's input into that buffer, through
// a buffer list whose data pointers are set back to the buffer's own memory before every pull (a
// host's pull block may redirect them to memory of its own).
//
// Threads: init, allocateRenderResources and deallocateRenderResources on the host's configuration
// thread while no render call runs; pullInput and prepareInputBufferList on the render thread.

#include "platform/audiounit/AUAudioUnitBus.h"
#include "platform/audiounit/AUBlocks.h"
#include "platform/avfaudio/AVAudioFormat.h"
#include "platform/avfaudio/AVAudioPCMBuffer.h"

#include <cstdint>
#include <memory>

class BufferedAudioBus {
public:
    BufferedAudioBus() = default;
    BufferedAudioBus(const BufferedAudioBus&) = delete;
    BufferedAudioBus& operator=(const BufferedAudioBus&) = delete;

    // A bus object for `format` with at most maxChannels channels; no buffer yet.
    // [while not rendering]
    void init(const platform::AVAudioFormat& format, std::uint32_t maxChannels);
    // A buffer of maxFrames frames in the bus's current format. [while not rendering]
    void allocateRenderResources(std::uint32_t maxFrames);
    // Releases the buffer; both list pointers become null. [while not rendering]
    void deallocateRenderResources();

    std::shared_ptr<platform::AUAudioUnitBus> bus;
    std::uint32_t maxFrames = 0;
    std::unique_ptr<platform::AVAudioPCMBuffer> pcmBuffer;
    const platform::AudioBufferList* originalAudioBufferList = nullptr;
    platform::AudioBufferList* mutableAudioBufferList = nullptr;
};

class BufferedInputBus : public BufferedAudioBus {
public:
    // Pulls frameCount frames of input bus `inputBusNumber` into the buffer: the pull block's
    // status, or kAudioUnitErr_NoConnection without a pull block. [render thread]
    platform::AUAudioUnitStatus pullInput(platform::AudioUnitRenderActionFlags* actionFlags,
                                          const platform::AudioTimeStamp* timestamp,
                                          platform::AUAudioFrameCount frameCount, platform::NSInteger inputBusNumber,
                                          const platform::AURenderPullInputBlock& pullInputBlock);
    // Points the mutable list back at the buffer's own memory, each buffer at full capacity.
    // [render thread]
    void prepareInputBufferList();
};
