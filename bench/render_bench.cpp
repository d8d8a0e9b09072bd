// Render speed of the signal path in one run, as multiples of real time: the whole audio unit
// (kernel, analyser and final limiter), the kernel through its adapter with and without the
// analyser, and the analyser alone. 512-frame stereo blocks at 48 kHz, every band companding.
// Each figure is the median of several repetitions of CPU time (the machine may be shared, and
// CPU time is the steadier measure); the summary at the end also gives the
// analyser's share of the unit's time, the process's peak resident memory and the heap the
// rendering unit holds.

#include "bench/StereoTestSignal.h"
#include "bench/UnitRenderLoop.h"
#include "src/audio/Analyzer.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/foundation/DispatchQueue.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr AUAudioFrameCount kBlock = 512;
constexpr double kRate = 48000.0;
constexpr int kRepetitions = 9;

// Every band companding with its own stereo mode, the crossover at its usual split points.
template <typename SetParameter>
void setCompandingParameters(SetParameter&& set, bool analyser)
{
    const float split[] = {0.2f, 0.35f, 0.55f, 0.8f};
    for (int i = 0; i < 4; ++i)
        set(kFrequency1 + std::uint64_t(i), split[i]);
    for (int b = 1; b <= kBandCount; ++b) {
        set(kCompander1Active + std::uint64_t(b - 1), 1.0f);
        set(bandParameterAddress(b, 1), 0.01f);
        set(bandParameterAddress(b, 2), 0.2f);
        set(bandParameterAddress(b, 3), 0.6f);
        set(bandParameterAddress(b, 4), 0.75f);
        set(bandParameterAddress(b, 5), 0.5f);
        set(bandParameterAddress(b, 6), 1.0f);
        set(bandParameterAddress(b, 7), float(b % 3 + 1));
    }
    set(kFreqsOffOn, analyser ? 1.0f : 0.0f);
}

void setRealtimeCounter(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// Heap memory in use now (small blocks and blocks of their own mapping), in KiB.
double heapInUseKiB()
{
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / 1024.0;
}

void BM_Unit(benchmark::State& state)
{
    // What the unit itself holds once it has rendered: the heap it has taken, without the
    // libraries the process maps (which depend on how the platform layers are linked, not on the
    // render).
    const double heapBefore = heapInUseKiB();
    Orv_Zelk_Pro_Extension_AudioUnit unit({fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 0, 0});
    unit.setMaximumFramesToRender(kBlock);
    unit.outputBusses()[0].setFormat(AVAudioFormat(kRate, 2));
    unit.allocateRenderResources();
    setCompandingParameters([&unit](std::uint64_t address, float value) { unit.setParameter(std::int32_t(address), value); },
                            true);
    unit.setParameter(kFinalLimiter, 1.0f);
    MainQueue::drain(); // the unit's log lines

    StereoTestSignal source(0.4f, 220.0f, 3000.0f, kRate);
    renderUnitBlocks(state, unit, source, kBlock);
    setRealtimeCounter(state);
    MainQueue::drain();
    state.counters["unit_kib"] = heapInUseKiB() - heapBefore;
}

void renderKernel(benchmark::State& state, bool analyser)
{
    auto adapter = std::make_unique<Orv_Zelk_Pro_ExtensionDSPKernelAdapter>();
    adapter->setMaximumFramesToRender(kBlock);
    adapter->allocateRenderResources();
    adapter->setSamplerate(float(kRate));
    setCompandingParameters([&adapter](std::uint64_t address, float value) {
        adapter->setParameterEx(std::int32_t(address), value);
    }, analyser);

    StereoTestSignal source(0.4f, 220.0f, 3000.0f, kRate);
    std::vector<float> outL(kBlock), outR(kBlock);
    auto pull = [&source](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                          AudioBufferList* list) { return source.pull(frames, list); };
    const auto pullBlock = AURenderPullInputBlock::borrow(pull);
    StereoAudioBufferList output;
    AudioTimeStamp stamp;
    for (auto _ : state) {
        setStereoBuffers(output, outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(adapter->render(nullptr, &stamp, kBlock, 0, output.list(), nullptr, pullBlock));
        stamp.mSampleTime += kBlock;
        benchmark::ClobberMemory();
    }
    setRealtimeCounter(state);
}

void BM_KernelWithAnalyser(benchmark::State& state) { renderKernel(state, true); }
void BM_KernelWithoutAnalyser(benchmark::State& state) { renderKernel(state, false); }

// The analyser as the kernel configures it (frame 4096, overlap 2, the lowest quarter of the bins
// analysed in full, reset as the kernel resets it), fed the same blocks where they lie,
// as the kernel feeds it its output buffers.
void BM_AnalyserAlone(benchmark::State& state)
{
    auto analyzer = std::make_unique<SPECTRO::Analyzer>(4096, 2, float(kRate));
    analyzer->setChromatic(false); // the kernel's reset leaves the tone spectrum off
    analyzer->setAnalysedBins(analyzer->getSize() / 4);
    analyzer->reset();
    StereoTestSignal source(0.4f, 220.0f, 3000.0f, kRate);
    for (auto _ : state) {
        const StereoTestSignal::Block block = source.next(kBlock);
        analyzer->process(block.left, block.right, int(kBlock));
        benchmark::ClobberMemory();
    }
    setRealtimeCounter(state);
}

// Keeps the median "x_realtime" of every benchmark, and the unit's median resident memory, for the
// summary.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;
    double unitKiB = -1.0;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            const auto counter = run.counters.find("x_realtime");
            if (counter != run.counters.end())
                medians[run.run_name.function_name] = counter->second.value;
            const auto resident = run.counters.find("unit_kib");
            if (resident != run.counters.end())
                unitKiB = resident->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_Unit)->MinTime(0.5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_KernelWithAnalyser)->MinTime(0.5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_KernelWithoutAnalyser)->MinTime(0.5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_AnalyserAlone)->MinTime(0.5)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // The benchmarks' repetitions take turns, so a change in the machine's load touches all of them
    // alike and their ratios (the analyser's share) stay steady. A flag given on the command line
    // comes later and wins.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedian of %d repetitions, 512-frame stereo blocks at 48 kHz, every band companding:\n",
                kRepetitions);
    const char* names[][2] = {{"BM_Unit", "unit (kernel + analyser + final limiter)"},
                              {"BM_KernelWithAnalyser", "kernel with the analyser"},
                              {"BM_KernelWithoutAnalyser", "kernel without the analyser"},
                              {"BM_AnalyserAlone", "analyser alone"}};
    for (const auto& name : names) {
        const auto found = reporter.medians.find(name[0]);
        if (found != reporter.medians.end())
            std::printf("  %-44s %9.1f x real time\n", name[1], found->second);
    }
    const auto unit = reporter.medians.find("BM_Unit");
    const auto analyser = reporter.medians.find("BM_AnalyserAlone");
    if (unit != reporter.medians.end() && analyser != reporter.medians.end() && analyser->second > 0.0)
        std::printf("  %-44s %9.1f %%\n", "analyser's share of the unit's time", 100.0 * unit->second / analyser->second);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  %-44s %9ld KiB\n", "peak resident memory of this run", usage.ru_maxrss);
    if (reporter.unitKiB >= 0.0)
        std::printf("  %-44s %9.0f KiB\n", "heap the rendering unit holds", reporter.unitKiB);
    return 0;
}
