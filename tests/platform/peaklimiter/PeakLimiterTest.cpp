/*
 * Tests a stereo-linked peak limiter, both as an audio unit driven through its internal render
 * block and as a bare processor. The fixture's run helper splits a signal into blocks, points the
 * pull source at each block's frames and renders each block. It renders either into host buffers
 * or, in place, into buffers the unit supplies, and then gathers the output. The tests cover
 * pass-through, pre-gain, the 1.0 ceiling, linked gain across channels, and attack and decay
 * against closed forms. They also cover non-finite input, clamping of settings and parameters,
 * buffer ownership, failure statuses, format matching, real-time behaviour and parameter changes
 * during rendering.
 */
#include "platform/audiounit/AudioUnitSetParameter.h"
#include "platform/peaklimiter/PeakLimiterAudioUnit.h"
#include "platform/peaklimiter/PeakLimiterProcessor.h"

#include "tests/support/StereoSignal.h"
#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

using namespace platform;

namespace {

// Sample rate for every signal and for the processors' prepare calls; time constants in seconds
// become frames through it, e.g. a 0.024 s decay is 1152 frames.
constexpr double rate = 48000.0;

// Sample i is amplitude·sin(2π·frequency·i/rate) with zero phase, so frame 0 is always exactly 0.
std::vector<float> sine(float amplitude, std::size_t frames, double frequency = 997.0)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// Takes the first part by value so it can append to that copy and return it, leaving the caller's
// vector as it was.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Stereo = std::array<std::vector<float>, 2>;

class PeakLimiter : public ::testing::Test {
protected:
    // Members initialize in declaration order, so unit must stay above render and feed above pull.
    // The render block is fetched here, before SetUp allocates render resources.
    PeakLimiterAudioUnit unit;
    AUInternalRenderBlock render = unit.internalRenderBlock();
    // The pull block hands over the next frames of the source set on `feed`.
    orv::test::PullFromSource feed;
    AURenderPullInputBlock pull = feed.block();
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timestamp;

    void set(AudioUnitParameterID id, float value)
    {
        // A failing ASSERT here returns from set only; the calling test carries on with the
        // failure recorded.
        ASSERT_EQ(AudioUnitSetParameter(&unit, id, kAudioUnitScope_Global, 0, value, 0), noErr);
    }
    // Reads back through the parameter tree, so the IDs 0, 1 and 2 given to set double as
    // addresses here; this shows the value the unit stored after clamping.
    float get(AUParameterAddress address) { return unit.parameterTree()->parameterWithAddress(address)->value(); }

    // Runs the signal through the unit in blocks, into separate output buffers or in place.
    Stereo run(const std::vector<float>& left, const std::vector<float>& right, bool inPlace = false,
               std::uint32_t block = 512)
    {
        // Both channels take left's length, so right must be at least as long.
        Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
        for (std::size_t at = 0; at < left.size(); at += block) {
            // The last block may be short: 9600 frames in 512-frame blocks gives 18 full blocks
            // and one of 384.
            const auto frames = std::uint32_t(std::min<std::size_t>(block, left.size() - at));
            feed.setSource(left.data() + at, right.data() + at);
            // A fresh buffer list for each block, so a data pointer set by the previous render
            // never carries over.
            StereoAudioBufferList output;
            // A null mData asks the unit to render into memory of its own and point mBuffers at
            // it, which is why the in-place branch copies from output.mBuffers after the call.
            setStereoBuffers(output, inPlace ? nullptr : out[0].data() + at, inPlace ? nullptr : out[1].data() + at, frames);
            EXPECT_EQ(render(&flags, &timestamp, frames, 0, output.list(), nullptr, pull), noErr);
            if (inPlace)
                for (int c = 0; c < 2; ++c)
                    std::copy_n(static_cast<float*>(output.mBuffers[c].mData), frames, out[std::size_t(c)].data() + at);
        }
        return out;
    }
    // Feeds the same signal to both channels.
    Stereo run(const std::vector<float>& both) { return run(both, both); }

    // Every fixture test starts allocated at the default format and maximum frame count; tests
    // needing another format deallocate first.
    void SetUp() override { unit.allocateRenderResources(); }
};

// Largest magnitude from index from to the end, and 0 for an empty range. A NaN sample is passed
// over, because std::max keeps its first argument when the comparison with NaN is false.
float maxAbs(const std::vector<float>& samples, std::size_t from = 0)
{
    float peak = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

} // namespace

TEST_F(PeakLimiter, SilenceInSilenceOut)
{
    const std::vector<float> silence(4096, 0.0f);
    // 4096 frames make eight full 512-frame blocks.
    const Stereo out = run(silence);
    EXPECT_EQ(out[0], silence);
    EXPECT_EQ(out[1], silence);
}

TEST_F(PeakLimiter, QuietSinePassesUnchangedAtZeroPreGain)
{
    // Amplitude 0.5 stays below the ceiling, so the gain stays exactly 1 and the output must match
    // bit for bit.
    const auto input = sine(0.5f, 9600);
    const Stereo out = run(input);
    EXPECT_EQ(out[0], input);
    EXPECT_EQ(out[1], input);
}

TEST_F(PeakLimiter, PreGainScalesBelowTheCeiling)
{
    set(PeakLimiterAudioUnit::kLimiterParam_PreGain, -0.01f);
    // −0.01 dB is a factor of 10^(−0.01/20) ≈ 0.9988493, the value used in the check below.
    const auto input = sine(0.5f, 4800);
    const Stereo out = run(input);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(out[0][i], input[i] * 0.9988493, 1e-6) << i;
}

TEST_F(PeakLimiter, LoudSineNeverExceedsTheCeilingAndSettlesAtIt)
{
    // Left peaks at 2, twice the ceiling, and right at 0.5 on another frequency, so the two
    // channels' peaks fall on different frames.
    const auto left = sine(2.0f, 48000);
    const auto right = sine(0.5f, 48000, 311.0);
    const Stereo out = run(left, right);
    EXPECT_LE(maxAbs(out[0]), 1.0f);
    EXPECT_LE(maxAbs(out[1]), 1.0f);
    // 9600 frames is 0.2 s; at the default 0.012 s attack (576 frames), five attack times are 2880
    // frames.
    const std::size_t settled = 48000 - 9600; // far beyond five attack times
    EXPECT_GE(maxAbs(out[0], settled), 0.98f);

    // Stereo-linked: the quiet channel is turned down by the gain of the loud one.
    int compared = 0;
    for (std::size_t i = settled; i < left.size(); ++i) {
        // Skips frames where the clamp may have cut the loud channel, and frames where a small
        // input would make the ratio noisy.
        if (std::fabs(out[0][i]) >= 0.999f || std::fabs(left[i]) < 0.1f || std::fabs(right[i]) < 0.1f)
            continue;
        ASSERT_NEAR(out[1][i] / right[i], out[0][i] / left[i], 1e-5) << i;
        ++compared;
    }
    EXPECT_GT(compared, 1000);
    // With the loud channel peaking at 2, the linked gain settles near 0.5; a right channel left
    // alone would give a ratio of 1 here.
    EXPECT_LT(out[1][settled + 100] / right[settled + 100], 0.6f);
}

TEST_F(PeakLimiter, GainReturnsToUnityWithinFiveDecayTimes)
{
    const std::size_t burst = 9600;
    const auto loud = sine(2.0f, burst);
    const auto quiet = sine(0.5f, 19200);
    const Stereo out = run(concat(loud, quiet));
    // The default 0.024 s decay is 1152 frames, so five decay times are 5760.
    const auto decayFrames = std::size_t(0.024 * rate);

    // halfDecay − burst is 576, so quiet[decayFrames / 2] is the input at that same frame and the
    // ratio is the gain there.
    const std::size_t halfDecay = burst + decayFrames / 2;
    EXPECT_LT(std::fabs(out[0][halfDecay] / quiet[decayFrames / 2]), 0.99f); // still limiting just after the burst
    // From frame 9600 + 5760 on, the gain must be exactly 1 again, since any leftover fraction
    // breaks the bit-exact comparison.
    for (std::size_t i = burst + 5 * decayFrames; i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], quiet[i - burst]) << i;
}

TEST(PeakLimiterProcessor, AttackAndDecayFollowTheClosedForms)
{
    // The processor on its own: prepare sets the rate, reset clears its state, and gain() and
    // heldPeak() read that state after process.
    PeakLimiterProcessor processor;
    processor.prepare(rate);
    // Attack, decay and pre-gain at the unit's defaults.
    const PeakLimiterProcessor::Settings settings{0.012f, 0.024f, 0.0f};
    std::vector<float> burst(9600, 2.0f), after(9600, 0.5f), out(9600);
    const float* in[1] = {burst.data()};
    float* outs[1] = {out.data()};

    // Attack: gain(n) = 0.5 + 0.5·a^(n+1), a = e^(−1/(attack·rate)); the clamp holds the output at 1.
    const double a = std::exp(-1.0 / (0.012 * rate));
    // Each run starts from reset, so n + 1 frames of the constant 2 leave the gain of step n. For
    // n = 575, a^576 = e^−1 and the gain is 0.5 + 0.5·0.368 ≈ 0.684.
    for (std::size_t n : {0u, 100u, 575u, 2000u}) {
        processor.reset();
        processor.process(in, outs, 1, std::uint32_t(n + 1), settings);
        EXPECT_NEAR(processor.gain(), 0.5 + 0.5 * std::pow(a, double(n + 1)), 1e-5) << n;
    }
    processor.reset();
    processor.process(in, outs, 1, 9600, settings);
    // While attacking, 2·gain is above 1, so the clamp caps those samples and the peak is exactly
    // 1.
    EXPECT_EQ(maxAbs(out), 1.0f);
    // After 9600 frames the remaining term is 0.5·e^(−16.7) ≈ 3e−8, inside the 1e−7 tolerance.
    EXPECT_NEAR(processor.gain(), 0.5, 1e-7);

    // Decay: held(n) = 2·d^(n+1), d = e^(−1/(decay·rate)); y = 0.5·min(1, 1/held).
    in[0] = after.data();
    // No reset here, so the decay starts from the gain and held peak the attack left.
    processor.process(in, outs, 1, 9600, settings);
    const double d = std::exp(-1.0 / (0.024 * rate));
    for (std::size_t n = 0; n < out.size(); ++n) {
        // The held peak never drops below the present input of 0.5. It falls from 2 to 1 after ln
        // 2 decay times, about 798 frames, after which the output is the unchanged 0.5.
        const double held = std::max(0.5, 2.0 * std::pow(d, double(n + 1)));
        ASSERT_NEAR(out[n], 0.5 * std::min(1.0, 1.0 / held), 2e-5) << n;
    }
    // Exactly 1, because once held ≤ 1 the gain is min(1, 1/held) = 1 with no residue.
    EXPECT_EQ(processor.gain(), 1.0);
}

// The final clamp let a NaN through, and an infinite sample held the gain down for seconds. A
// sample that is not a number or is infinite now counts as silence: the output is exactly what the
// same signal with 0 there gives. A huge finite sample is limited like any loud one. Every output
// sample is a number within the ceiling, in place or not, at any pre-gain.
TEST_F(PeakLimiter, EveryOutputIsANumberWithinTheCeilingWhateverTheInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::vector<float> burst; // repeated over the burst's frames, left channel (and right when `both`)
        bool both;
        bool countsAsSilence;
    };
    const Case cases[] = {
        {"NaN", {nan}, false, true},
        {"NaN on both channels", {nan}, true, true},
        {"+inf", {inf}, false, true},
        {"-inf", {-inf}, true, true},
        {"alternating +inf and -inf", {inf, -inf}, true, true},
        {"NaN, inf and 0 mixed", {nan, inf, 0.0f, -inf, nan}, false, true},
        {"largest finite, alternating", {huge, -huge}, true, false},
        {"1e30", {1e30f}, false, false},
        {"largest finite and NaN", {huge, nan, -huge, -inf}, true, false},
    };
    const std::size_t frames = 48000;
    const std::size_t burstStart = 4800;
    const std::size_t burstLength = 300; // across the 512-frame blocks' boundary
    // Every case runs at 0 dB and at 40 dB (a factor of 100, turning the 0.8 sine into 80), both
    // out of place and in place, for 2 × 2 × 9 runs.
    for (const float preGain : {0.0f, 40.0f}) {
        for (const bool inPlace : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", pre-gain " << preGain << (inPlace ? ", in place" : ""));
                std::vector<float> left = sine(0.8f, frames), right = sine(0.3f, frames, 311.0);
                // The zeroed copies keep finite values, huge ones included, and put 0 where the
                // burst has a NaN or an infinity; they give the reference for the silence cases.
                std::vector<float> zeroedLeft = left, zeroedRight = right;
                for (std::size_t i = 0; i < burstLength; ++i) {
                    const float bad = c.burst[i % c.burst.size()];
                    const bool silence = !std::isfinite(bad);
                    left[burstStart + i] = bad;
                    zeroedLeft[burstStart + i] = silence ? 0.0f : bad;
                    if (c.both) {
                        right[burstStart + i] = bad;
                        zeroedRight[burstStart + i] = silence ? 0.0f : bad;
                    }
                }
                // Reset before each run so no gain or held peak carries over from the previous
                // case.
                unit.reset();
                set(PeakLimiterAudioUnit::kLimiterParam_PreGain, preGain);
                const Stereo out = run(left, right, inPlace);
                // Checks each sample with <= rather than maxAbs: a NaN fails <= and is caught
                // here, while maxAbs would pass over it.
                for (int channel = 0; channel < 2; ++channel)
                    for (std::size_t i = 0; i < frames; ++i)
                        ASSERT_TRUE(std::fabs(out[std::size_t(channel)][i]) <= 1.0f)
                            << "channel " << channel << " frame " << i << ": " << out[std::size_t(channel)][i];
                if (c.countsAsSilence) {
                    unit.reset();
                    // The same unit, reset again and fed the zeroed signal with the same pre-gain
                    // still set, must reproduce the output bit for bit.
                    const Stereo expected = run(zeroedLeft, zeroedRight, inPlace);
                    EXPECT_EQ(out[0], expected[0]);
                    EXPECT_EQ(out[1], expected[1]);
                } else if (preGain == 0.0f) {
                    // Loud, but a number: held at the ceiling, then back to the unchanged signal
                    // once the held peak (at most 1e30) has fallen: 69 decay times, 1.7 s at most.
                    EXPECT_GE(maxAbs(std::vector<float>(out[0].begin() + long(burstStart),
                                                        out[0].begin() + long(burstStart + burstLength))),
                              0.99f);
                }
            }
        }
    }
    // After the largest finite burst at 0 dB, the signal comes back unchanged.
    unit.reset();
    set(PeakLimiterAudioUnit::kLimiterParam_PreGain, 0.0f);
    // Three seconds of quiet sine, with alternating ±largest float over frames 1000 to 1099.
    std::vector<float> left = sine(0.5f, 3 * 48000);
    for (std::size_t i = 1000; i < 1100; ++i)
        left[i] = (i % 2) ? huge : -huge;
    const Stereo out = run(left, left);
    // 69.1 decay times is 69.1 × 1152 ≈ 79603 frames, so equality is checked from frame 80703 on.
    // Since e^69.1 ≈ 1.02e30, a held peak of 1e30 has fallen just under 1 by then.
    for (std::size_t i = 1100 + std::size_t(69.1 * 0.024 * rate); i < left.size(); ++i)
        ASSERT_EQ(out[0][i], left[i]) << i;
}

// Settings outside their ranges, or no numbers at all, reach the processor only from code that
// skips the unit's parameters; still, it holds them to the ranges (a non-number to the default),
// so the gain never runs away and a silent sample times the scale stays a number.
TEST(PeakLimiterProcessor, SettingsAreHeldToTheirRangesAndNonNumbersToTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Settings = PeakLimiterProcessor::Settings;
    struct Case {
        Settings given;
        Settings inForce;
    };
    // The expected values give the ranges: attack 0.001 to 0.03 s, decay 0.001 to 0.06 s, pre-gain
    // −40 to 40 dB. A NaN goes to 0.012, 0.024 and 0.
    const Case cases[] = {
        {{nan, nan, nan}, {0.012f, 0.024f, 0.0f}},
        {{inf, -inf, inf}, {0.03f, 0.001f, 40.0f}},
        {{-inf, inf, -inf}, {0.001f, 0.06f, -40.0f}},
        {{-1.0f, 0.0f, 1e9f}, {0.001f, 0.001f, 40.0f}},
        {{1e9f, 1e-9f, -1e9f}, {0.03f, 0.001f, -40.0f}},
    };
    // 0.1 s of a sine at 3, which gets limited, then 0.1 s of silence, then 0.1 s of a very quiet
    // sine, so attack, decay and pass-through all depend on the settings.
    std::vector<float> signal = concat(sine(3.0f, 4800), std::vector<float>(4800, 0.0f));
    signal = concat(signal, sine(0.01f, 4800));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.attackTime << " s, " << c.given.decayTime << " s, "
                                        << c.given.preGain << " dB");
        // Two fresh processors, one given the raw settings and one the values they should be held
        // to. Identical output shows the exact values in force, not just a bounded result.
        PeakLimiterProcessor given, inForce;
        given.prepare(rate);
        inForce.prepare(rate);
        std::vector<float> out(signal.size()), expected(signal.size());
        const float* in[1] = {signal.data()};
        float* outs[1] = {out.data()};
        float* expectedOuts[1] = {expected.data()};
        given.process(in, outs, 1, std::uint32_t(signal.size()), c.given);
        inForce.process(in, expectedOuts, 1, std::uint32_t(signal.size()), c.inForce);
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) <= 1.0f; }));
        EXPECT_TRUE(std::isfinite(given.gain()) && std::isfinite(given.heldPeak()));
    }
}

TEST_F(PeakLimiter, InPlaceEqualsOutOfPlace)
{
    const auto left = concat(sine(1.7f, 7000), sine(0.3f, 5000));
    const auto right = concat(sine(0.9f, 7000, 440.0), sine(1.2f, 5000, 440.0));
    // 480-frame blocks: 12000 frames is exactly 25 blocks.
    const Stereo separate = run(left, right, false, 480);
    // Reset so the in-place run starts from the same state as the first.
    unit.reset();
    const Stereo inPlace = run(left, right, true, 480);
    EXPECT_EQ(separate[0], inPlace[0]);
    EXPECT_EQ(separate[1], inPlace[1]);
}

// An upstream may hand back buffers of its own from the pull. An output buffer without memory used
// to be pointed at them, so the limiter wrote its output into the upstream's memory. It renders in
// its own memory instead, and the output is what separate buffers of the host's receive.
TEST_F(PeakLimiter, BuffersWithoutMemoryAreTheLimitersOwnNeverAnUpstreams)
{
    const orv::test::StereoSignal source = orv::test::StereoSignal::sine(4096, 1.7, 440.0);
    orv::test::SwappingUpstream upstream(source);
    const AURenderPullInputBlock swapping = upstream.block();
    // A second unit, fed by the plain pull into host silence buffers, gives each call's expected
    // output. Both units start fresh and render the same frame counts, so their state stays in
    // step across calls.
    PeakLimiterAudioUnit reference;
    reference.allocateRenderResources();
    const AUInternalRenderBlock referenceRender = reference.internalRenderBlock();
    struct Call {
        AUAudioFrameCount frames;
        bool leftGiven;
        bool rightGiven;
    };
    // The frame counts sum to 3780, within the 4096-frame source, and cover every mix of given and
    // missing channel memory.
    const Call calls[] = {{64, true, true}, {512, false, true}, {100, true, false}, {1024, false, false}, {32, true, true},
                          {2048, false, false}};
    std::size_t position = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE(testing::Message() << call.frames << " frames at " << position);
        feed.setSource(source.left.data() + position, source.right.data() + position);
        auto expected = orv::test::StereoSignal::silence(call.frames);
        auto expectedList = expected.list();
        ASSERT_EQ(referenceRender(&flags, &timestamp, call.frames, 0, expectedList.list(), nullptr, pull), noErr);

        upstream.prepare(call.frames);
        auto hostMemory = orv::test::StereoSignal::silence(call.frames);
        StereoAudioBufferList output;
        setStereoBuffers(output, call.leftGiven ? hostMemory.left.data() : nullptr,
                         call.rightGiven ? hostMemory.right.data() : nullptr, call.frames);
        ASSERT_EQ(render(&flags, &timestamp, call.frames, 0, output.list(), nullptr, swapping), noErr);
        // Each channel must end up in memory that is not the upstream's, sized to this call, and
        // holding the reference's samples.
        for (int c = 0; c < 2; ++c) {
            const auto* samples = static_cast<const float*>(output.mBuffers[c].mData);
            ASSERT_NE(samples, nullptr);
            EXPECT_FALSE(upstream.handedOut(samples)) << "channel " << c << " is the upstream's block";
            EXPECT_EQ(output.mBuffers[c].mDataByteSize, call.frames * sizeof(float));
            EXPECT_EQ(std::vector<float>(samples, samples + call.frames), expected.channel(c)) << "channel " << c;
        }
        position += call.frames;
    }
    // Checks that none of the upstream's blocks was written to during any call.
    EXPECT_TRUE(upstream.blocksUnchanged()) << "the limiter wrote into the upstream's buffers";
}

TEST_F(PeakLimiter, ParametersAreClampedIntoRange)
{
    // Addresses 0, 1 and 2 hold attack, decay and pre-gain, with defaults of 0.012 s, 0.024 s and
    // 0 dB.
    EXPECT_FLOAT_EQ(get(0), 0.012f);
    EXPECT_FLOAT_EQ(get(1), 0.024f);
    EXPECT_FLOAT_EQ(get(2), 0.0f);
    // The rows run in order against one unit, and on the unit a NaN keeps whatever the previous
    // row stored, unlike the processor's default. {2, NAN, −0.01} relies on the −0.01 written just
    // before it, and {0, NAN, 0.02} on the earlier 0.02, so reordering the rows changes the
    // expected values.
    const struct {
        AudioUnitParameterID id;
        float written;
        float stored;
    } cases[] = {
        {0, 0.0f, 0.001f}, {0, 0.001f, 0.001f}, {0, 0.1f, 0.03f},  {0, 0.02f, 0.02f},
        {1, 0.5f, 0.06f},  {1, 0.1f, 0.06f},    {1, -1.0f, 0.001f}, {2, -41.0f, -40.0f},
        {2, 40.0f, 40.0f}, {2, 41.0f, 40.0f},   {2, -0.01f, -0.01f}, {2, NAN, -0.01f},
        // Not numbers leave the value in force; infinities go to the bounds.
        {0, NAN, 0.02f},   {1, NAN, 0.001f},    {0, INFINITY, 0.03f}, {1, -INFINITY, 0.001f},
        {1, INFINITY, 0.06f}, {2, -INFINITY, -40.0f}, {2, NAN, -40.0f},
    };
    for (const auto& c : cases) {
        set(c.id, c.written);
        EXPECT_FLOAT_EQ(get(c.id), c.stored) << "parameter " << c.id << " written " << c.written;
    }
}

TEST_F(PeakLimiter, FailuresLeaveTheOutputUntouched)
{
    // A source of 7.0 and host buffers filled with 3.0 keep any write of limited input from
    // matching the buffers' fill.
    std::vector<float> samples(2 * 4097, 7.0f);
    feed.setSource(samples.data(), samples.data());
    // A pull that always fails with −99, a status the render block must hand back unchanged.
    AURenderPullInputBlock failingPull = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                            NSInteger, AudioBufferList*) { return AUAudioUnitStatus(-99); };
    // Never allocated, so its render block must refuse to run.
    PeakLimiterAudioUnit unallocated;
    // One row per failure: the unallocated unit, one frame over the default maximum of 4096, no
    // pull block, and a failing pull.
    const struct {
        const char* what;
        AUInternalRenderBlock block;
        AUAudioFrameCount frames;
        const AURenderPullInputBlock* pullBlock;
        AUAudioUnitStatus expected;
    } cases[] = {
        {"before allocation", unallocated.internalRenderBlock(), 64, &pull, kAudioUnitErr_Uninitialized},
        {"too many frames", render, 4097, &pull, kAudioUnitErr_TooManyFramesToProcess},
        {"no pull block", render, 64, nullptr, kAudioUnitErr_NoConnection},
        {"pull fails", render, 64, &failingPull, -99},
    };
    for (const auto& c : cases) {
        std::vector<float> left(4097, 3.0f), right(4097, 3.0f);
        StereoAudioBufferList output;
        setStereoBuffers(output, left.data(), right.data(), c.frames);
        // The row without a pull block passes an empty block, which must be answered with
        // kAudioUnitErr_NoConnection.
        const AUAudioUnitStatus status =
            c.block(&flags, &timestamp, c.frames, 0, output.list(), nullptr, c.pullBlock ? *c.pullBlock : AURenderPullInputBlock{});
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_EQ(maxAbs(left), 3.0f) << c.what;
        // After a failure, the output must still point at the host's buffer rather than at memory
        // of the unit's.
        EXPECT_EQ(output.mBuffers[0].mData, left.data()) << c.what;
    }
    // The default maximum covers the engine's 4096-frame bound.
    std::vector<float> left(4096), right(4096);
    StereoAudioBufferList output;
    setStereoBuffers(output, left.data(), right.data(), 4096);
    // Exactly 4096 frames is accepted.
    EXPECT_EQ(render(&flags, &timestamp, 4096, 0, output.list(), nullptr, pull), noErr);
}

TEST_F(PeakLimiter, AllocationNeedsMatchingFormats)
{
    // The output bus moves to 44100 Hz while the input bus keeps its format, so allocation must
    // throw and leave resources unallocated.
    unit.deallocateRenderResources();
    unit.outputBusses()[0].setFormat(AVAudioFormat(44100.0, 2));
    EXPECT_THROW(unit.allocateRenderResources(), NSErrorException);
    EXPECT_FALSE(unit.renderResourcesAllocated());
    unit.inputBusses()[0].setFormat(unit.outputBusses()[0].format());
    // A maximum of 256 makes 257 the first frame count refused.
    unit.setMaximumFramesToRender(256);
    unit.allocateRenderResources();
    EXPECT_TRUE(unit.renderResourcesAllocated());
    std::vector<float> left(512), right(512);
    StereoAudioBufferList output;
    setStereoBuffers(output, left.data(), right.data(), 257);
    feed.setSource(left.data(), left.data());
    EXPECT_EQ(render(&flags, &timestamp, 257, 0, output.list(), nullptr, pull), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(render(&flags, &timestamp, 256, 0, output.list(), nullptr, pull), noErr);
}

TEST_F(PeakLimiter, RenderAllocatesAndLocksNothing)
{
    ORV_REQUIRE_RT_PROBES();
    const auto input = sine(3.0f, 512);
    std::vector<float> left(512), right(512);
    feed.setSource(input.data(), input.data());
    StereoAudioBufferList output;
    // Both counters start before the loop, so all twenty render calls are counted.
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    for (int i = 0; i < 20; ++i) {
        // When i is even, left gets no memory, so the calls alternate between rendering into the
        // unit's own memory and the host's. Both paths must stay free of allocation and locks.
        setStereoBuffers(output, i % 2 ? left.data() : nullptr, right.data(), 512);
        ASSERT_EQ(render(&flags, &timestamp, 512, 0, output.list(), nullptr, pull), noErr);
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

// Same fixture under its own name, for the threaded test.
class PeakLimiterConcurrency : public PeakLimiter {};

TEST_F(PeakLimiterConcurrency, ParametersChangeWhileRendering)
{
    const auto input = sine(2.5f, 256);
    feed.setSource(input.data(), input.data());
    std::atomic<bool> running{true};
    std::thread host([&] {
        for (int i = 0; running; ++i) {
            // Cycles IDs 0 to 2 with values from 0 to 0.049. Many attack and decay writes fall
            // outside their ranges and are clamped, and pre-gain stays under 0.05 dB.
            AudioUnitSetParameter(&unit, AudioUnitParameterID(i % 3), kAudioUnitScope_Global, 0, float(i % 50) * 0.001f, 0);
            std::this_thread::yield();
        }
    });
    std::vector<float> left(256), right(256);
    float peak = 0;
    for (int i = 0; i < 400; ++i) {
        StereoAudioBufferList output;
        setStereoBuffers(output, left.data(), right.data(), 256);
        ASSERT_EQ(render(&flags, &timestamp, 256, 0, output.list(), nullptr, pull), noErr);
        // Only left is checked; its peak must stay within the ceiling whatever settings each block
        // sees.
        peak = std::max(peak, maxAbs(left));
    }
    // Stops and joins the thread before the check, so it never outlives the unit it writes to.
    running = false;
    host.join();
    EXPECT_LE(peak, 1.0f);
}
