// Render speed of the whole audio unit as a host drives it: the kernel and the final peak limiter,
// 512-frame stereo blocks at 48 kHz, every band companding, the analyser fed. The "x_realtime"
// counter is seconds of audio rendered per second of wall time, the multiple of real time.

#include "bench/StereoTestSignal.h"
#include "bench/UnitRenderLoop.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"
#include "src/kernel/ParameterAddresses.h"

#include "platform/foundation/DispatchQueue.h"

#include <benchmark/benchmark.h>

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

    StereoTestSignal source(0.8f, 110.0f, 2500.0f, kRate);
    renderUnitBlocks(state, unit, source, kBlock);
    state.counters["x_realtime"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE(renderUnit, kernel_and_limiter, true);
BENCHMARK_CAPTURE(renderUnit, kernel_only, false);

BENCHMARK_MAIN();
