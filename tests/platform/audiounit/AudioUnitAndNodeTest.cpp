/*
 * Exercises the platform's audio unit layer from the outside. It covers a bare AUAudioUnit's
 * defaults and the render block it builds around its internal render block, and the bus format
 * rules of the peak limiter unit, including while render resources are allocated. It also covers
 * an AVAudioUnitEffect node: its unit, parameter setting through AudioUnitSetParameter, bypass,
 * and attaching to and detaching from engines. PassThroughUnit's render lets a test see whether
 * renderBlock reached the internal block, whether events came with it, and what happens with and
 * without a pull block.
 */
#include "platform/audiounit/AUAudioUnit.h"
#include "platform/audiounit/AudioUnitSetParameter.h"
#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/AVAudioUnit.h"
#include "platform/peaklimiter/PeakLimiterAudioUnit.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// The first EffectNode test expects this description to resolve to the peak limiter; the last test
// changes only the subtype and gets a node without a unit.
const AudioComponentDescription limiterDescription{fourCC("aufx"), fourCC("lmtr"), fourCC("appl"), 0, 0};

// A unit whose render copies its input and counts the events it is handed.
class PassThroughUnit : public AUAudioUnit {
public:
    using AUAudioUnit::AUAudioUnit;
    // Starts at -1 so a test can tell a render that never reached this block from one that was
    // handed no events (0).
    int eventsSeen = -1;
    AUInternalRenderBlock internalRenderBlock() override
    {
        return [this](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, AUAudioFrameCount frames, NSInteger,
                      AudioBufferList* out, const AURenderEvent* events, const AURenderPullInputBlock& pull) {
            // Only null versus non-null is recorded, so a list of several events still gives 1.
            eventsSeen = events == nullptr ? 0 : 1;
            // With a pull block its status is returned as the render's own and the pull fills
            // `out` directly; without one the render fails with kAudioUnitErr_NoConnection, as
            // checked at the end of the first test.
            return pull ? pull(flags, ts, frames, 0, out) : kAudioUnitErr_NoConnection;
        };
    }
};
} // namespace

TEST(AudioUnitBase, DefaultsAndRenderBlockWithoutEvents)
{
    PassThroughUnit unit({fourCC("aumf"), fourCC("test"), fourCC("LMBX"), 0, 0}, kAudioComponentInstantiation_LoadInProcess);
    EXPECT_EQ(unit.instantiationOptions(), kAudioComponentInstantiation_LoadInProcess);
    EXPECT_EQ(unit.maximumFramesToRender(), 4096u);
    EXPECT_FALSE(unit.renderResourcesAllocated());
    EXPECT_EQ(unit.inputBusses().count(), 0u);
    // The bus array is the same object on every call, not rebuilt per read.
    EXPECT_EQ(&unit.inputBusses(), &unit.inputBusses());
    EXPECT_EQ(unit.outputBusses().busType(), AUAudioUnitBusType::output);
    EXPECT_FALSE(unit.componentName());
    EXPECT_FALSE(unit.scheduleMIDIEventBlock());
    EXPECT_FALSE(unit.musicalContextBlock());
    // Both configurations given are reported supported, so the set holds indexes 0 and 1; an empty
    // request gives an empty set.
    EXPECT_EQ(unit.supportedViewConfigurations({{100, 100, false}, {200, 200, true}}), (IndexSet{{0, 1}}));
    EXPECT_TRUE(unit.supportedViewConfigurations({}).indexes.empty());
    EXPECT_EQ(unit.supportedViewConfigurations({}).description(), "0 indexes");

    // A non-null start value means the check below passes only if the callback actually ran and
    // was handed null.
    AUAudioUnitFactory* principal = reinterpret_cast<AUAudioUnitFactory*>(1);
    unit.requestViewController([&](AUAudioUnitFactory* viewController) { principal = viewController; });
    EXPECT_EQ(principal, nullptr);

    // An unknown preset must throw in the OSStatus domain with kAudioUnitErr_InvalidFilePath;
    // ADD_FAILURE catches the case where nothing is thrown.
    try {
        unit.presetState({"Missing", -1});
        ADD_FAILURE() << "presetState did not throw";
    } catch (const NSErrorException& error) {
        EXPECT_EQ(error.error().domain, NSOSStatusErrorDomain);
        EXPECT_EQ(error.error().code, kAudioUnitErr_InvalidFilePath);
    }

    // Four floats make two frames per channel: left in samples 0 and 1, right in samples 2 and 3.
    float samples[4] = {};
    StereoAudioBufferList list;
    setStereoBuffers(list, samples, samples + 2, 2);
    int pulls = 0;
    AURenderPullInputBlock pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                      NSInteger, AudioBufferList*) { ++pulls; return noErr; };
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timestamp;
    // With a pull block and no events, the internal block runs once, pulls once and sees a null
    // event list.
    EXPECT_EQ(unit.renderBlock()(&flags, &timestamp, 2, 0, list.list(), pull), noErr);
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(unit.eventsSeen, 0);
    EXPECT_EQ(unit.renderBlock()(&flags, &timestamp, 2, 0, list.list(), {}), kAudioUnitErr_NoConnection);
}

TEST(AudioUnitBusses, FormatChangesTheUnitRefusesAndArrayIdentity)
{
    PeakLimiterAudioUnit unit;
    AUAudioUnitBusArray& inputs = unit.inputBusses();
    EXPECT_EQ(&inputs, &unit.inputBusses());
    ASSERT_EQ(inputs.count(), 1u);
    EXPECT_EQ(inputs.busAtIndex(0).get(), &inputs[0]);
    EXPECT_EQ(inputs[0].ownerAudioUnit(), &unit);
    EXPECT_EQ(inputs[0].busType(), AUAudioUnitBusType::input);
    EXPECT_EQ(unit.outputBusses()[0].busType(), AUAudioUnitBusType::output);
    EXPECT_EQ(inputs[0].index(), 0u);
    EXPECT_EQ(inputs[0].format(), AVAudioFormat(48000.0, 2));
    EXPECT_EQ(inputs.description(), "<AUAudioUnitBusArray: input, 1 bus>");

    // Only two-channel formats at a positive rate, built by the two-argument constructor, are
    // accepted; mono, three channels, interleaved float and non-interleaved int16 are refused.
    const struct {
        AVAudioFormat format;
        bool accepted;
    } cases[] = {
        {AVAudioFormat(44100.0, 2), true},
        {AVAudioFormat(96000.0, 2), true},
        {AVAudioFormat(44100.0, 1), false},
        {AVAudioFormat(44100.0, 3), false},
        {AVAudioFormat(AVAudioCommonFormat::pcmFormatFloat32, 44100.0, 2, true), false},
        {AVAudioFormat(AVAudioCommonFormat::pcmFormatInt16, 44100.0, 2, false), false},
        {AVAudioFormat(0.0, 2), false},
    };
    for (const auto& c : cases) {
        // Kept so a refused format can be shown to leave the bus exactly as it was.
        const AVAudioFormat before = unit.outputBusses()[0].format();
        bool accepted = true;
        try {
            unit.outputBusses()[0].setFormat(c.format);
        } catch (const NSErrorException& error) {
            accepted = false;
            EXPECT_EQ(error.error().code, kAudioUnitErr_FormatNotSupported);
            EXPECT_EQ(unit.outputBusses()[0].format(), before);
        }
        EXPECT_EQ(accepted, c.accepted) << c.format.description();
    }

    // While resources are allocated, even a format change the unit otherwise takes throws; after
    // deallocation the same change goes through.
    unit.inputBusses()[0].setFormat(unit.outputBusses()[0].format());
    unit.allocateRenderResources();
    EXPECT_THROW(unit.outputBusses()[0].setFormat(AVAudioFormat(48000.0, 2)), NSErrorException);
    unit.deallocateRenderResources();
    EXPECT_NO_THROW(unit.outputBusses()[0].setFormat(AVAudioFormat(48000.0, 2)));

    // A bus outside any unit takes every valid format.
    AUAudioUnitBus loose(AVAudioFormat(48000.0, 2));
    EXPECT_EQ(loose.ownerAudioUnit(), nullptr);
    EXPECT_NO_THROW(loose.setFormat(AVAudioFormat(22050.0, 1)));
    EXPECT_THROW(AUAudioUnitBus(AVAudioFormat(48000.0, 0)), NSErrorException);
}

TEST(EffectNode, LimiterNodeParametersAndEngineAttachment)
{
    auto effect = std::make_shared<AVAudioUnitEffect>(limiterDescription);
    ASSERT_NE(effect->audioUnit(), nullptr);
    const auto unit = effect->auAudioUnit();
    EXPECT_EQ(effect->auAudioUnit(), unit); // the same object on every read
    EXPECT_EQ(unit->componentName(), "Apple: AUPeakLimiter");
    EXPECT_EQ(effect->name(), "AUPeakLimiter");
    // The four-character codes appear as their integer values in the description.
    EXPECT_EQ(unit->componentDescription().description(),
              "AudioComponentDescription(componentType: 1635083896, componentSubType: 1819112562, "
              "componentManufacturer: 1634758764, componentFlags: 0, componentFlagsMask: 0)");
    EXPECT_NE(unit->component(), nullptr);
    EXPECT_EQ(effect->numberOfInputs(), 1u);
    EXPECT_EQ(effect->numberOfOutputs(), 1u);
    EXPECT_EQ(effect->outputFormatForBus(0), AVAudioFormat(48000.0, 2));
    // A bus index past the single input gives a zero-channel format rather than throwing.
    EXPECT_EQ(effect->inputFormatForBus(3).channelCount(), 0u);
    EXPECT_FALSE(effect->nameForOutputBus(0));
    EXPECT_FALSE(effect->lastRenderTime());
    EXPECT_EQ(AVAudioTime::withHostTime(0).description(), "<AVAudioTime: hostTime 0, sampleTime invalid>");

    // Address 2 in global scope reaches the unit's parameter tree; an unknown address, a
    // non-global scope and a null unit each return their own error.
    EXPECT_EQ(AudioUnitSetParameter(effect->audioUnit(), 2, kAudioUnitScope_Global, 0, -0.01f, 0), noErr);
    EXPECT_FLOAT_EQ(unit->parameterTree()->parameterWithAddress(2)->value(), -0.01f);
    EXPECT_EQ(AudioUnitSetParameter(effect->audioUnit(), 9, kAudioUnitScope_Global, 0, 1, 0), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(effect->audioUnit(), 0, 1, 0, 1, 0), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitSetParameter(nullptr, 0, kAudioUnitScope_Global, 0, 1, 0), kAudio_ParamError);

    effect->setBypass(true);
    EXPECT_TRUE(unit->shouldBypassEffect());

    AVAudioEngine engine;
    EXPECT_TRUE(engine.attach(effect));
    // A second attach to the same engine reports success and leaves one entry; another engine
    // refuses the node while the first holds it.
    EXPECT_TRUE(engine.attach(effect)); // already here: nothing changes
    EXPECT_EQ(engine.attachedNodes().size(), 1u);
    EXPECT_EQ(effect->engine(), &engine);
    {
        AVAudioEngine other;
        EXPECT_FALSE(other.attach(effect));
        EXPECT_TRUE(other.attachedNodes().empty());
    }
    // Detaching clears the node's engine but keeps its unit, and a second detach changes nothing.
    engine.detach(effect);
    EXPECT_EQ(effect->engine(), nullptr);
    EXPECT_TRUE(engine.attachedNodes().empty());
    engine.detach(effect); // not attached: ignored
    EXPECT_EQ(effect->auAudioUnit(), unit);
}

TEST(EffectNode, UnknownComponentGivesANodeWithoutUnit)
{
    // No component matches this subtype, so the node has no unit and no inputs but keeps the
    // description it was given.
    AVAudioUnitEffect effect({fourCC("aufx"), fourCC("none"), fourCC("appl"), 0, 0});
    EXPECT_EQ(effect.audioUnit(), nullptr);
    EXPECT_EQ(effect.auAudioUnit(), nullptr);
    EXPECT_EQ(effect.audioComponentDescription().componentSubType, fourCC("none"));
    EXPECT_EQ(effect.numberOfInputs(), 0u);
}
