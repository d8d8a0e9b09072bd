#include "src/kernel/ParameterAddresses.h"
#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

// A host may replace the MIDI output block while the unit renders: the new block travels to the
// render thread, which hands it to the kernel before its next cycle, and the parameters the host
// sets meanwhile reach the kernel too — without a data race (this suite also runs under
// ThreadSanitizer).
TEST(AudioUnitConcurrency, HostChangesWhileRendering)
{
    auto unit = orv::test::makeAllocatedUnit();
    const auto block = unit->internalRenderBlock();
    const auto input = orv::test::StereoSignal::sine(512, 0.5, 440.0);
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};

    std::thread renderer([&] {
        std::vector<float> left(512), right(512);
        orv::test::PullFromSource feed(input);
        const auto pull = feed.block();
        AudioTimeStamp stamp;
        while (!stop.load()) {
            StereoAudioBufferList out;
            setStereoBuffers(out, left.data(), right.data(), 512);
            AudioUnitRenderActionFlags flags = 0;
            EXPECT_EQ(block(&flags, &stamp, 512, 0, out.list(), nullptr, pull), 0);
            stamp.mSampleTime += 512;
            cycles.fetch_add(1);
        }
    });

    int sent = 0;
    for (int i = 0; i < 40; ++i) {
        unit->setMIDIOutputEventBlock(AUMIDIOutputEventBlock(
            [&sent](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) -> OSStatus {
                ++sent;
                return 0;
            }));
        unit->setParameter(kCompander3Gain, 0.3f + 0.01f * float(i % 10));
        const int seen = cycles.load();
        while (cycles.load() < seen + 2) // let the render thread take it over
            std::this_thread::yield();
    }
    stop = true;
    renderer.join();
    unit->deallocateRenderResources();
    orv::test::drainMainQueue();
    EXPECT_FLOAT_EQ(unit->getParameter(kCompander3Gain), 0.39f);
    EXPECT_EQ(sent, 0) << "MIDI through is off: nothing is sent";
}
