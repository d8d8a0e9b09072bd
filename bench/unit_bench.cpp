// Render speed of the whole audio unit as a host drives it: the kernel and the final peak limiter,
// 512-frame stereo blocks at 48 kHz, every band companding, the analyser fed. The "x_realtime"
// counter is seconds of audio rendered per second of wall time, the multiple of real time.

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"
#include "src/kernel/ParameterAddresses.h"

#include "platform/foundation/DispatchQueue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr AUAudioFrameCount kBlock = 512;
constexpr double kRate = 48000.0;

void renderUnit(benchmark::State& state, bool finalLimiter)
{
    Orv_Zelk_Pro_Extension_AudioUnit unit({fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 0, 0});
    unit.setMaximumFramesToRender(kBlock);
    unit.outputBusses()[0].setFormat(AVAudioFormat(kRate, 2));
    unit.allocateRenderResources();
    for (int b = 1; b <= kBandCount; ++b) {
        unit.setParameter(std::int32_t(bandParameterAddress(b, 3)), 0.4f); // thresholds low enough to work
        unit.setParameter(std::int32_t(bandParameterAddress(b, 7)), float(b % 3 + 1));
    }
    unit.setParameter(kFreqsOffOn, 1.0f);
    unit.setParameter(kFinalLimiter, finalLimiter ? 1.0f : 0.0f);
    MainQueue::drain(); // the unit's log lines

    std::vector<float> sourceL(1 << 16), sourceR(1 << 16), outL(kBlock), outR(kBlock);
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (std::size_t i = 0; i < sourceL.size(); ++i) {
        const float t = float(i) / float(kRate);
        sourceL[i] = noise(generator) + 0.8f * std::sin(6.2831853f * 110.0f * t);
        sourceR[i] = noise(generator) + 0.8f * std::sin(6.2831853f * 2500.0f * t);
    }
    std::size_t position = 0;
    auto pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                    AudioBufferList* list) -> AUAudioUnitStatus {
        if (position + frames > sourceL.size())
            position = 0;
        std::memcpy(list->mBuffers[0].mData, sourceL.data() + position, frames * sizeof(float));
        std::memcpy(list->mBuffers[1].mData, sourceR.data() + position, frames * sizeof(float));
        position += frames;
        return noErr;
    };
    const auto pullBlock = AURenderPullInputBlock::borrow(pull);
    const auto render = unit.internalRenderBlock();
    MainQueue::drain();
    StereoAudioBufferList output;
    AudioTimeStamp stamp;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    for (auto _ : state) {
        setStereoBuffers(output, outL.data(), outR.data(), kBlock);
        AudioUnitRenderActionFlags flags = 0;
        benchmark::DoNotOptimize(render(&flags, &stamp, kBlock, 0, output.list(), nullptr, pullBlock));
        stamp.mSampleTime += kBlock;
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE(renderUnit, kernel_and_limiter, true);
BENCHMARK_CAPTURE(renderUnit, kernel_only, false);

BENCHMARK_MAIN();
