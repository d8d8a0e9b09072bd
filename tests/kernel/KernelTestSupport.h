#pragma once
// A small fake host for the kernel tests: stereo buffers, buffer lists, render events and a kernel
// render through the event loop.

#include "platform/audiounit/AUBlocks.h"
#include "platform/audiounit/AURenderEvent.h"
#include "platform/audiounit/AudioBufferList.h"
#include "src/kernel/Orv_Zelk_Pro_Extension_DSPKernel.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "tests/support/StereoSignal.h"
#include "tests/support/test_support.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace kernel_test {

// The shared stereo signal, made by default as two channels of seeded noise plus a low and a high
// tone, peak below 1.
struct Stereo : orv::test::StereoSignal {
    Stereo() = default;
    Stereo(orv::test::StereoSignal signal) : StereoSignal(std::move(signal)) {}
    explicit Stereo(std::size_t frames, std::uint32_t seed = 1) : StereoSignal(noiseAndTones(frames, seed)) {}
    // Both channels at `value`.
    static Stereo filled(std::size_t frames, float value) { return StereoSignal::filled(frames, value); }
};

inline platform::AURenderEvent parameterEvent(std::int64_t time, std::uint64_t address, float value,
                                              platform::AURenderEventType type = platform::AURenderEventType::Parameter)
{
    platform::AURenderEvent event;
    event.parameter = {};
    event.parameter.eventSampleTime = time;
    event.parameter.eventType = type;
    event.parameter.parameterAddress = address;
    event.parameter.value = value;
    return event;
}

inline platform::AURenderEvent midiEvent(std::int64_t time, std::uint8_t status, std::uint8_t d1 = 60, std::uint8_t d2 = 100)
{
    platform::AURenderEvent event;
    event.MIDI = {};
    event.MIDI.eventSampleTime = time;
    event.MIDI.eventType = platform::AURenderEventType::MIDI;
    event.MIDI.length = 3;
    event.MIDI.data[0] = status;
    event.MIDI.data[1] = d1;
    event.MIDI.data[2] = d2;
    return event;
}

// Links the events in vector order and returns the head (null when empty).
inline const platform::AURenderEvent* link(std::vector<platform::AURenderEvent>& events)
{
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
        events[i].head.next = &events[i + 1];
    if (!events.empty())
        events.back().head.next = nullptr;
    return events.empty() ? nullptr : &events.front();
}

// A kernel as the adapter leaves it after construction (standard format, reset), built quietly.
inline std::unique_ptr<Orv_Zelk_Pro_Extension_DSPKernel> makeKernel()
{
    orv::test::PrintCapture quiet;
    auto kernel = std::make_unique<Orv_Zelk_Pro_Extension_DSPKernel>();
    kernel->init(2, 48000.0);
    return kernel;
}

inline Orv_Zelk_Pro_Extension_DSPKernel& kernelOf(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter)
{
    return adapter.kernel();
}

inline std::unique_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> makeAdapter()
{
    orv::test::PrintCapture quiet;
    return std::make_unique<Orv_Zelk_Pro_ExtensionDSPKernelAdapter>();
}

// Renders `in` into `out` (which may be the same) through the kernel's event loop, from sample
// time `start`.
inline void renderKernel(Orv_Zelk_Pro_Extension_DSPKernel& kernel, Stereo& in, Stereo& out,
                         const platform::AURenderEvent* events = nullptr, double start = 0)
{
    auto inList = in.list();
    auto outList = out.list();
    kernel.setBuffers(inList.list(), outList.list(), 0);
    platform::AudioTimeStamp timestamp;
    timestamp.mSampleTime = start;
    kernel.processWithEvents(&timestamp, static_cast<std::uint32_t>(in.frames()), events, {});
}

// The parameter values a unit starts from: crossover 0.2/0.35/0.55/0.8, all bands active and
// companding (ratio 0.75, threshold 0.6, gain 0.5, mix 1, mode 1), spectrum on.
inline void setWorkingParameters(Orv_Zelk_Pro_Extension_DSPKernel& kernel)
{
    orv::test::PrintCapture quiet;
    const float split[] = {0.2f, 0.35f, 0.55f, 0.8f};
    for (int i = 0; i < 4; ++i)
        kernel.setParameter(kFrequency1 + i, split[i]);
    for (int b = 1; b <= kBandCount; ++b) {
        kernel.setParameter(kCompander1Active + (b - 1), 1.0f);
        kernel.setParameter(bandParameterAddress(b, 1), 0.01f);
        kernel.setParameter(bandParameterAddress(b, 2), 0.2f);
        kernel.setParameter(bandParameterAddress(b, 3), 0.6f);
        kernel.setParameter(bandParameterAddress(b, 4), 0.75f);
        kernel.setParameter(bandParameterAddress(b, 5), 0.5f);
        kernel.setParameter(bandParameterAddress(b, 6), 1.0f);
        kernel.setParameter(bandParameterAddress(b, 7), 1.0f);
    }
    kernel.setParameter(kFreqsOffOn, 1.0f);
}

} // namespace kernel_test
