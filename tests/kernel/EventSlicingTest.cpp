// The event loop: slices split at event times, events applied between them in list order, slices
// never past the end of the call and never longer than the kernel's buffers; denormals flushed for
// the length of a call; MIDI consumed, and passed through (when switched on) with no more bytes
// than an event holds.

#include "tests/kernel/KernelTestSupport.h"

#include "src/kernel/dsp/DSPKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace kernel_test;
using platform::AURenderEvent;
using platform::AURenderEventType;

namespace {

// Writes down what the loop asks of it: "P<frames>@<offset>", "S<address>", "M<status>".
class RecordingKernel : public DSPKernel {
public:
    std::vector<std::string> calls;
    unsigned csrDuringProcess = 0;

    void process(std::uint32_t frameCount, std::uint32_t bufferOffset) override
    {
        calls.push_back("P" + std::to_string(frameCount) + "@" + std::to_string(bufferOffset));
#if defined(__x86_64__)
        csrDuringProcess = _mm_getcsr();
#endif
    }
    void setParameterAutomated(std::uint64_t address, float, std::int64_t) override
    {
        calls.push_back("S" + std::to_string(address));
    }
    void handleMIDIEvent(const platform::AUMIDIEvent& event) override
    {
        calls.push_back("M" + std::to_string(event.data[0]));
    }
};

struct SliceCase {
    const char* name;
    double start;
    std::uint32_t frames;
    std::vector<AURenderEvent> events;
    std::vector<std::string> expected;
};

} // namespace

TEST(EventSlicing, SlicesFollowTheEventTimes)
{
    const double t = 1000; // the call's first sample time
    std::vector<SliceCase> cases = {
        {"no events", t, 512, {}, {"P512@0"}},
        {"one event inside", t, 512, {parameterEvent(1100, 7, 0)}, {"P100@0", "S7", "P412@100"}},
        {"two events at one time", t, 512, {parameterEvent(1100, 7, 0), parameterEvent(1100, 8, 0)},
         {"P100@0", "S7", "S8", "P412@100"}},
        {"late event", t, 512, {parameterEvent(900, 7, 0)}, {"S7", "P512@0"}},
        {"event at the first frame", t, 512, {parameterEvent(1000, 7, 0)}, {"S7", "P512@0"}},
        {"event at the end", t, 512, {parameterEvent(1512, 7, 0)}, {"P512@0", "S7"}},
        {"event past the end", t, 512, {parameterEvent(1100, 6, 0), parameterEvent(1562, 7, 0), parameterEvent(9999, 8, 0)},
         {"P100@0", "S6", "P412@100", "S7", "S8"}},
        {"no frames", t, 0, {parameterEvent(1000, 7, 0)}, {}},
        {"ramp applied as a value, other types skipped", t, 64,
         {parameterEvent(1010, 5, 0, AURenderEventType::ParameterRamp), parameterEvent(1010, 9, 0, AURenderEventType::MIDIEventList),
          midiEvent(1020, 0x90)},
         {"P10@0", "S5", "P10@10", "M144", "P44@20"}},
        {"long call in kernel-sized slices", t, 10000, {}, {"P4096@0", "P4096@4096", "P1808@8192"}},
        {"long stretch before an event", t, 9000, {parameterEvent(1000 + 5000, 7, 0)},
         {"P4096@0", "P904@4096", "S7", "P4000@5000"}},
        {"immediate time", t, 16, {parameterEvent(std::numeric_limits<std::int64_t>::min(), 7, 0)}, {"S7", "P16@0"}},
    };
    for (SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingKernel kernel;
        platform::AudioTimeStamp timestamp;
        timestamp.mSampleTime = c.start;
        kernel.processWithEvents(&timestamp, c.frames, link(c.events), {});
        EXPECT_EQ(kernel.calls, c.expected);
    }
}

#if defined(__x86_64__)
TEST(EventSlicing, DenormalsAreFlushedDuringACallOnly)
{
    const unsigned before = _mm_getcsr();
    RecordingKernel kernel;
    platform::AudioTimeStamp timestamp;
    kernel.processWithEvents(&timestamp, 32, nullptr, {});
    EXPECT_EQ(kernel.csrDuringProcess & 0x8040u, 0x8040u);
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

// Real-time status bytes are dropped; everything else is consumed, and nothing is sent while the
// through switch is off.
TEST(EventSlicing, KernelConsumesMidiWithoutSendingIt)
{
    auto kernel = makeKernel();
    int sent = 0;
    auto counter = [&sent](platform::AUEventSampleTime, std::uint8_t, platform::NSInteger, const std::uint8_t*) {
        ++sent;
        return platform::OSStatus(0);
    };
    const auto midiOut = platform::AUMIDIOutputEventBlock::borrow(counter);
    std::vector<AURenderEvent> events{midiEvent(0, 0xF8), midiEvent(1, 0x90), midiEvent(2, 0xB0, 7, 1)};
    Stereo audio = Stereo::filled(16, 0.0f);
    auto list = audio.list();
    kernel->setBuffers(list.list(), list.list(), 0);
    platform::AudioTimeStamp timestamp;
    kernel->processWithEvents(&timestamp, 16, link(events), midiOut);
    EXPECT_EQ(sent, 0);
}

// Switched on, the through path passes each event's bytes on, but never more than the event
// holds: a length field above three names bytes that are not there.
TEST(EventSlicing, MidiThroughPassesOnlyTheBytesTheEventHolds)
{
    auto kernel = makeKernel();
    kernel->setMidiThruForTesting(true);
    struct Sent {
        platform::AUEventSampleTime time;
        platform::NSInteger length;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Sent> sent;
    auto recorder = [&sent](platform::AUEventSampleTime time, std::uint8_t, platform::NSInteger length,
                            const std::uint8_t* bytes) {
        // A receiver reads the bytes it is told of; only the first three are looked at here, so
        // that a wrong length shows as a number, not as a read past the event.
        sent.push_back(
            {time, length, std::vector<std::uint8_t>(bytes, bytes + std::min<platform::NSInteger>(length, 3))});
        return platform::OSStatus(0);
    };
    const auto midiOut = platform::AUMIDIOutputEventBlock::borrow(recorder);
    struct Case {
        std::uint16_t length;
        platform::NSInteger passed;
    };
    const Case cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}, {4, 3}, {200, 3}, {65535, 3}};
    std::vector<AURenderEvent> events;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        events.push_back(midiEvent(std::int64_t(i), 0x90, 60, std::uint8_t(100 + i)));
        events.back().MIDI.length = cases[i].length;
    }
    events.push_back(midiEvent(7, 0xF8)); // a real-time status byte stays behind
    Stereo audio = Stereo::filled(16, 0.0f);
    auto list = audio.list();
    kernel->setBuffers(list.list(), list.list(), 0);
    platform::AudioTimeStamp timestamp;
    kernel->processWithEvents(&timestamp, 16, link(events), midiOut);

    ASSERT_EQ(sent.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sent[i].time, std::int64_t(i));
        EXPECT_EQ(sent[i].length, cases[i].passed) << "length field " << cases[i].length;
        const std::vector<std::uint8_t> noteOn{0x90, 60, std::uint8_t(100 + i)};
        EXPECT_EQ(sent[i].bytes, std::vector<std::uint8_t>(noteOn.begin(), noteOn.begin() + cases[i].passed));
    }
}
