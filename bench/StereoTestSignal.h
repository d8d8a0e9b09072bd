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

    // Copies the next `frames` frames into the first two buffers of `list`, from the start again
    // when the rest is too short.
    platform::AUAudioUnitStatus pull(platform::AUAudioFrameCount frames, platform::AudioBufferList* list)
    {
        if (position + frames > left.size())
            position = 0;
        std::memcpy(list->mBuffers[0].mData, left.data() + position, frames * sizeof(float));
        std::memcpy(list->mBuffers[1].mData, right.data() + position, frames * sizeof(float));
        position += frames;
        return platform::noErr;
    }
};
