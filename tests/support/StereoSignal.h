#pragma once
// The stereo test signal every suite renders with, and the pull-input callable that feeds one to a
// render block.

#include "platform/audiounit/AUBlocks.h"
#include "platform/audiounit/AudioBufferList.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace orv::test {

// Two deinterleaved channels of equal length.
struct StereoSignal {
    std::vector<float> left, right;

    StereoSignal() = default;
    StereoSignal(std::vector<float> l, std::vector<float> r) : left(std::move(l)), right(std::move(r)) {}

    // Both channels `frames` long, silent.
    static StereoSignal silence(std::size_t frames) { return filled(frames, 0.0f); }
    // Both channels at `value`.
    static StereoSignal filled(std::size_t frames, float value)
    {
        return {std::vector<float>(frames, value), std::vector<float>(frames, value)};
    }
    // A sine of `amplitude` at `hz`; the right channel leads by half a radian.
    static StereoSignal sine(std::size_t frames, double amplitude, double hz, double rate = 48000.0)
    {
        StereoSignal s;
        for (std::size_t i = 0; i < frames; ++i) {
            const double phase = 2.0 * M_PI * hz * double(i) / rate;
            s.left.push_back(float(amplitude * std::sin(phase)));
            s.right.push_back(float(amplitude * std::sin(phase + 0.5)));
        }
        return s;
    }
    // Seeded noise plus a low tone on the left and a high one on the right, peak below 1.
    static StereoSignal noiseAndTones(std::size_t frames, std::uint32_t seed = 1)
    {
        StereoSignal s = silence(frames);
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
        for (std::size_t i = 0; i < frames; ++i) {
            const float t = static_cast<float>(i) / 48000.0f;
            s.left[i] = noise(generator) + 0.4f * std::sin(6.2831853f * 110.0f * t);
            s.right[i] = noise(generator) + 0.3f * std::sin(6.2831853f * 5000.0f * t);
        }
        return s;
    }

    std::size_t frames() const { return left.size(); }
    // Channel 0 is the left one, 1 the right one.
    std::vector<float>& channel(int c) { return c == 0 ? left : right; }
    const std::vector<float>& channel(int c) const { return c == 0 ? left : right; }
    // A buffer list over both channels, for a renderer to write into.
    platform::StereoAudioBufferList list()
    {
        platform::StereoAudioBufferList list;
        platform::setStereoBuffers(list, left.data(), right.data(), static_cast<std::uint32_t>(frames()));
        return list;
    }
};

// The ways a host hands a stereo list with buffers that bring no memory, for tests that render
// into such lists.
struct BuffersWithoutMemory {
    const char* what;
    bool leftGiven;
    bool rightGiven;
};
inline constexpr BuffersWithoutMemory kBuffersWithoutMemory[] = {
    {"left without memory", false, true},
    {"right without memory", true, false},
    {"neither with memory", false, false},
};

// What a host's pull-input block does: hands the renderer the next frames of two source channels,
// copied into the buffers it offers, or (for a buffer without storage) pointed at the source.
// Point it at the frames the next pull should read with setSource(); it must outlive block().
class PullFromSource {
public:
    PullFromSource() = default;
    PullFromSource(const float* left, const float* right) { setSource(left, right); }
    explicit PullFromSource(const StereoSignal& signal) { setSource(signal.left.data(), signal.right.data()); }

    void setSource(const float* left, const float* right)
    {
        source_[0] = left;
        source_[1] = right;
    }

    platform::AUAudioUnitStatus operator()(platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*,
                                           platform::AUAudioFrameCount frames, platform::NSInteger,
                                           platform::AudioBufferList* input) const
    {
        for (std::uint32_t c = 0; c < input->mNumberBuffers && c < 2; ++c) {
            if (input->mBuffers[c].mData == nullptr)
                input->mBuffers[c].mData = const_cast<float*>(source_[c]);
            else
                std::memcpy(input->mBuffers[c].mData, source_[c], frames * sizeof(float));
        }
        return 0;
    }

    // A block over this object; allocation-free, so it may be made on the render thread.
    platform::AURenderPullInputBlock block() { return platform::AURenderPullInputBlock::borrow(*this); }

private:
    const float* source_[2] = {nullptr, nullptr};
};

// An upstream that hands back buffers of its own, as a pull block may: each call's are fresh heap
// blocks of exactly the frames that call asks for, holding the next frames of `source`. Every
// block lives until the object does, so a write past one is a heap-buffer-overflow under
// AddressSanitizer, never a use after free. Call prepare() before each render call (it
// allocates, the pull itself does not); the object must outlive block().
class SwappingUpstream {
public:
    explicit SwappingUpstream(const StereoSignal& source) : source_(source) {}

    // The next call's blocks: one allocation of exactly `frames` floats per channel.
    void prepare(platform::AUAudioFrameCount frames)
    {
        for (int c = 0; c < 2; ++c) {
            auto block = std::make_unique<float[]>(frames);
            std::memcpy(block.get(), source_.channel(c).data() + position_, frames * sizeof(float));
            current_[c] = block.get();
            blocks_.push_back({std::move(block), frames, source_.channel(c).data() + position_});
        }
        position_ += frames;
        frames_ = frames;
    }

    platform::AUAudioUnitStatus operator()(platform::AudioUnitRenderActionFlags*, const platform::AudioTimeStamp*,
                                           platform::AUAudioFrameCount frames, platform::NSInteger,
                                           platform::AudioBufferList* input)
    {
        ++pulls;
        if (frames != frames_)
            return -50; // the test's call plan and the render call disagree
        for (std::uint32_t c = 0; c < input->mNumberBuffers && c < 2; ++c) {
            input->mBuffers[c].mData = current_[c];
            input->mBuffers[c].mDataByteSize = frames * std::uint32_t(sizeof(float));
        }
        return 0;
    }

    // Whether `p` points into any block handed out so far.
    bool handedOut(const void* p) const
    {
        const auto* sample = static_cast<const float*>(p);
        for (const Block& block : blocks_)
            if (sample >= block.samples.get() && sample < block.samples.get() + block.frames)
                return true;
        return false;
    }
    // Whether every block still holds the samples it was handed out with.
    bool blocksUnchanged() const
    {
        for (const Block& block : blocks_)
            if (std::memcmp(block.samples.get(), block.original, block.frames * sizeof(float)) != 0)
                return false;
        return true;
    }

    platform::AURenderPullInputBlock block() { return platform::AURenderPullInputBlock::borrow(*this); }

    int pulls = 0;

private:
    struct Block {
        std::unique_ptr<float[]> samples;
        platform::AUAudioFrameCount frames;
        const float* original;
    };
    const StereoSignal& source_;
    std::size_t position_ = 0;
    platform::AUAudioFrameCount frames_ = 0;
    float* current_[2] = {nullptr, nullptr};
    std::vector<Block> blocks_;
};

} // namespace orv::test
