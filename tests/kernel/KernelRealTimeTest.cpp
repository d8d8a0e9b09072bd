// A render with parameter, ramp and MIDI events allocates nothing and takes no lock.

#include "tests/kernel/KernelTestSupport.h"

#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace kernel_test;
using namespace platform;

TEST(KernelRealTime, RenderWithEventsNeitherAllocatesNorLocks)
{
    ORV_REQUIRE_RT_PROBES();
    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(512);
    adapter->allocateRenderResources();
    setWorkingParameters(kernelOf(*adapter));

    Stereo source(512, 4);
    orv::test::PullFromSource pull(source);
    const auto pullBlock = pull.block();
    auto midiSink = [](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) { return OSStatus(0); };
    // Made off the render thread; the host sets them in turn while it renders.
    const std::array<AUMIDIOutputEventBlock, 2> owningMidiOut{AUMIDIOutputEventBlock(midiSink),
                                                              AUMIDIOutputEventBlock(midiSink)};
    adapter->setAUMIDIOutputEventBlock(owningMidiOut[0]);

    Stereo out = Stereo::filled(512, 0.0f);
    auto outList = out.list();
    // One call's events, on the stack: splits at 64, 200, 300 and 400.
    auto renderAt = [&](int call) {
        const std::int64_t t = std::int64_t(call) * 512;
        std::array<AURenderEvent, 5> events{
            parameterEvent(t + 64, kFrequency2, 0.4f + 0.001f * float(call)),
            parameterEvent(t + 64, kCompander3Ratio, 0.9f),
            parameterEvent(t + 200, kCompander1Attack, 0.02f, AURenderEventType::ParameterRamp),
            midiEvent(t + 300, 0x90),
            parameterEvent(t + 400, kFreqsOffOn, 1.0f),
        };
        for (std::size_t i = 0; i + 1 < events.size(); ++i)
            events[i].head.next = &events[i + 1];
        AudioTimeStamp timestamp;
        timestamp.mSampleTime = double(t);
        // Set by the host meanwhile: the render call stores it and keeps the one it replaces.
        adapter->publishMIDIOutputEventBlock(owningMidiOut[std::size_t(call) % 2]);
        return adapter->render(nullptr, &timestamp, 512, 0, outList.list(), &events[0], pullBlock);
    };
    ASSERT_EQ(renderAt(0), noErr); // first touches of everything

    // Settings from another thread wait for the render thread, which applies them in the render.
    {
        orv::test::PrintCapture quiet;
        adapter->setParameterEx(kFrequency4, 0.85f);
        adapter->setParameterEx(kCompander5Release, 0.4f);
        adapter->setSoloMode(2, true);
    }
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    AUAudioUnitStatus status = noErr;
    for (int call = 1; call <= 20; ++call)
        status |= renderAt(call);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(locks.count(), 0u);
    EXPECT_EQ(kernelOf(*adapter).multiband().bands.fCutoff4, 0.85f);
    EXPECT_EQ(kernelOf(*adapter).multiband().fSoloMode, 2.0f);
    kernelOf(*adapter).flushParameterLog();
}
