#pragma once
// The benchmarks' input: a looping stereo signal of noise (±0.3, the same seed every run) with a
// sine on each channel, handed out block by block as a pull block hands out its input.

#include "platform/audiounit/AudioBufferList.h"
#include "platform/audiounit/AudioUnitTypes.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

struct StereoTestSignal {
    std::vector<float> left, right;
    std::size_t position = 0;

    StereoTestSignal(float sineAmplitude, float leftHz, float rightHz, double rate)
        : left(1 << 16), right(1 << 16)
    {
        std::mt19937 generator(3);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float t = float(i) / float(rate);
            left[i] = noise(generator) + sineAmplitude * std::sin(6.2831853f * leftHz * t);
            right[i] = noise(generator) + sineAmplitude * std::sin(6.2831853f * rightHz * t);
        }
    }

    // The next `frames` frames where they lie, from the start again when the rest is too short.
    struct Block {
        float* left;
        float* right;
    };
    Block next(platform::AUAudioFrameCount frames)
    {
        if (position + frames > left.size())
            position = 0;
        const Block block{left.data() + position, right.data() + position};
        position += frames;
        return block;
    }

    // Copies the next `frames` frames into the first two buffers of `list`.
    platform::AUAudioUnitStatus pull(platform::AUAudioFrameCount frames, platform::AudioBufferList* list)
    {
        const Block block = next(frames);
        std::memcpy(list->mBuffers[0].mData, block.left, frames * sizeof(float));
        std::memcpy(list->mBuffers[1].mData, block.right, frames * sizeof(float));
        return platform::noErr;
    }
};
