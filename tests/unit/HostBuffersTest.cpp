// Output lists as hosts hand them to the render block: lists that do not match the stereo
// deinterleaved output bus are refused with an error and nothing written, and buffers without
// memory are rendered in the unit's own memory, the final limiter's stage included.

#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/kernel/ParameterAddresses.h"

#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace platform;
using orv::test::PrintCapture;
using orv::test::StereoSignal;

namespace {

constexpr AUAudioFrameCount kFrames = 256;
constexpr float kUntouched = 7.0f;

// A unit whose render block is ready, with the final limiter `on` or off. The bands are dry, so a
// loud input reaches the limiter as it came in.
struct RenderingUnit {
    explicit RenderingUnit(bool limiterOn)
    {
        unit->setParameter(kFinalLimiter, limiterOn ? 1.0f : 0.0f);
        for (int b = 1; b <= 5; ++b)
            unit->setParameter(std::int32_t(bandParameterAddress(b, 6)), 0.0f);
        block = unit->internalRenderBlock();
        flush();
    }
    AUAudioUnitStatus render(AudioBufferList* output, const StereoSignal& input)
    {
        orv::test::PullFromSource feed(input);
        const AURenderPullInputBlock pull = feed.block();
        AudioTimeStamp stamp;
        AudioUnitRenderActionFlags flags = 0;
        return block(&flags, &stamp, kFrames, 0, output, nullptr, pull);
    }
    void flush()
    {
        unit->kernelAdapter()->kernel().flushParameterLog();
        orv::test::drainMainQueue();
    }

    std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit = orv::test::makeAllocatedUnit(48000.0, 512);
    AUInternalRenderBlock block;
};

// Room for four buffers of twice the frame count each, so that a write past a buffer's stated end
// lands in memory the test watches.
struct WatchedMemory {
    static constexpr std::size_t kPerBuffer = 2 * kFrames * 2;
    std::vector<float> samples = std::vector<float>(4 * kPerBuffer, kUntouched);
    float* buffer(std::size_t i) { return samples.data() + i * kPerBuffer; }
    bool untouched() const
    {
        return std::all_of(samples.begin(), samples.end(), [](float v) { return v == kUntouched; });
    }
};

} // namespace

// Each of these lists was rendered into (status 0), or written past its end; none fits the bus.
TEST(UnitHostBuffers, ListsThatDoNotMatchTheOutputBusAreRefusedAndNothingIsWritten)
{
    const std::uint32_t full = kFrames * sizeof(float);
    struct Buffer {
        std::uint32_t channels;
        std::uint32_t bytes;
    };
    struct Case {
        const char* what;
        std::vector<Buffer> buffers; // none: no list at all
    };
    const Case cases[] = {
        {"no output list", {}},
        {"byte sizes of 4 frames for a call of 256", {{1, 16}, {1, 16}}},
        {"the right buffer one frame short", {{1, full}, {1, full - 4}}},
        {"one buffer", {{1, full}}},
        {"three buffers", {{1, full}, {1, full}, {1, full}}},
        {"one interleaved buffer of two channels", {{2, 2 * full}}},
        {"two buffers, the first claiming two channels", {{2, 2 * full}, {1, full}}},
        {"a buffer claiming no channel", {{1, full}, {0, full}}},
    };
    const StereoSignal loud = StereoSignal::sine(kFrames, 1.8, 220.0);
    for (const bool limiterOn : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (limiterOn ? ", limiter on" : ", limiter off"));
            RenderingUnit rendering(limiterOn);
            WatchedMemory memory;
            AudioBufferListWithCapacity<4> list;
            list.mNumberBuffers = std::uint32_t(c.buffers.size());
            for (std::size_t i = 0; i < c.buffers.size(); ++i)
                list.mBuffers[i] = {c.buffers[i].channels, c.buffers[i].bytes, memory.buffer(i)};
            PrintCapture capture;
            AUAudioUnitStatus status = 0;
            {
                orv::test::AllocationCounter allocations;
                status = rendering.render(c.buffers.empty() ? nullptr : list.list(), loud);
                if (orv::test::AllocationCounter::supported()) {
                    EXPECT_EQ(allocations.count(), 0u);
                }
            }
            rendering.flush();
            EXPECT_EQ(status, kAudio_ParamError);
            EXPECT_TRUE(memory.untouched());
            EXPECT_EQ(capture.lines(), std::vector<std::string>{"AUExtension::ERROR: We have a problem with the kernel! -50"});
        }
    }

    // The same memory as a list that fits: rendered.
    RenderingUnit rendering(true);
    WatchedMemory memory;
    StereoAudioBufferList list;
    setStereoBuffers(list, memory.buffer(0), memory.buffer(1), kFrames);
    EXPECT_EQ(rendering.render(list.list(), loud), noErr);
    EXPECT_NE(memory.buffer(0)[kFrames - 1], kUntouched);
    EXPECT_EQ(memory.buffer(0)[kFrames], kUntouched);
}

// A buffer without memory is rendered in the unit's own: with one such buffer beside one of the
// host's, the final limiter's stage used to copy from a null pointer.
TEST(UnitHostBuffers, BuffersWithoutMemoryAreServedFromTheUnitsOwnOnEveryPath)
{
    const StereoSignal loud = StereoSignal::sine(4 * kFrames, 1.8, 220.0);
    for (const bool limiterOn : {true, false}) {
        for (const auto& c : orv::test::kBuffersWithoutMemory) {
            SCOPED_TRACE(std::string(c.what) + (limiterOn ? ", limiter on" : ", limiter off"));
            // The same calls into buffers of the test's own give the expected samples.
            RenderingUnit reference(limiterOn);
            RenderingUnit rendering(limiterOn);
            for (std::size_t call = 0; call < 4; ++call) {
                const StereoSignal input({loud.left.begin() + call * kFrames, loud.left.begin() + (call + 1) * kFrames},
                                         {loud.right.begin() + call * kFrames, loud.right.begin() + (call + 1) * kFrames});
                StereoSignal expected = StereoSignal::silence(kFrames);
                auto expectedList = expected.list();
                ASSERT_EQ(reference.render(expectedList.list(), input), noErr);

                StereoSignal hostMemory = StereoSignal::filled(kFrames, kUntouched);
                StereoAudioBufferList list;
                setStereoBuffers(list, c.leftGiven ? hostMemory.left.data() : nullptr,
                                 c.rightGiven ? hostMemory.right.data() : nullptr, kFrames);
                ASSERT_EQ(rendering.render(list.list(), input), noErr);
                for (int channel = 0; channel < 2; ++channel) {
                    const auto* samples = static_cast<const float*>(list.mBuffers[channel].mData);
                    if (samples == nullptr) {
                        ADD_FAILURE() << "call " << call << ": channel " << channel << " has no memory";
                        continue;
                    }
                    EXPECT_EQ(list.mBuffers[channel].mDataByteSize, kFrames * sizeof(float));
                    EXPECT_EQ(std::vector<float>(samples, samples + kFrames), expected.channel(channel))
                        << "call " << call << ", channel " << channel;
                }
                if (c.leftGiven) {
                    EXPECT_EQ(list.mBuffers[0].mData, hostMemory.left.data());
                }
                if (c.rightGiven) {
                    EXPECT_EQ(list.mBuffers[1].mData, hostMemory.right.data());
                }
            }
        }
    }
}

// An upstream may hand back buffers of its own from the pull. A buffer without memory used to be
// served from the pulled list before the pull put the list's own memory back, so a call of more
// frames than the last one wrote past the last upstream's smaller block, with or without the
// final limiter.
TEST(UnitHostBuffers, BuffersWithoutMemoryAreTheUnitsOwnWhateverAnUpstreamHandedBack)
{
    struct Call {
        AUAudioFrameCount frames;
        bool hostMemory; // every buffer brings memory; otherwise as the case says
    };
    const Call calls[] = {{64, true}, {256, false}, {32, true}, {512, false}, {100, false}, {512, false}};
    const StereoSignal source = StereoSignal::sine(2048, 1.8, 220.0);
    for (const bool limiterOn : {true, false}) {
        for (const auto& c : orv::test::kBuffersWithoutMemory) {
            SCOPED_TRACE(std::string(c.what) + (limiterOn ? ", limiter on" : ", limiter off"));
            RenderingUnit reference(limiterOn);
            orv::test::PullFromSource referenceFeed;
            const AURenderPullInputBlock referencePull = referenceFeed.block();
            RenderingUnit rendering(limiterOn);
            orv::test::SwappingUpstream upstream(source);
            const AURenderPullInputBlock pull = upstream.block();
            std::size_t position = 0;
            for (const Call& call : calls) {
                SCOPED_TRACE(testing::Message() << call.frames << " frames at " << position);
                AudioUnitRenderActionFlags flags = 0;
                AudioTimeStamp stamp;
                stamp.mSampleTime = double(position);
                stamp.mFlags = kAudioTimeStampSampleTimeValid;
                referenceFeed.setSource(source.left.data() + position, source.right.data() + position);
                StereoSignal expected = StereoSignal::silence(call.frames);
                auto expectedList = expected.list();
                ASSERT_EQ(reference.block(&flags, &stamp, call.frames, 0, expectedList.list(), nullptr, referencePull),
                          noErr);

                upstream.prepare(call.frames);
                StereoSignal hostMemory = StereoSignal::filled(call.frames, kUntouched);
                StereoAudioBufferList list;
                setStereoBuffers(list, call.hostMemory || c.leftGiven ? hostMemory.left.data() : nullptr,
                                 call.hostMemory || c.rightGiven ? hostMemory.right.data() : nullptr, call.frames);
                ASSERT_EQ(rendering.block(&flags, &stamp, call.frames, 0, list.list(), nullptr, pull), noErr);
                for (int channel = 0; channel < 2; ++channel) {
                    const void* memory = list.mBuffers[channel].mData;
                    ASSERT_NE(memory, nullptr) << "channel " << channel;
                    EXPECT_FALSE(upstream.handedOut(memory)) << "channel " << channel << " is an upstream's block";
                    EXPECT_EQ(list.mBuffers[channel].mDataByteSize, call.frames * sizeof(float));
                    const auto* samples = static_cast<const float*>(memory);
                    EXPECT_EQ(std::vector<float>(samples, samples + call.frames), expected.channel(channel))
                        << "channel " << channel;
                }
                position += call.frames;
            }
            EXPECT_TRUE(upstream.blocksUnchanged()) << "the unit wrote into an upstream's buffers";
            rendering.flush();
            reference.flush();
        }
    }
}
