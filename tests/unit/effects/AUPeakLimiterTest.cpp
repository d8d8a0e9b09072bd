/*
 * Tests for the AUPeakLimiter wrapper, run against a subclass of the platform peak limiter that is
 * registered in the component registry under a description of its own. Every parameter value that
 * subclass receives is appended to one static log shared by all tests, and SetUp clears the log
 * once registration and queued work are done. The tests check the start values the wrapper sends
 * and the clamping of each setter. They also check how NaN and infinities are treated, that the
 * hosted unit stays the same object, what run prints, and how the wrapper behaves when no
 * component matches its description.
 */
#include "src/unit/effects/AUPeakLimiter.h"

#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/peaklimiter/PeakLimiterAudioUnit.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace platform;

namespace {

struct Send {
    AUParameterAddress address;
    AUValue value;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of sends; the stream operator
    // below lets gtest print them when they differ.
    friend bool operator==(const Send&, const Send&) = default;
};
std::ostream& operator<<(std::ostream& out, const Send& send)
{
    return out << "(" << send.address << ", " << send.value << ")";
}

// A function-local static, so the log exists before the first RecordingLimiter is built; it
// outlives each test, which is why SetUp clears it.
std::vector<Send>& sendLog()
{
    static std::vector<Send> log;
    return log;
}

// The real limiter, registered under a description of its own, writing every parameter value it
// receives into sendLog() — from its very first moment, so the wrapper's start values show too.
class RecordingLimiter : public PeakLimiterAudioUnit {
public:
    // The callback is set in the constructor, so values the wrapper sends right after creating the
    // unit are logged: the first test expects exactly the three start values.
    explicit RecordingLimiter(const AudioComponentDescription& description) : PeakLimiterAudioUnit(description)
    {
        parameterTree()->token([](AUParameterAddress address, AUValue value) { sendLog().push_back({address, value}); });
    }
};

// Differs from the description below only in its subtype; only this one is ever registered, so
// creating a wrapper with the other yields no unit.
const AudioComponentDescription recordingLimiterDescription{fourCC("aufx"), fourCC("rlmt"), fourCC("Test"), 0, 0};
const AudioComponentDescription unregisteredDescription{fourCC("aufx"), fourCC("none"), fourCC("Test"), 0, 0};

void registerRecordingLimiter()
{
    // The lambda-initialised static runs the registration once per process, however many tests
    // call SetUp.
    static const bool registered = [] {
        AudioComponentRegistry::shared().registerBuiltInComponent(
            recordingLimiterDescription, "Test: Recording Limiter", 1,
            [](const AudioComponentDescription& description) { return std::make_shared<RecordingLimiter>(description); });
        return true;
    }();
    (void)registered;
}

// Reads back what the unit's own parameter tree holds; the result of parameterWithAddress is used
// unchecked, so the address must exist in the tree.
AUValue limiterValue(AUAudioUnit& unit, AUParameterAddress address)
{
    return unit.parameterTree()->parameterWithAddress(address)->value();
}

class AUPeakLimiterTest : public testing::Test {
protected:
    // Register first, then drain the main queue so work queued earlier runs now rather than
    // landing in this test's log, and clear the log last.
    void SetUp() override
    {
        registerRecordingLimiter();
        orv::test::drainMainQueue();
        sendLog().clear();
    }
    // Draining here lets lines this test queued for printing arrive while capture still exists.
    void TearDown() override { orv::test::drainMainQueue(); }

    orv::test::PrintCapture capture;
};

TEST_F(AUPeakLimiterTest, StartValuesAreSentOnceThenTheCreationLineIsPrinted)
{
    AUPeakLimiter limiter(recordingLimiterDescription);
    EXPECT_EQ(limiter.attackTime(), 0.012);
    EXPECT_EQ(limiter.decayTime(), 0.024);
    EXPECT_EQ(limiter.preGain(), 0.0);
    // The log holds AUValue floats, so the expected start values are written as float literals.
    EXPECT_EQ(sendLog(), (std::vector<Send>{{0, 0.012f}, {1, 0.024f}, {2, 0.0f}}));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"System Peak Limiter AudioUnit created and initialized."});
}

TEST_F(AUPeakLimiterTest, EveryAssignmentIsClampedStoredAndSent)
{
    using Setter = void (AUPeakLimiter::*)(double);
    using Getter = double (AUPeakLimiter::*)() const;
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        AUParameterAddress address;
        double assigned;
        double stored;
    };
    // Each case sets one value and gives the clamped result. Attack is held to 0.001..0.03, decay
    // to 0.001..0.06 and pre-gain to -40..40; for example, a decay of -1.0 is stored as 0.001.
    const Case cases[] = {
        {"attack below", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, 0.0, 0.001},
        {"attack at lower bound", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, 0.001, 0.001},
        {"attack inside", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, 0.02, 0.02},
        {"attack above", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, 0.1, 0.03},
        {"attack at upper bound", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, 0.03, 0.03},
        {"decay below", &AUPeakLimiter::setDecayTime, &AUPeakLimiter::decayTime, 1, -1.0, 0.001},
        {"decay above", &AUPeakLimiter::setDecayTime, &AUPeakLimiter::decayTime, 1, 0.5, 0.06},
        {"decay at upper bound", &AUPeakLimiter::setDecayTime, &AUPeakLimiter::decayTime, 1, 0.06, 0.06},
        {"pre-gain below", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, -41.0, -40.0},
        {"pre-gain at upper bound", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, 40.0, 40.0},
        {"pre-gain above", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, 1e9, 40.0},
        {"pre-gain inside", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, -0.01, -0.01},
        // The value already held is sent again.
        {"pre-gain unchanged", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, -0.01, -0.01},
    };
    // One limiter serves every case in table order, so the "pre-gain unchanged" case assigns the
    // -0.01 that the case before it left in place.
    AUPeakLimiter limiter(recordingLimiterDescription);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case leaves only the sends caused by this one assignment.
        sendLog().clear();
        (limiter.*c.set)(c.assigned);
        EXPECT_EQ((limiter.*c.get)(), c.stored);
        // The stored double is narrowed to AUValue before comparing, since 0.03 as a double
        // differs from the float the limiter received.
        EXPECT_EQ(sendLog(), (std::vector<Send>{{c.address, AUValue(c.stored)}}));
        EXPECT_EQ(limiterValue(*limiter.auAudioUnit(), c.address), AUValue(c.stored));
    }
}

// A value that is no number used to be stored as it came, so the wrapper reported NaN while the
// limiter kept its value. It is ignored, here as in the limiter, and nothing is sent; infinities
// are held to the range like any value outside it. The getters report what the limiter holds.
TEST_F(AUPeakLimiterTest, NonNumbersAreIgnoredAndTheGettersReportTheValueInForce)
{
    using Setter = void (AUPeakLimiter::*)(double);
    using Getter = double (AUPeakLimiter::*)() const;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        AUParameterAddress address;
        double assigned;
        double inForce;
        bool sent;
    };
    // Cases depend on their order: a NaN case expects whatever the case before it left in force.
    // For example, "attack NaN after +inf" expects the 0.03 that +inf was clamped to, and it
    // passes -nan, so the sign of the NaN makes no difference. Infinities and the largest double
    // clamp to the nearest bound, as -inf for decay gives 0.001.
    const Case cases[] = {
        {"attack inside", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, 0.02, 0.02, true},
        {"attack NaN", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, nan, 0.02, false},
        {"attack +inf", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, inf, 0.03, true},
        {"attack NaN after +inf", &AUPeakLimiter::setAttackTime, &AUPeakLimiter::attackTime, 0, -nan, 0.03, false},
        {"decay inside", &AUPeakLimiter::setDecayTime, &AUPeakLimiter::decayTime, 1, 0.05, 0.05, true},
        {"decay NaN", &AUPeakLimiter::setDecayTime, &AUPeakLimiter::decayTime, 1, nan, 0.05, false},
        {"decay -inf", &AUPeakLimiter::setDecayTime, &AUPeakLimiter::decayTime, 1, -inf, 0.001, true},
        {"pre-gain inside", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, -0.01, -0.01, true},
        {"pre-gain NaN", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, nan, -0.01, false},
        {"pre-gain -inf", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, -inf, -40.0, true},
        {"pre-gain largest double", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2,
         std::numeric_limits<double>::max(), 40.0, true},
        {"pre-gain NaN at the bound", &AUPeakLimiter::setPreGain, &AUPeakLimiter::preGain, 2, nan, 40.0, false},
    };
    AUPeakLimiter limiter(recordingLimiterDescription);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendLog().clear();
        (limiter.*c.set)(c.assigned);
        EXPECT_EQ((limiter.*c.get)(), c.inForce);
        EXPECT_EQ(limiterValue(*limiter.auAudioUnit(), c.address), AUValue(c.inForce));
        // A NaN case expects an empty log; every other case expects exactly one send with the
        // value in force.
        const std::vector<Send> sends = c.sent ? std::vector<Send>{{c.address, AUValue(c.inForce)}} : std::vector<Send>{};
        EXPECT_EQ(sendLog(), sends);
    }
}

TEST_F(AUPeakLimiterTest, ValuesAssignedAfterAllocationReachThePlatformLimiterClamped)
{
    // Built without a description, the wrapper hosts the platform limiter itself, so this test
    // attaches its own callback to that unit's tree.
    AUPeakLimiter limiter;
    const auto unit = limiter.auAudioUnit();
    ASSERT_NE(unit, nullptr);
    std::vector<Send> sends;
    unit->parameterTree()->token([&](AUParameterAddress address, AUValue value) { sends.push_back({address, value}); });

    // What the plug-in does once the wrapped unit's own allocation has succeeded.
    unit->allocateRenderResources();
    limiter.setAttackTime(0.1);
    limiter.setDecayTime(0.1);
    limiter.setPreGain(-0.01);

    EXPECT_EQ(limiter.attackTime(), 0.03);
    EXPECT_EQ(limiter.decayTime(), 0.06);
    EXPECT_EQ(limiter.preGain(), -0.01);
    // Each setter still sends exactly once after allocation, with the value already clamped: 0.1
    // becomes 0.03 for attack and 0.06 for decay.
    EXPECT_EQ(sends, (std::vector<Send>{{0, 0.03f}, {1, 0.06f}, {2, -0.01f}}));
    EXPECT_EQ(limiterValue(*unit, PeakLimiterAudioUnit::kLimiterParam_AttackTime), 0.03f);
    EXPECT_EQ(limiterValue(*unit, PeakLimiterAudioUnit::kLimiterParam_DecayTime), 0.06f);
    EXPECT_EQ(limiterValue(*unit, PeakLimiterAudioUnit::kLimiterParam_PreGain), -0.01f);
}

TEST_F(AUPeakLimiterTest, TheNodeHostsThePlatformLimiterForTheWrappersWholeLife)
{
    // Checks that the hosted unit has the platform limiter's description and type, and that it is
    // the same object the internal effect reports.
    AUPeakLimiter limiter;
    const auto& unit = limiter.auAudioUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->componentDescription(), PeakLimiterAudioUnit::peakLimiterDescription);
    EXPECT_NE(dynamic_cast<PeakLimiterAudioUnit*>(unit.get()), nullptr);
    EXPECT_EQ(unit, limiter.internalEffect()->auAudioUnit());

    // Running and setting a value afterwards must not replace the hosted unit; the pointer taken
    // before is compared with the one after.
    limiter.run(limiter.auAudioUnit()->outputBusses()[0]);
    limiter.setPreGain(3);
    EXPECT_EQ(limiter.auAudioUnit().get(), unit.get());
    // Attached only for the time of the report.
    EXPECT_EQ(limiter.internalEffect()->engine(), nullptr);
}

TEST_F(AUPeakLimiterTest, RunPrintsTheSameWhateverBusItIsGivenAndAgainOnEveryCall)
{
    AUPeakLimiter limiter;
    // Drains the creation line first, so the helper's capture.clear() leaves only what run prints.
    orv::test::drainMainQueue();
    // Clears the capture, runs on the given bus and drains the main queue so the queued lines
    // arrive, then returns what was printed.
    const auto output = [&](const AUAudioUnitBus& bus) {
        capture.clear();
        limiter.run(bus);
        orv::test::drainMainQueue();
        return capture.lines();
    };
    // An Int16, 8 kHz, mono bus with its own name, unrelated to the limiter, so any output that
    // depended on the bus would differ from the first run.
    AUAudioUnitBus strangerBus(AVAudioFormat(AVAudioCommonFormat::pcmFormatInt16, 8000, 1, false));
    strangerBus.setName("elsewhere");

    const auto first = output(limiter.auAudioUnit()->outputBusses()[0]);
    const auto second = output(strangerBus);
    // Three fixed opening lines followed by 84 more; the second run must match the first line for
    // line.
    ASSERT_EQ(first.size(), 3u + 84u);
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 3),
              (std::vector<std::string>{"CREATING AVAUDIO ENGINE ..", "ATTACHING EFFECT ..", "DETACHING EFFECT .."}));
    EXPECT_EQ(first, second);
}

TEST_F(AUPeakLimiterTest, WithoutALimiterUnitOnlyTheErrorLineIsPrintedTwice)
{
    // No component is registered for this description, so there is no unit, yet the internal
    // effect still exists.
    AUPeakLimiter limiter(unregisteredDescription);
    EXPECT_EQ(limiter.auAudioUnit(), nullptr);
    ASSERT_NE(limiter.internalEffect(), nullptr);

    AUAudioUnitBus bus(AVAudioFormat(48000, 2));
    // Both run and nodeDiagnostics print the same single error line, which gives the two lines
    // expected below.
    limiter.run(bus);
    limiter.nodeDiagnostics();
    orv::test::drainMainQueue();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR: Unit (peak limiter) not initialized.",
                                                         "ERROR: Unit (peak limiter) not initialized."}));
    EXPECT_EQ(limiter.internalEffect()->engine(), nullptr);

    // Still clamped and kept, with nowhere to send them.
    limiter.setAttackTime(0.5);
    limiter.setDecayTime(0);
    limiter.setPreGain(-0.01);
    EXPECT_EQ(limiter.attackTime(), 0.03);
    EXPECT_EQ(limiter.decayTime(), 0.001);
    EXPECT_EQ(limiter.preGain(), -0.01);
    // The log stays empty because no RecordingLimiter was ever created after SetUp cleared it, and
    // no new lines are printed.
    EXPECT_TRUE(sendLog().empty());
    EXPECT_EQ(capture.lines().size(), 2u);
}

} // namespace
