/*
 * Gives a bus a PCM buffer of its own and pulls host input into it. init builds the bus object and
 * drops any old buffer, allocateRenderResources creates the buffer and caches both of its list
 * pointers, and pullInput resets the mutable list onto that buffer before each pull.
 */
#include "src/kernel/BufferedAudioBus.h"

using namespace platform;

void BufferedAudioBus::init(const AVAudioFormat& format, std::uint32_t maxChannels)
{
    // Cleared first, so no buffer from an earlier format stays paired with the new bus.
    maxFrames = 0;
    pcmBuffer.reset();
    originalAudioBufferList = nullptr;
    mutableAudioBufferList = nullptr;
    bus = std::make_shared<AUAudioUnitBus>(format);
    bus->setMaximumChannelCount(maxChannels);
}

void BufferedAudioBus::allocateRenderResources(std::uint32_t frames)
{
    maxFrames = frames;
    pcmBuffer = std::make_unique<AVAudioPCMBuffer>(bus->format(), frames);
    // The original list keeps the buffer's own data pointers; prepareInputBufferList copies from
    // it because the mutable list may have been redirected.
    originalAudioBufferList = pcmBuffer->audioBufferList();
    mutableAudioBufferList = pcmBuffer->mutableAudioBufferList();
}

void BufferedAudioBus::deallocateRenderResources()
{
    pcmBuffer.reset();
    originalAudioBufferList = nullptr;
    mutableAudioBufferList = nullptr;
}

AUAudioUnitStatus BufferedInputBus::pullInput(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                              AUAudioFrameCount frameCount, NSInteger inputBusNumber,
                                              const AURenderPullInputBlock& pullInputBlock)
{
    if (!pullInputBlock)
        return kAudioUnitErr_NoConnection;
    prepareInputBufferList();
    return pullInputBlock(actionFlags, timestamp, frameCount, inputBusNumber, mutableAudioBufferList);
}

void BufferedInputBus::prepareInputBufferList()
{
    // Before allocation, or after deallocation, both pointers are null and nothing is done.
    if (originalAudioBufferList == nullptr || mutableAudioBufferList == nullptr)
        return;
    // Full capacity in float samples, not frameCount: 512 maxFrames give 2048 bytes per buffer.
    const std::uint32_t byteSize = maxFrames * std::uint32_t(sizeof(float));
    mutableAudioBufferList->mNumberBuffers = originalAudioBufferList->mNumberBuffers;
    for (std::uint32_t i = 0; i < originalAudioBufferList->mNumberBuffers; ++i) {
        mutableAudioBufferList->mBuffers[i].mNumberChannels = originalAudioBufferList->mBuffers[i].mNumberChannels;
        mutableAudioBufferList->mBuffers[i].mData = originalAudioBufferList->mBuffers[i].mData;
        mutableAudioBufferList->mBuffers[i].mDataByteSize = byteSize;
    }
}
