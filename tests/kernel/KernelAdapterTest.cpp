// The adapter's render entry and its block form against a fake host: statuses, pulling, in-place
// rendering, slicing of long calls, the lifecycle and the MIDI output block hand-over.

#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace kernel_test;
using namespace platform;

namespace {

// Hands out consecutive frames of a stereo source, as a host's pull block does.
struct FakeHost {
    // The stereo source is built from the frame count and a seed; position is where the next pull
    // starts reading, so successive pulls hand out consecutive frames.
    Stereo source;
    std::size_t position = 0;
    int pulls = 0;
    // When set to anything but noErr, a pull returns this status without copying any samples or
    // advancing position.
    OSStatus failWith = noErr;
    // Holds the first buffer's data pointer as each pull received it, so tests can tell which
    // memory the adapter offered upstream.
    std::vector<const void*> pointersSeen;

    explicit FakeHost(std::size_t frames, std::uint32_t seed = 21) : source(frames, seed) {}

    // Copies frames samples per channel starting at position into the list's two buffers, so the
    // source must hold at least position plus frames samples.
    AUAudioUnitStatus operator()(AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                                 AudioBufferList* list)
    {
        // Counted before the failure check, so a failing pull still shows as one pull.
        ++pulls;
        // Recorded before the failure check as well, so the offered memory is known even for a
        // refused pull.
        pointersSeen.push_back(list->mBuffers[0].mData);
        if (failWith != noErr)
            return failWith;
        const float* channels[] = {source.left.data() + position, source.right.data() + position};
        for (std::uint32_t c = 0; c < 2; ++c)
            std::memcpy(list->mBuffers[c].mData, channels[c], frames * sizeof(float));
        position += frames;
        return noErr;
    }
    // Pulls through this block advance this object's position and counters, which the tests read
    // afterwards.
    AURenderPullInputBlock block() { return AURenderPullInputBlock::borrow(*this); }
};

// The maximum is set before allocation because the buffers keep the size they were allocated with;
// raising it later does not grow them, as the lifecycle test shows.
std::unique_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> allocatedAdapter(AUAudioFrameCount maximum = 512)
{
    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(maximum);
    adapter->allocateRenderResources();
    // Working parameters go onto the kernel only after allocation, so every adapter from here
    // renders the same audible settings.
    setWorkingParameters(kernelOf(*adapter));
    return adapter;
}

// Wraps the Stereo in a buffer list with a sample time and zeroed flags on bus 0; with no events
// given, the render sees an empty list.
AUAudioUnitStatus render(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter, Stereo& out, AUAudioFrameCount frames,
                         const AURenderPullInputBlock& pull, double time = 0, const AURenderEvent* events = nullptr)
{
    auto list = out.list();
    AudioTimeStamp timestamp;
    timestamp.mSampleTime = time;
    AudioUnitRenderActionFlags flags = 0;
    return adapter.render(&flags, &timestamp, frames, 0, list.list(), events, pull);
}

} // namespace

// Each refusal must return its status before pulling and leave the output as it was; a failing
// pull instead hands its own status back after exactly one pull.
TEST(KernelAdapter, StatusesAndUntouchedOutputOnRefusal)
{
    struct Case {
        const char* name;
        bool allocate;
        AUAudioFrameCount frames;
        OSStatus pullStatus;
        AUAudioUnitStatus expected;
        bool pulled;
    };
    const Case cases[] = {
        {"before allocation", false, 256, noErr, kAudioUnitErr_Uninitialized, false},
        {"at the maximum", true, 512, noErr, noErr, true},
        {"one frame too many", true, 513, noErr, kAudioUnitErr_TooManyFramesToProcess, false},
        {"pull fails", true, 256, -50, -50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = makeAdapter();
        adapter->setMaximumFramesToRender(512);
        if (c.allocate)
            adapter->allocateRenderResources();
        FakeHost host(1024);
        host.failWith = c.pullStatus;
        // Filled with 0.25 rather than zero, so any write by a refused call shows.
        Stereo out = Stereo::filled(1024, 0.25f);
        EXPECT_EQ(render(*adapter, out, c.frames, host.block()), c.expected);
        EXPECT_EQ(host.pulls, c.pulled ? 1 : 0);
        // The pull-failure case is checked here too: a failed pull leaves the output untouched.
        if (c.expected != noErr) {
            EXPECT_TRUE(std::all_of(out.left.begin(), out.left.end(), [](float v) { return v == 0.25f; }));
        }
    }
}

// Null output pointers ask the adapter to render in place: the output ends up pointing at the very
// memory the pull was offered, sized 512 frames of four bytes.
TEST(KernelAdapter, AbsentOutputMemoryRendersInPlaceInTheInputBuffer)
{
    auto adapter = allocatedAdapter();
    FakeHost host(512);
    StereoAudioBufferList output;
    setStereoBuffers(output, nullptr, nullptr, 512);
    AudioTimeStamp timestamp;
    ASSERT_EQ(adapter->render(nullptr, &timestamp, 512, 0, output.list(), nullptr, host.block()), noErr);
    EXPECT_EQ(output.mBuffers[0].mData, host.pointersSeen[0]);
    // The right channel gets memory too, though only the left pointer was recorded by the host.
    EXPECT_NE(output.mBuffers[1].mData, nullptr);
    EXPECT_EQ(output.mBuffers[0].mDataByteSize, 512u * 4u);

    // The same audio rendered into separate buffers.
    auto separate = allocatedAdapter();
    FakeHost sameHost(512);
    Stereo expected = Stereo::filled(512, 0.0f);
    ASSERT_EQ(render(*separate, expected, 512, sameHost.block()), noErr);
    // The in-place output must match, sample for sample, what a second adapter renders from an
    // identical host into separate buffers.
    const auto* left = static_cast<const float*>(output.mBuffers[0].mData);
    const auto* right = static_cast<const float*>(output.mBuffers[1].mData);
    EXPECT_EQ(std::vector<float>(left, left + 512), expected.left);
    EXPECT_EQ(std::vector<float>(right, right + 512), expected.right);
    EXPECT_NE(expected.left, sameHost.source.left); // and it was processed
}

// A buffer without memory used to be pointed at the pulled list before the pull, where an
// upstream's own buffers from the call before could still be: a call of more frames then wrote
// past that upstream's smaller block. It is served from the adapter's own memory, whatever the
// last upstream handed back.
TEST(KernelAdapter, BuffersWithoutMemoryAreTheAdaptersOwnWhateverAnUpstreamHandedBack)
{
    // The sizes alternate so that a small upstream block from one call comes before a larger call:
    // 64 then 256, and 64 then 512.
    struct Call {
        AUAudioFrameCount frames;
        bool hostMemory; // every buffer brings memory; otherwise as the case says
    };
    const Call calls[] = {{64, true}, {256, false}, {64, true}, {512, false}, {100, false}, {512, false}};
    // Each case names which channels still bring memory on calls whose hostMemory is false.
    for (const auto& c : orv::test::kBuffersWithoutMemory) {
        SCOPED_TRACE(c.what);
        const Stereo source(2048, 5);
        auto adapter = allocatedAdapter(512);
        orv::test::SwappingUpstream upstream(source);
        const AURenderPullInputBlock pull = upstream.block();
        // The same frames through an adapter that renders into buffers of the test's own.
        auto reference = allocatedAdapter(512);
        orv::test::PullFromSource referenceFeed;
        const AURenderPullInputBlock referencePull = referenceFeed.block();
        std::size_t position = 0;
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << call.frames << " frames at " << position);
            // The reference feed is moved to the same position, so both adapters render the same
            // frames at the same sample time.
            referenceFeed.setSource(source.left.data() + position, source.right.data() + position);
            Stereo expected = Stereo::filled(call.frames, 0.0f);
            ASSERT_EQ(render(*reference, expected, call.frames, referencePull, double(position)), noErr);

            upstream.prepare(call.frames);
            Stereo hostMemory = Stereo::filled(call.frames, 0.0f);
            StereoAudioBufferList output;
            // A channel gets the test's memory when the call brings memory for all buffers or the
            // case gives that channel; otherwise its pointer stays null for the adapter to fill.
            setStereoBuffers(output, call.hostMemory || c.leftGiven ? hostMemory.left.data() : nullptr,
                             call.hostMemory || c.rightGiven ? hostMemory.right.data() : nullptr, call.frames);
            AudioTimeStamp timestamp;
            timestamp.mSampleTime = double(position);
            ASSERT_EQ(adapter->render(nullptr, &timestamp, call.frames, 0, output.list(), nullptr, pull), noErr);
            for (int channel = 0; channel < 2; ++channel) {
                const void* memory = output.mBuffers[channel].mData;
                ASSERT_NE(memory, nullptr);
                // Whatever the channel was given, its memory must be neither null nor a block the
                // upstream handed back on any call.
                EXPECT_FALSE(upstream.handedOut(memory)) << "channel " << channel << " is an upstream's block";
                EXPECT_EQ(output.mBuffers[channel].mDataByteSize, call.frames * sizeof(float));
                const auto* samples = static_cast<const float*>(memory);
                EXPECT_EQ(std::vector<float>(samples, samples + call.frames), expected.channel(channel))
                    << "channel " << channel;
            }
            position += call.frames;
        }
        // Checked after all six calls, so a write into an upstream block on any of them is caught.
        EXPECT_TRUE(upstream.blocksUnchanged()) << "the adapter wrote into an upstream's buffers";
    }
}

// A render call that finds a reset holding the kernel renders silence at once. Its buffers without
// memory are the adapter's own there too, never what the last upstream handed back. The reset
// drops replaced MIDI output blocks while it holds the kernel; a block whose last owner renders
// as it goes makes that render call come at exactly that moment, without a second thread.
TEST(KernelAdapter, ARenderCallDuringAResetIsSilentInTheAdaptersOwnMemory)
{
    const Stereo source(1024, 9);
    auto adapter = allocatedAdapter(512);
    orv::test::SwappingUpstream upstream(source);
    const AURenderPullInputBlock pull = upstream.block();
    AudioTimeStamp timestamp;

    // The first call leaves the upstream's 64-frame blocks in the pulled list.
    upstream.prepare(64);
    Stereo hostMemory = Stereo::filled(64, 0.0f);
    auto hostList = hostMemory.list();
    ASSERT_EQ(adapter->render(nullptr, &timestamp, 64, 0, hostList.list(), nullptr, pull), noErr);

    // Renders from its destructor, so the render call happens at the moment the last owner of this
    // object lets go of it.
    struct RenderOnRelease {
        std::function<void()> render;
        ~RenderOnRelease() { render(); }
    };
    StereoAudioBufferList output;
    AUAudioUnitStatus status = -1;
    bool rendered = false;
    auto releaser = std::make_shared<RenderOnRelease>();
    // Buffers are set without memory again inside the call, so the render has to supply its own.
    releaser->render = [&] {
        setStereoBuffers(output, nullptr, nullptr, 512);
        status = adapter->render(nullptr, &timestamp, 512, 0, output.list(), nullptr, pull);
        rendered = true;
    };
    adapter->setAUMIDIOutputEventBlock(AUMIDIOutputEventBlock(
        [releaser](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) { return OSStatus(0); }));
    // From here the lambda captured by the MIDI block is the only owner; replacing that block and
    // having the reset drop it runs the destructor inside reset.
    releaser.reset();
    auto other = [](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) { return OSStatus(0); };
    adapter->setAUMIDIOutputEventBlock(AUMIDIOutputEventBlock::borrow(other)); // the first one is replaced
    // A render that met the reset must not pull at all, so the pull count is taken just before.
    const int pullsBefore = upstream.pulls;
    adapter->reset();

    // Proves the destructor ran, that is, the replaced block was dropped during reset.
    ASSERT_TRUE(rendered);
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(upstream.pulls, pullsBefore) << "the call found the kernel free: it did not meet the reset";
    for (int channel = 0; channel < 2; ++channel) {
        const auto* samples = static_cast<const float*>(output.mBuffers[channel].mData);
        ASSERT_NE(samples, nullptr);
        EXPECT_FALSE(upstream.handedOut(samples)) << "channel " << channel;
        // Both channels must be silent over all 512 frames, not whatever an upstream block held.
        EXPECT_TRUE(std::all_of(samples, samples + 512, [](float v) { return v == 0.0f; })) << "channel " << channel;
    }
    EXPECT_TRUE(upstream.blocksUnchanged());
}

TEST(KernelAdapter, WithoutPullBlockTheInputIsSilence)
{
    auto adapter = allocatedAdapter();
    // With bypass on the output is a plain copy of the input, so sample 100 equals the host's
    // source sample 100.
    adapter->setBypass(true); // a plain copy shows the input exactly
    FakeHost host(512);
    StereoAudioBufferList inPlace;
    setStereoBuffers(inPlace, nullptr, nullptr, 512);
    AudioTimeStamp timestamp;
    ASSERT_EQ(adapter->render(nullptr, &timestamp, 512, 0, inPlace.list(), nullptr, host.block()), noErr);
    EXPECT_EQ(static_cast<const float*>(inPlace.mBuffers[0].mData)[100], host.source.left[100]);

    // The first call left memory in the list, so both pointers are cleared again to render in
    // place once more.
    setStereoBuffers(inPlace, nullptr, nullptr, 512);
    // An empty pull block is no failure here: the render entry returns noErr and the input is read
    // as silence.
    ASSERT_EQ(adapter->render(nullptr, &timestamp, 512, 0, inPlace.list(), nullptr, {}), noErr);
    const auto* left = static_cast<const float*>(inPlace.mBuffers[0].mData);
    const auto* right = static_cast<const float*>(inPlace.mBuffers[1].mData);
    EXPECT_TRUE(std::all_of(left, left + 512, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(right, right + 512, [](float v) { return v == 0.0f; }));
}

// The pull rewrites the list's pointers and the left byte size; every later pull must still be
// offered the adapter's own memory at its full size.
TEST(KernelAdapter, EveryPullSeesTheBuffersOwnMemory)
{
    auto adapter = allocatedAdapter();
    Stereo hostMemory = Stereo::filled(512, 0.5f);
    std::vector<void*> seen;
    auto redirecting = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger,
                           AudioBufferList* list) -> AUAudioUnitStatus {
        seen.push_back(list->mBuffers[0].mData);
        // With a maximum of 512 the offered byte size is 512 frames of four bytes, though only 256
        // frames are asked for.
        EXPECT_EQ(list->mBuffers[0].mDataByteSize, 512u * 4u);
        list->mBuffers[0].mData = hostMemory.left.data();
        list->mBuffers[1].mData = hostMemory.right.data();
        list->mBuffers[0].mDataByteSize = 4;
        return noErr;
    };
    Stereo out = Stereo::filled(256, 0.0f);
    const auto pull = AURenderPullInputBlock::borrow(redirecting);
    ASSERT_EQ(render(*adapter, out, 256, pull), noErr);
    ASSERT_EQ(render(*adapter, out, 256, pull), noErr);
    ASSERT_EQ(seen.size(), 2u);
    // The second pull sees the same pointer as the first, so the redirect and the 4-byte size did
    // not stick.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0], static_cast<void*>(hostMemory.left.data()));
}

TEST(KernelAdapter, BlockFormAlwaysPullsAndRendersLikeTheEntry)
{
    auto adapter = allocatedAdapter();
    const AUInternalRenderBlock block = adapter->internalRenderBlock();
    Stereo out = Stereo::filled(256, 0.0f);
    auto list = out.list();
    AudioTimeStamp timestamp;
    // Unlike the render entry, the block form refuses an empty pull block with no-connection
    // instead of rendering silence.
    EXPECT_EQ(block(nullptr, &timestamp, 256, 0, list.list(), nullptr, {}), kAudioUnitErr_NoConnection);
    EXPECT_EQ(block(nullptr, &timestamp, 513, 0, list.list(), nullptr, {}), kAudioUnitErr_TooManyFramesToProcess);

    FakeHost host(256);
    // With a host attached, the block form's output must equal the render entry's output for the
    // same source.
    ASSERT_EQ(block(nullptr, &timestamp, 256, 0, list.list(), nullptr, host.block()), noErr);
    auto reference = allocatedAdapter();
    FakeHost sameHost(256);
    Stereo expected = Stereo::filled(256, 0.0f);
    ASSERT_EQ(render(*reference, expected, 256, sameHost.block()), noErr);
    EXPECT_EQ(out.left, expected.left);
    EXPECT_EQ(out.right, expected.right);

    // Called with 256 frames on the same list, render2 also returns noErr.
    EXPECT_EQ(adapter->render2(256, list.list()), noErr);
}

// A call longer than the kernel's buffers renders in kernel-sized slices, exactly as the same
// frames rendered in calls of that size.
TEST(KernelAdapter, LongCallsRenderInSlices)
{
    // The maximum is 8192 while the kernel's buffers hold 4096 frames, so 5000 frames split into
    // 4096 and 904.
    auto adapter = allocatedAdapter(8192);
    FakeHost host(5000);
    Stereo out = Stereo::filled(5000, 0.0f);
    ASSERT_EQ(render(*adapter, out, 5000, host.block()), noErr);

    auto reference = allocatedAdapter(8192);
    FakeHost sameHost(5000);
    Stereo first = Stereo::filled(4096, 0.0f), second = Stereo::filled(904, 0.0f);
    ASSERT_EQ(render(*reference, first, 4096, sameHost.block()), noErr);
    // The second reference call starts at sample time 4096 and the same host continues from its
    // position, matching the second slice.
    ASSERT_EQ(render(*reference, second, 904, sameHost.block(), 4096), noErr);
    first.left.insert(first.left.end(), second.left.begin(), second.left.end());
    first.right.insert(first.right.end(), second.right.begin(), second.right.end());
    EXPECT_EQ(out.left, first.left);
    EXPECT_EQ(out.right, first.right);
}

TEST(KernelAdapter, LifecycleKeepsParametersAndGuardsTheBuffer)
{
    auto adapter = allocatedAdapter(512);
    EXPECT_EQ(adapter->getSamplerate(), 48000.0f);
    adapter->setSamplerate(44100.0f);
    EXPECT_EQ(adapter->getSamplerate(), 44100.0f);

    // A maximum raised after allocation: the buffer still holds 512 frames.
    adapter->setMaximumFramesToRender(4096);
    EXPECT_EQ(adapter->maximumFramesToRender(), 4096u);
    FakeHost host(4096);
    Stereo out = Stereo::filled(1024, 0.0f);
    EXPECT_EQ(render(*adapter, out, 1024, host.block()), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(host.pulls, 0);
    // The full 32-bit maximum is stored and reported unchanged.
    adapter->setMaximumFramesToRender(0xFFFFFFFFu);
    EXPECT_EQ(adapter->maximumFramesToRender(), 0xFFFFFFFFu);

    auto parameter = std::make_shared<AUParameter>("gain", "Gain", kCompander3Gain, 0.0f, 1.0f,
                                                   kAudioUnitParameterUnit_Generic, std::nullopt, 0, std::nullopt,
                                                   std::nullopt);
    {
        // Setting a parameter prints a line; the capture keeps it off the test output.
        orv::test::PrintCapture quiet;
        adapter->setParameter(parameter.get(), 0.625f);
    }
    // After deallocation the value set before is still read back, through both the parameter
    // object and its address.
    adapter->deallocateRenderResources();
    EXPECT_EQ(adapter->valueForParameter(parameter.get()), 0.625f);
    EXPECT_EQ(adapter->getParameterEx(kCompander3Gain), 0.625f);
    EXPECT_EQ(render(*adapter, out, 256, host.block()), kAudioUnitErr_Uninitialized);
    // For n from 0 to 6 getFrequency gives the chromatic frequency even with render resources
    // released.
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(adapter->getFrequency(n), adapter->getChromaticFrequency(n));
    EXPECT_EQ(adapter->inputBus()->maximumChannelCount(), 2u);
    EXPECT_EQ(adapter->outputBus()->format().sampleRate(), 48000.0);
}

// Replaced owning blocks stay alive until no render call can run, so the render thread never
// releases one; handing over the stored block again costs nothing.
TEST(KernelAdapter, ReplacedMidiOutputBlocksLiveUntilDeallocation)
{
    auto adapter = allocatedAdapter();
    // The token is captured by the block, so the weak pointer shows whether the block is still
    // alive once the test's own reference is dropped.
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> alive = token;
    adapter->setAUMIDIOutputEventBlock(AUMIDIOutputEventBlock(
        [token](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) { return OSStatus(0); }));
    token.reset();
    FakeHost host(512);
    Stereo out = Stereo::filled(256, 0.0f);
    ASSERT_EQ(render(*adapter, out, 256, host.block()), noErr);

    auto other = [](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) { return OSStatus(0); };
    const auto replacement = AUMIDIOutputEventBlock::borrow(other);
    // Publishing alone does not store the block; the render call that follows takes it over.
    adapter->publishMIDIOutputEventBlock(replacement); // set by the host while rendering
    ASSERT_EQ(render(*adapter, out, 256, host.block()), noErr); // which stores it
    // Handing over the block the adapter already holds does not release the first, replaced one.
    adapter->setAUMIDIOutputEventBlock(replacement);
    EXPECT_FALSE(alive.expired());
    adapter->deallocateRenderResources();
    // Only deallocation releases the replaced block, and with it the token.
    EXPECT_TRUE(alive.expired());
}
