// Render speed of the kernel through its adapter: 512-frame stereo blocks at 48 kHz, every band
// companding, the analyser fed. The "x_realtime" counter is seconds of audio rendered per second
// of wall time, the multiple of real time.

#include "bench/StereoTestSignal.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace platform;

namespace {

// The render call below always asks for this many frames, so it is also the adapter's maximum.
constexpr AUAudioFrameCount kBlock = 512;
constexpr double kRate = 48000.0;

// One configured adapter per benchmark run: its maximum is set before allocateRenderResources,
// then the rate and parameters, all before the first render.
struct Fixture {
    Orv_Zelk_Pro_ExtensionDSPKernelAdapter adapter;
    StereoTestSignal source{0.4f, 220.0f, 3000.0f, kRate};
    std::vector<float> outL, outR;

    Fixture() : outL(kBlock), outR(kBlock)
    {
        adapter.setMaximumFramesToRender(kBlock);
        adapter.allocateRenderResources();
        adapter.setSamplerate(float(kRate));
        // The four crossover split points go to kFrequency1 and the three addresses after it.
        const float split[] = {0.2f, 0.35f, 0.55f, 0.8f};
        for (int i = 0; i < 4; ++i)
            adapter.setParameterEx(kFrequency1 + i, split[i]);
        // Each band is switched on and given the same seven settings, except the seventh, which
        // cycles 2, 3, 1 over the bands (b = 1 → 2, b = 2 → 3, b = 3 → 1, b = 4 → 2).
        for (int b = 1; b <= kBandCount; ++b) {
            adapter.setParameterEx(kCompander1Active + b - 1, 1.0f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 1)), 0.01f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 2)), 0.2f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 3)), 0.6f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 4)), 0.75f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 5)), 0.5f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 6)), 1.0f);
            adapter.setParameterEx(std::int32_t(bandParameterAddress(b, 7)), float(b % 3 + 1));
        }
        // Turns the analyser on, so its cost is part of every render.
        adapter.setParameterEx(kFreqsOffOn, 1.0f);
    }
};

void renderBlocks(benchmark::State& state, bool withEvents)
{
    Fixture fixture;
    // The pull block borrows this lambda, which captures the fixture by reference; both stay alive
    // for the whole loop.
    auto pull = [&fixture](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                           AudioBufferList* list) { return fixture.source.pull(frames, list); };
    const auto pullBlock = AURenderPullInputBlock::borrow(pull);
    StereoAudioBufferList output;
    double sampleTime = 0;
    for (auto _ : state) {
        setStereoBuffers(output, fixture.outL.data(), fixture.outR.data(), kBlock);
        // Two parameter changes land 128 and 384 frames into each block (at sample time 1024: 1152
        // and 1408), so the kernel splits the block at them; the value-initialised array leaves
        // the second event's next null, ending the list.
        std::array<AURenderEvent, 2> events{};
        const AURenderEvent* head = nullptr;
        if (withEvents) {
            for (int i = 0; i < 2; ++i) {
                events[i].parameter.eventSampleTime = std::int64_t(sampleTime) + 128 + 256 * i;
                events[i].parameter.eventType = AURenderEventType::Parameter;
                events[i].parameter.parameterAddress = i == 0 ? kCompander3Threshold : kFrequency2;
                events[i].parameter.value = i == 0 ? 0.6f : 0.35f;
            }
            events[0].head.next = &events[1];
            head = &events[0];
        }
        AudioTimeStamp timestamp;
        timestamp.mSampleTime = sampleTime;
        const AUAudioUnitStatus status =
            fixture.adapter.render(nullptr, &timestamp, kBlock, 0, output.list(), head, pullBlock);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(fixture.outL.data());
        sampleTime += kBlock;
    }
    // The audio rendered, divided by the measured time through kIsRate, gives the multiple of real
    // time: 1000 iterations are 1000 × 512 / 48000 ≈ 10.67 s of audio, so 0.1 s of measured time
    // reads as about 107.
    const double audioSeconds = double(state.iterations()) * kBlock / kRate;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    // Items are frames, so the items rate is frames rendered per second.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBlock);
}

void BM_AdapterRender512(benchmark::State& state) { renderBlocks(state, false); }
void BM_AdapterRender512WithEvents(benchmark::State& state) { renderBlocks(state, true); }

} // namespace

// Each runs for at least one second, enough blocks to loop the test signal several times.
BENCHMARK(BM_AdapterRender512)->MinTime(1.0);
BENCHMARK(BM_AdapterRender512WithEvents)->MinTime(1.0);

BENCHMARK_MAIN();
