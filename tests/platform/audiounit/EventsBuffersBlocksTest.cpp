/*
 * Checks three platform pieces used by audio unit render code. Render event records share one
 * header, so a list of mixed records can be walked as a linked chain or decoded from raw bytes. A
 * PCM buffer's buffer lists point into its own sample memory. Block wrappers may be empty, own a
 * callable or borrow one. The last test counts heap allocations while blocks are copied, compared,
 * borrowed and called.
 */
#include "platform/audiounit/AUBlocks.h"
#include "platform/audiounit/AURenderEvent.h"
#include "platform/audiounit/AudioBufferList.h"
#include "platform/avfaudio/AVAudioPCMBuffer.h"

#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

// A host builds one list of mixed records; a reader walks it through the common header only and
// then reads the member that the type names.
TEST(RenderEvents, MixedListIsWalkedThroughTheHeader)
{
    AURenderEvent events[3];
    // Each record's header points to the next record, and the last holds nullptr, which ends the
    // walk below. All links are addresses within the same array, so they stay valid for the whole
    // test.
    events[0].parameter = AUParameterEvent{&events[1], 100, AURenderEventType::Parameter, {}, 0, 1005, 0.75f};
    events[1].MIDI = AUMIDIEvent{&events[2], 200, AURenderEventType::MIDI, 0, 3, {0x90, 60, 100}};
    events[2].parameter = AUParameterEvent{nullptr, 300, AURenderEventType::ParameterRamp, {}, 64, 2, 1.0f};

    // Collecting (sample time, type) pairs lets one comparison check both the order of the walk
    // and the header each step read.
    std::vector<std::tuple<AUEventSampleTime, AURenderEventType>> walked;
    for (const AURenderEvent* e = &events[0]; e != nullptr; e = e->head.next)
        walked.emplace_back(e->head.eventSampleTime, e->head.eventType);
    EXPECT_EQ(walked, (std::vector<std::tuple<AUEventSampleTime, AURenderEventType>>{
                          {100, AURenderEventType::Parameter},
                          {200, AURenderEventType::MIDI},
                          {300, AURenderEventType::ParameterRamp}}));
    // Reading the type-specific members after walking through head shows both views share storage:
    // address 1005, length 3 and the ramp's 64 frames come back as written.
    EXPECT_EQ(events[0].parameter.parameterAddress, 1005u);
    EXPECT_EQ(events[1].MIDI.length, 3);
    EXPECT_EQ(events[1].MIDI.data[1], 60);
    EXPECT_EQ(events[2].parameter.rampDurationSampleFrames, 64u);

    // The platform's byte layout, for records that come from elsewhere as raw memory.
    unsigned char raw[sizeof(AURenderEvent)] = {};
    // The bytes are placed by hand: the sample time at offset 8, the type at 16, the length at 18
    // and the first data byte at 20. Every other byte stays zero from the initialiser.
    const AUEventSampleTime time = -5;
    std::memcpy(raw + 8, &time, sizeof time);
    raw[16] = 8; // MIDI
    raw[18] = 2; // length, little-endian
    raw[20] = 0xB0;
    AURenderEvent decoded;
    // memcpy into a real object, rather than casting the array, gives a properly aligned record.
    // The expectations then confirm that each offset lands on the member named.
    std::memcpy(&decoded, raw, sizeof decoded);
    EXPECT_EQ(decoded.head.eventSampleTime, -5);
    EXPECT_EQ(decoded.MIDI.eventType, AURenderEventType::MIDI);
    EXPECT_EQ(decoded.MIDI.length, 2);
    EXPECT_EQ(decoded.MIDI.data[0], 0xB0);
}

TEST(AudioBuffers, PCMBufferListsPointAtItsOwnMemory)
{
    AVAudioPCMBuffer buffer(AVAudioFormat(44100.0, 2), 256);
    ASSERT_EQ(buffer.audioBufferList()->mNumberBuffers, 2u);
    EXPECT_EQ(buffer.frameCapacity(), 256u);
    EXPECT_EQ(buffer.frameLength(), 0u);
    // The buffer has 256 frames of capacity and starts with no valid frames. Asking for 1000
    // frames is clamped to the 256 it can hold.
    buffer.setFrameLength(1000);
    EXPECT_EQ(buffer.frameLength(), 256u);
    for (std::uint32_t c = 0; c < 2; ++c) {
        const AudioBuffer& original = buffer.audioBufferList()->mBuffers[c];
        EXPECT_EQ(original.mNumberChannels, 1u);
        // Each channel is its own mono buffer of 256 float samples: 256 × 4 = 1024 bytes.
        EXPECT_EQ(original.mDataByteSize, 256u * 4);
        EXPECT_EQ(original.mData, buffer.floatChannelData()[c]);
        EXPECT_EQ(buffer.mutableAudioBufferList()->mBuffers[c].mData, original.mData);
    }
    // A pull block may repoint the mutable list; the original keeps the buffer's memory.
    float elsewhere[4];
    buffer.mutableAudioBufferList()->mBuffers[0].mData = elsewhere;
    // Only the mutable list was changed, so the two accessors must return separate lists, not one
    // list seen twice.
    EXPECT_EQ(buffer.audioBufferList()->mBuffers[0].mData, buffer.floatChannelData()[0]);
    buffer.floatChannelData()[1][255] = 0.5f; // the whole capacity is writable

    AVAudioPCMBuffer interleaved(AVAudioFormat(AVAudioCommonFormat::pcmFormatFloat32, 48000, 2, true), 10);
    ASSERT_EQ(interleaved.audioBufferList()->mNumberBuffers, 1u);
    EXPECT_EQ(interleaved.audioBufferList()->mBuffers[0].mNumberChannels, 2u);
    // Interleaved, both channels share one buffer: 10 frames × 2 channels × 4 bytes = 80.
    EXPECT_EQ(interleaved.audioBufferList()->mBuffers[0].mDataByteSize, 80u);

    StereoAudioBufferList stereo;
    float left[8], right[8];
    // The two entries point at caller-owned arrays. Eight floats give 32 bytes for each entry.
    setStereoBuffers(stereo, left, right, 8);
    EXPECT_EQ(stereo.list()->mNumberBuffers, 2u);
    EXPECT_EQ(stereo.list()->mBuffers[1].mData, right);
    EXPECT_EQ(stereo.list()->mBuffers[1].mDataByteSize, 32u);
}

TEST(Blocks, EmptyOwningAndBorrowedBlocks)
{
    AUMIDIOutputEventBlock empty;
    // A default block holds nothing. It converts to false and equals nullptr, so callers can test
    // it before calling.
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);

    int calls = 0;
    AUMIDIOutputEventBlock owning = [&calls](AUEventSampleTime t, std::uint8_t cable, NSInteger length,
                                             const std::uint8_t* bytes) -> OSStatus {
        ++calls;
        return OSStatus(t + cable + length + bytes[0]);
    };
    const std::uint8_t note[3] = {0x90, 1, 2};
    // The lambda returns the sum of its arguments, 10 + 1 + 3 + 0x90 = 158, so the result shows
    // that every argument reached it.
    EXPECT_EQ(owning(10, 1, 3, note), 10 + 1 + 3 + 0x90);

    auto counting = [&calls](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                             AudioBufferList*) -> AUAudioUnitStatus {
        ++calls;
        return AUAudioUnitStatus(frames);
    };
    ORV_REQUIRE_RT_PROBES();
    // The counter is set up after the owning block is built, so the zero it must report covers
    // only the steps below.
    orv::test::AllocationCounter allocations;
    // What the render thread does with blocks: copy, compare, make borrowed ones, call.
    AUMIDIOutputEventBlock copy = owning;
    EXPECT_TRUE(copy.isSameBlock(owning));
    // The lambda `counting` is a local that outlives `pull`, so the borrowed block never refers to
    // a destroyed callable.
    auto pull = AURenderPullInputBlock::borrow(counting);
    // The pull lambda returns its frame count, so 64 comes back.
    EXPECT_EQ(pull(nullptr, nullptr, 64, 0, nullptr), 64);
    copy(0, 0, 1, note);
    EXPECT_EQ(allocations.count(), 0u);
    // There are three calls in all: owning directly, the borrowed pull block, and the copy, which
    // reaches the same lambda as owning.
    EXPECT_EQ(calls, 3);
}
