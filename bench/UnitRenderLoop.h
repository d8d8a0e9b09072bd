#pragma once
// The benchmarks' render loop through a whole audio unit: the unit's internal render block is
// called with `block`-frame stereo buffers, its input pulled from `source`, for as long as the
// benchmark runs. The unit must be allocated with a maximum of at least `block` frames.

#include "bench/StereoTestSignal.h"

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/foundation/DispatchQueue.h"

#include <benchmark/benchmark.h>

#include <vector>

inline void renderUnitBlocks(benchmark::State& state, platform::AUAudioUnit& unit, StereoTestSignal& source,
                             platform::AUAudioFrameCount block)
{
    using namespace platform;
    std::vector<float> outL(block), outR(block);
    auto pull = [&source](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                          AudioBufferList* list) { return source.pull(frames, list); };
    const auto pullBlock = AURenderPullInputBlock::borrow(pull);
    const auto render = unit.internalRenderBlock();
    MainQueue::drain();
    StereoAudioBufferList output;
    AudioTimeStamp stamp;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    for (auto _ : state) {
        setStereoBuffers(output, outL.data(), outR.data(), block);
        AudioUnitRenderActionFlags flags = 0;
        benchmark::DoNotOptimize(render(&flags, &stamp, block, 0, output.list(), nullptr, pullBlock));
        stamp.mSampleTime += block;
        benchmark::ClobberMemory();
    }
}
