/*
 * Tests of the audio unit that wraps the multiband kernel and a final peak limiter, seen from
 * outside as a host or editor sees it. The tests cover the parameter tree and its values, the
 * lines printed on creation, allocation and property access, the render block's cases, and the
 * editor's read-outs. Printed lines reach a test by two routes: directly, through the kernel's
 * ring, or through the main queue. So most tests drain or flush first, so that earlier lines stay
 * out of a capture, and drain again before reading it.
 */
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/unit/effects/AUPeakLimiter.h"

#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include "platform/audiounit/AudioComponentRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace platform;
using orv::test::drainMainQueue;
using orv::test::PrintCapture;
using orv::test::StereoSignal;

namespace {

// Builds the exact line the kernel prints for each parameter it receives; %f gives six decimals,
// so address 5 with 0.32 prints "unit received parameter : address:5, value:0.320000".
std::string receivedLine(std::uint64_t address, float value)
{
    char line[96];
    std::snprintf(line, sizeof line, "unit received parameter : address:%llu, value:%f", (unsigned long long)address,
                  double(value));
    return line;
}

// A match needs the prefix at position 0, not just anywhere in the line; matches keep their
// printed order.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The kernel's log lines travel through its ring when they come from the render thread, and the
// unit's through the main queue: bring both out.
void flushLogs(Orv_Zelk_Pro_Extension_AudioUnit& unit)
{
    // Both steps are needed: without the ring flush, render-thread lines would land in a later
    // capture, and without the drain, the unit's queued lines would.
    unit.kernelAdapter()->kernel().flushParameterLog();
    drainMainQueue();
}

} // namespace

// Every parameter as hosts see it: written out here from the product's table of parameters, apart
// from the code, so that a slip in either shows.
TEST(AudioUnitParameters, TheTreeHoldsTheFiftyThreeParametersInSixGroups)
{
    // One expected parameter; the minimum is 0 for every row, so only the maximum is listed.
    struct Row {
        std::uint64_t address;
        std::string identifier;
        float max;
        AudioUnitParameterUnit unit;
        float initial;
    };
    // Short aliases keep each row of the table on one short entry.
    constexpr auto B = kAudioUnitParameterUnit_Boolean, G = kAudioUnitParameterUnit_Generic,
                   I = kAudioUnitParameterUnit_Indexed;
    // The global group: addresses 0 to 17 run one by one, 18 rows in all.
    std::vector<std::vector<Row>> groups = {{
        {0, "kBypass", 1, B, 0},          {1, "kAudition", 1, B, 0},         {2, "kFinalLimiter", 1, B, 1},
        {3, "kMetersOffOn", 1, B, 1},     {4, "kFreqsOffOn", 1, B, 0},       {5, "kFrequency1", 1, G, 0.32f},
        {6, "kFrequency2", 1, G, 0.48f},  {7, "kFrequency3", 1, G, 0.65f},   {8, "kFrequency4", 1, G, 0.82f},
        {9, "kCompander1Active", 1, B, 1}, {10, "kCompander2Active", 1, B, 1}, {11, "kCompander3Active", 1, B, 1},
        {12, "kCompander4Active", 1, B, 1}, {13, "kCompander5Active", 1, B, 1}, {14, "kContrast", 1, G, 0.8f},
        {15, "kMainColorR", 1, G, 0.335f}, {16, "kMainColorG", 1, G, 0.439f}, {17, "kMainColorB", 1, G, 0.899f},
    }};
    // Each band's seven parameters sit at band × 1000 + 1 … + 7, e.g. band 3's attack at 3001 and
    // its mode at 3007; 18 + 5 × 7 = 53 parameters.
    for (int b = 1; b <= 5; ++b) {
        const std::string n = std::to_string(b);
        const std::uint64_t base = std::uint64_t(b) * 1000;
        groups.push_back({{base + 1, "kCompander" + n + "Attack", 1, G, 0.1f},
                          {base + 2, "kCompander" + n + "Release", 1, G, 0.5f},
                          {base + 3, "kCompander" + n + "Threshold", 1, G, 0.8f},
                          {base + 4, "kCompander" + n + "Ratio", 1, G, 0.5f},
                          {base + 5, "kCompander" + n + "Gain", 1, G, 0.6f},
                          {base + 6, "kCompander" + n + "Mix", 1, G, 1.0f},
                          {base + 7, "kCompander" + n + "Mode", 4, I, 0.0f}});
    }
    // Identifier and display name of each group, in the order the tree holds its children.
    const std::vector<std::pair<std::string, std::string>> groupNames = {
        {"kGlobalParameters", "Orv Zelk Pro Global"}, {"kBand1", "Orv Zelk Band 1"}, {"kBand2", "Orv Zelk Band 2"},
        {"kBand3", "Orv Zelk Band 3"}, {"kBand4", "Orv Zelk Band 4"}, {"kBand5", "Orv Zelk Band 5"}};

    const auto unit = orv::test::makeUnit();
    const auto tree = unit->parameterTree();
    ASSERT_EQ(tree->children().size(), 6u);
    EXPECT_EQ(tree->allParameters().size(), 53u);
    for (std::size_t g = 0; g < 6; ++g) {
        const auto* group = dynamic_cast<const AUParameterGroup*>(tree->children()[g].get());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->identifier(), groupNames[g].first);
        EXPECT_EQ(group->displayName(), groupNames[g].second);
        ASSERT_EQ(group->children().size(), groups[g].size());
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            const Row& row = groups[g][i];
            const auto* p = dynamic_cast<const AUParameter*>(group->children()[i].get());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->address(), row.address);
            EXPECT_EQ(p->identifier(), row.identifier);
            // Only the bypass parameter shows a display name other than its identifier.
            EXPECT_EQ(p->displayName(), row.address == 0 ? "Bypass" : row.identifier);
            EXPECT_EQ(p->minValue(), 0.0f);
            EXPECT_EQ(p->maxValue(), row.max) << row.identifier;
            EXPECT_EQ(p->unit(), row.unit) << row.identifier;
            // The flags are compared as one raw value, so any added or dropped flag fails.
            EXPECT_EQ(p->flags(), 0xC0000000u);
            EXPECT_FALSE(p->unitName());
            EXPECT_FALSE(p->valueStrings());
            EXPECT_FALSE(p->dependentParameters());
            // The initial value the tree reports must match the table, so tree and kernel agree
            // from the start.
            EXPECT_EQ(p->value(), row.initial) << row.identifier; // read from the kernel
        }
    }
    // Addresses just outside the table: 18 is past the globals, 1000 and 2000 are band bases with
    // no parameter, 1008 is past band 1's seven, 5008 is past band 5, and 6001 would be a sixth
    // band.
    for (std::uint64_t unknown : {18ull, 1000ull, 1008ull, 2000ull, 5008ull, 6001ull})
        EXPECT_EQ(tree->parameterWithAddress(unknown), nullptr) << unknown;
}

TEST(AudioUnitParameters, CreationPushesEveryInitialValueOnceInTreeOrder)
{
    drainMainQueue(); // lines an earlier test of this process left queued are not this unit's
    PrintCapture capture;
    const auto unit = orv::test::makeUnit();
    const auto lines = capture.lines();
    // Checked first so the indexing below cannot run past the end; 3 opening lines plus 53 pushes
    // make 56.
    ASSERT_GE(lines.size(), 56u);
    EXPECT_EQ(lines[0], "AUExtension::init()");
    EXPECT_EQ(lines[1], "LMBX : ovVl");
    // The analyzer line is matched by its prefix only, since the rest of the line is not fixed
    // here.
    EXPECT_EQ(lines[2].rfind("DIAGNOSTICS: FFT Analyzer loaded. [ ", 0), 0u) << "the kernel is built next";

    std::vector<std::string> expected;
    // The expected lines come from the tree's own order and values, so the push must follow tree
    // order and carry the values the kernel holds.
    for (const auto& parameter : unit->parameterTree()->allParameters())
        expected.push_back(receivedLine(parameter->address(), parameter->value()));
    EXPECT_EQ(linesStartingWith(lines, "unit received parameter"), expected);
    // The push comes right after the kernel is built, before anything the limiter wrapper prints.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 56), expected);
    EXPECT_EQ(lines[56], "System Peak Limiter AudioUnit created and initialized.");
    // 60 lines: the 56 above, the limiter's line, and three more whose text is not checked.
    EXPECT_EQ(lines.size(), 60u);

    // The limiter's report is queued for the main thread: 84 lines once it runs.
    capture.clear();
    drainMainQueue();
    const auto queued = capture.lines();
    // Nothing of the report is printed before the drain, so it arrives as 84 separate lines.
    EXPECT_EQ(queued.size(), 84u);
}

TEST(AudioUnitParameters, WritesReachTheKernelOnceThroughTheTreeAndOnceMoreDirectly)
{
    const auto unit = orv::test::makeUnit();
    const auto tree = unit->parameterTree();
    int heard = 0;
    // The observer only counts calls; the cases below reset the count before each write.
    const auto token = tree->token([&](AUParameterAddress, AUValue) { ++heard; });

    // kernelLines counts the kernel's "unit received parameter" lines; observed counts observer
    // calls.
    struct Case {
        const char* what;
        std::function<void()> write;
        int kernelLines;
        int observed;
    };
    // The cases run in order on one unit: after the tree write sets 0.4, writing 0.4 again reaches
    // the kernel once with no notification; writing 0.5 reaches it twice and notifies once;
    // unknown addresses reach neither.
    const std::vector<Case> cases = {
        {"tree write", [&] { tree->parameterWithAddress(kFrequency1)->setValue(0.4f); }, 1, 1},
        {"editor write, same value", [&] { unit->setParameter(kFrequency1, 0.4f); }, 1, 0},
        {"editor write, new value", [&] { unit->setParameter(kFrequency1, 0.5f); }, 2, 1},
        {"editor write, no such address", [&] { unit->setParameter(18, 0.5f); }, 0, 0},
        {"editor write, gap between bands", [&] { unit->setParameter(1008, 0.5f); }, 0, 0},
        {"editor write, negative address", [&] { unit->setParameter(-5, 0.5f); }, 0, 0},
    };
    for (const auto& c : cases) {
        PrintCapture capture;
        heard = 0;
        c.write();
        EXPECT_EQ(int(linesStartingWith(capture.lines(), "unit received parameter").size()), c.kernelLines) << c.what;
        EXPECT_EQ(heard, c.observed) << c.what;
    }
    // The last accepted write holds; unknown addresses, including a negative one, read back as 0.
    EXPECT_EQ(unit->getParameter(kFrequency1), 0.5f);
    EXPECT_EQ(unit->getParameter(18), 0.0f);
    EXPECT_EQ(unit->getParameter(-1), 0.0f);
    // Removed before the unit goes away, so the observer, which refers to this test's local count,
    // is not called again.
    tree->removeParameterObserver(token);
}

TEST(AudioUnitParameters, WatchersAreToldTheValueInForceNeverTheValueWritten)
{
    // A non-number, an infinity or a split point outside 0 … 1 is ignored, any other value is held
    // to its parameter's range: watchers hear what the tree then reads, as the kernel holds it.
    const auto unit = orv::test::makeUnit();
    const auto tree = unit->parameterTree();
    std::vector<std::pair<AUParameterAddress, AUValue>> heard;
    const auto token = tree->token([&](AUParameterAddress address, AUValue value) { heard.emplace_back(address, value); });
    const float inf = std::numeric_limits<float>::infinity();
    const float biggest = std::numeric_limits<float>::max();
    struct Case {
        std::uint64_t address;
        float written;
        float inForce;
    };
    // Order matters: frequency 1 keeps its initial 0.32 through every rejected write; ratio 5
    // clamps to 1 and −3 to 0, then NaN and infinities keep the 0.5 before them; mode clamps the
    // largest float to its maximum of 4.
    const Case cases[] = {
        {kFrequency1, 5, 0.32f},        {kFrequency1, -3, 0.32f},     {kFrequency1, inf, 0.32f},
        {kFrequency1, -biggest, 0.32f}, {kFrequency1, NAN, 0.32f},   {kFrequency1, 0.25f, 0.25f},
        {kCompander2Ratio, 5, 1},       {kCompander2Ratio, -3, 0},    {kCompander2Ratio, 0.5f, 0.5f},
        {kCompander2Ratio, NAN, 0.5f},  {kCompander2Ratio, inf, 0.5f}, {kCompander2Ratio, -inf, 0.5f},
        {kCompander2Mode, biggest, 4},  {kCompander2Mode, 2, 2},      {kCompander2Mode, NAN, 2},
    };
    for (const Case& c : cases) {
        heard.clear();
        tree->parameterWithAddress(c.address)->setValue(c.written);
        EXPECT_EQ(tree->parameterWithAddress(c.address)->value(), c.inForce) << c.address << " " << c.written;
        // Even a rejected write notifies exactly once, with the value in force rather than the one
        // written.
        EXPECT_EQ(heard, (std::vector<std::pair<AUParameterAddress, AUValue>>{{c.address, c.inForce}}))
            << c.address << " " << c.written;
    }
    tree->removeParameterObserver(token);
}

TEST(AudioUnitParameters, DisplayTextOfTheCurrentOrAGivenValue)
{
    const auto unit = orv::test::makeUnit();
    const auto parameter = unit->parameterTree()->parameterWithAddress(kFrequency3);
    // A null pointer asks for the current value, 0.65 here.
    EXPECT_EQ(parameter->string(nullptr), "0.65");
    const AUValue given = 0.125f;
    // 0.125 is exact in a float and is shown as 0.12, so two decimals round the tie down rather
    // than up.
    EXPECT_EQ(parameter->string(&given), "0.12");
    const auto mode = unit->parameterTree()->parameterWithAddress(kCompander2Mode);
    const AUValue three = 3;
    // An indexed parameter is shown with two decimals like the others, not as a plain index.
    EXPECT_EQ(mode->string(&three), "3.00");

    // Two decimals wherever a float holds every whole number (up to 2^24); past it the shortest
    // text that reads back as the value, never a text cut short.
    const float biggest = std::numeric_limits<float>::max();
    // 16777216 is 2^24 and still gets two decimals; 16777218 is past it and gets the shortest text
    // that reads back; infinity prints as "inf".
    const std::pair<AUValue, std::string> cases[] = {
        {-0.5f, "-0.50"},          {12345.678f, "12345.68"},     {16777216, "16777216.00"},
        {-16777216, "-16777216.00"}, {16777218, "1.6777218e+07"}, {1e20f, "1e+20"},
        {biggest, "3.4028235e+38"},  {-biggest, "-3.4028235e+38"}, {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases) {
        const std::string shown = parameter->string(&value);
        EXPECT_EQ(shown, text) << value;
        // The read-back check applies only to finite values past 2^24, where the shorter format is
        // used.
        if (std::isfinite(value) && std::abs(value) > 16777216) {
            EXPECT_EQ(std::strtof(shown.c_str(), nullptr), value) << shown << " reads back as the value";
        }
    }
}

TEST(AudioUnitLifeCycle, AllocationLogsItsStepsAndConfiguresTheLimiter)
{
    // Runs once without and once with host blocks, since only the three block lines differ.
    for (const bool withHostBlocks : {false, true}) {
        auto unit = orv::test::makeUnit();
        unit->setMaximumFramesToRender(512);
        // The output is 44100 Hz while the wrapped limiter's input reports 48000 before
        // allocation, so the log shows the rate change.
        unit->outputBusses()[0].setFormat(AVAudioFormat(44100, 2));
        if (withHostBlocks) {
            unit->setMusicalContextBlock(AUHostMusicalContextBlock(
                [](double*, double*, NSInteger*, double*, NSInteger*, double*) { return true; }));
            unit->setTransportStateBlock(
                AUHostTransportStateBlock([](AUHostTransportStateFlags*, double*, double*, double*) { return true; }));
            unit->setMIDIOutputEventBlock(
                AUMIDIOutputEventBlock([](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) { return 0; }));
        }
        // Lines left from creation are drained so the capture holds allocation only.
        drainMainQueue();
        PrintCapture capture;
        unit->allocateRenderResources();
        // Allocation prints nothing directly; every line is queued and appears only after the
        // drain.
        EXPECT_TRUE(capture.lines().empty()) << "every line goes through the main queue";
        drainMainQueue();

        const char* defined = withHostBlocks ? "AUExtension: The property '%s' is defined."
                                             : "AUExtension: WARNING: The property '%s' is NOT defined.";
        auto blockLine = [&](const char* name) {
            char line[128];
            std::snprintf(line, sizeof line, defined, name);
            return std::string(line);
        };
        // The full allocation log, in order; both the output bus count and the MIDI output block
        // getter are logged each time they are read.
        const std::vector<std::string> expected = {
            "AUExtension::allocateRenderResources()",
            "AUExtension::outputBusses: 1",
            "AUExtension::outputBusses: 1",
            blockLine("musicalContextBlock"),
            blockLine("transportStateBlock"),
            // The unit offers no scheduling block of its own.
            "AUExtension: WARNING: The property 'scheduleMIDIEventBlock' is NOT defined.",
            "AUExtension::midiOutputEventBlock (get) ",
            "AUExtension::midiOutputEventBlock (get) ",
            blockLine("midiOutputEventBlock"),
            "AUExtension: Native wrapped unit input samplerate (prior): 48000.0.",
            "AUExtension: Native wrapped unit output samplerate (prior): 44100.0.",
            "AUExtension::outputBusses: 1",
            "AUExtension::outputBusses: 1",
            "AUExtension: New wrapped unit input samplerate: 44100.0.",
            "AUExtension: New wrapped unit output samplerate: 44100.0.",
        };
        EXPECT_EQ(capture.lines(), expected) << (withHostBlocks ? "with host blocks" : "without host blocks");

        // Allocation sets the limiter's attack, decay and pre-gain to these values.
        EXPECT_EQ(unit->effect()->attackTime(), 0.03);
        EXPECT_EQ(unit->effect()->decayTime(), 0.06);
        EXPECT_EQ(unit->effect()->preGain(), -0.01);
        EXPECT_EQ(unit->wrapped()->inputBusses()[0].format().sampleRate(), 44100.0);
        // At 44100 Hz, half the rate is 22050, which band 5's frequency reads after allocation.
        EXPECT_EQ(unit->getFrequency(5), 22050.0f) << "the kernel runs at the host's rate";
        EXPECT_EQ(unit->getSamplerate(), 44100.0);
    }
}

TEST(AudioUnitLifeCycle, PropertiesAndTheirLines)
{
    auto unit = orv::test::makeUnit();
    drainMainQueue();
    PrintCapture capture;
    // Each query below prints one line, in the order checked at the end.
    EXPECT_TRUE(unit->isMusicDeviceOrEffect());
    EXPECT_EQ(unit->virtualMIDICableCount(), 1);
    EXPECT_EQ(unit->midiOutputNames(), std::vector<std::string>{"Orv Zelk Pro MIDI Out"});
    EXPECT_TRUE(unit->canPerformInput());
    EXPECT_TRUE(unit->canPerformOutput());
    EXPECT_TRUE(unit->canProcessInPlace());
    EXPECT_EQ(unit->channelCapabilities(), (std::vector<NSNumber>{2, 2}));
    EXPECT_TRUE(unit->parametersForOverview(7).empty());
    EXPECT_TRUE(unit->supportedViewConfigurations({{400, 300, false}}).indexes.empty());
    const auto tree = unit->parameterTree();
    // Setting a new tree is logged but not kept; the unit still returns its own tree.
    unit->setParameterTree(std::make_shared<AUParameterTree>());
    EXPECT_EQ(unit->parameterTree(), tree);
    // A channel map set on the unit is not kept; it reads back as empty.
    unit->setChannelMap(std::vector<NSNumber>{1, 0});
    EXPECT_FALSE(unit->channelMap());
    unit->setShouldBypassEffect(true);
    unit->reset();
    EXPECT_TRUE(unit->kernelAdapter()->shouldBypassEffect()) << "reset leaves the bypass on";
    // The frame limit is passed to both the kernel adapter and the wrapped limiter.
    unit->setMaximumFramesToRender(1024);
    EXPECT_EQ(unit->kernelAdapter()->maximumFramesToRender(), 1024u);
    EXPECT_EQ(unit->wrapped()->maximumFramesToRender(), 1024u) << "the limiter renders as much as the kernel";
    drainMainQueue();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "AUExtension::isMusicDeviceOrEffect: true",
                                   "AUExtension::virtualMIDICableCount: 1",
                                   "AUExtension::midiOutputNames: [\"Orv Zelk Pro MIDI Out\"]",
                                   "AUExtension::canPerformInput: true",
                                   "AUExtension::canPerformOutput: true",
                                   "AUExtension::canProcessInPlace() true",
                                   "AUExtension::channelCapabilities() [2, 2]",
                                   "AUExtension::parametersForOverview()",
                                   "AUExtension::supportedViewConfigurations()",
                                   "AUExtension::parameterTree (set) !!!",
                                   "AUExtension::shouldBypassEffect (did set)",
                                   "AUExtension::reset()",
                                   "AUExtension::maximumFramesToRender (set): 1024",
                               }));
}

TEST(AudioUnitRender, BlockCasesTable)
{
    // Peak 1.8 is well above 1, so the ceiling test can tell whether the limiter ran.
    const StereoSignal loud = StereoSignal::sine(2048, 1.8, 220.0);
    struct Case {
        const char* what;
        float finalLimiter;
        NSInteger bus;
        AUAudioFrameCount frames;
        bool withPull;
        AUAudioUnitStatus status;
        std::vector<std::string> lines;
        bool outputTouched;
        bool withinCeiling;
    };
    // A bus other than 0 prints a line and leaves the output untouched; final-limiter values of 0
    // and 0.5 both count as off; 513 frames exceeds the 512 allocated, so the render fails with
    // -10874; with no pull block the input is silent.
    const std::vector<Case> cases = {
        {"bus 1", 1.0f, 1, 256, true, 0, {"AUExtension:: We have a got a bus number != 0 : 1"}, false, true},
        {"limiter off", 0.0f, 0, 256, true, 0, {}, true, false},
        {"limiter at 0.5 counts as off", 0.5f, 0, 256, true, 0, {}, true, false},
        {"limiter on", 1.0f, 0, 256, true, 0, {}, true, true},
        {"too many frames, limiter off", 0.0f, 0, 513, true, kAudioUnitErr_TooManyFramesToProcess,
         {"AUExtension::ERROR: We have a problem with the kernel! -10874"}, false, true},
        {"too many frames, limiter on", 1.0f, 0, 513, true, kAudioUnitErr_TooManyFramesToProcess,
         {"AUExtension::ERROR: We have a problem with the kernel! -10874"}, false, true},
        {"no pull block: silent input", 1.0f, 0, 256, false, 0, {}, true, true},
    };
    for (const auto& c : cases) {
        // A fresh unit per case at 48000 Hz, with at most 512 frames per render.
        auto unit = orv::test::makeAllocatedUnit(48000.0, 512);
        unit->setParameter(kFinalLimiter, c.finalLimiter);
        for (int b = 1; b <= 5; ++b)
            unit->setParameter(std::int32_t(bandParameterAddress(b, 6)), 0.0f); // dry bands: level as fed
        const auto block = unit->internalRenderBlock();
        // Lines from setup are flushed before the capture so only the render's lines are compared.
        flushLogs(*unit);
        PrintCapture capture;

        // Filling the output with 7.0 marks it: any other value afterwards means the render wrote
        // there.
        std::vector<float> left(c.frames, 7.0f), right(c.frames, 7.0f);
        StereoAudioBufferList out;
        setStereoBuffers(out, left.data(), right.data(), c.frames);
        orv::test::PullFromSource feed(loud);
        const AURenderPullInputBlock pull = c.withPull ? feed.block() : AURenderPullInputBlock{};
        AudioTimeStamp stamp;
        AudioUnitRenderActionFlags flags = 0;
        const auto status = block(&flags, &stamp, c.frames, c.bus, out.list(), nullptr, pull);
        // Flushed after the render so its lines land in this capture.
        flushLogs(*unit);

        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(capture.lines(), c.lines) << c.what;
        const bool touched = std::any_of(left.begin(), left.end(), [](float v) { return v != 7.0f; });
        EXPECT_EQ(touched, c.outputTouched) << c.what;
        if (c.outputTouched) {
            float peak = 0;
            for (std::size_t i = 0; i < c.frames; ++i)
                peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            // The peak stays at or below 1 only where the limiter runs, given the 1.8 input.
            EXPECT_EQ(peak <= 1.0f, c.withinCeiling) << c.what << " peak " << peak;
            if (!c.withPull) {
                EXPECT_EQ(peak, 0.0f) << c.what;
            }
        }
    }
}

TEST(AudioUnitRender, ParameterEventsReachTheKernelNotTheLimiter)
{
    auto unit = orv::test::makeAllocatedUnit();
    AURenderEvent event;
    // One parameter event for band 2's gain, value 0.25, handed to the render with the audio.
    event.parameter = {nullptr, 100, AURenderEventType::Parameter, {}, 0, kCompander2Gain, 0.25f};
    const StereoSignal input = StereoSignal::sine(512, 0.3, 440.0);
    AUAudioUnitStatus status = 0;
    orv::test::renderThrough(unit->internalRenderBlock(), input, 512, &status, &event);
    EXPECT_EQ(status, 0);
    // After the render the kernel holds the event's value.
    EXPECT_EQ(unit->getParameter(kCompander2Gain), 0.25f);
}

// With the final limiter on, the host hears the kernel's result through the limiter — not the
// limiter applied to the host's dry input. Audition makes the two clearly different.
TEST(AudioUnitRender, TheLimiterLimitsTheKernelsOutput)
{
    // 8192 frames at peak 1.6, rendered in 512-frame slices, 16 renders in all.
    const StereoSignal input = StereoSignal::sine(8192, 1.6, 180.0);
    // Audition on and all band thresholds at 0 make the kernel's output clearly differ from its
    // input.
    auto configure = [](Orv_Zelk_Pro_Extension_AudioUnit& unit, float limiter) {
        unit.setParameter(kAudition, 1.0f);
        unit.setParameter(kFinalLimiter, limiter);
        for (int b = 1; b <= 5; ++b)
            unit.setParameter(std::int32_t(bandParameterAddress(b, 3)), 0.0f); // low thresholds: audible change
    };
    auto unit = orv::test::makeAllocatedUnit();
    configure(*unit, 1.0f);
    const StereoSignal limited = orv::test::renderThrough(unit->internalRenderBlock(), input, 512);

    auto kernelOnly = orv::test::makeAllocatedUnit();
    configure(*kernelOnly, 0.0f);
    const StereoSignal kernelResult = orv::test::renderThrough(kernelOnly->internalRenderBlock(), input, 512);

    // The same limiter, on its own, fed first the kernel's result and then the dry input.
    auto limitAlone = [](const StereoSignal& signal) {
        AUPeakLimiter limiter;
        const auto unit = limiter.auAudioUnit();
        unit->setMaximumFramesToRender(512);
        unit->inputBusses()[0].setFormat(AVAudioFormat(48000, 2));
        unit->outputBusses()[0].setFormat(AVAudioFormat(48000, 2));
        unit->allocateRenderResources();
        limiter.setAttackTime(0.1);
        limiter.setDecayTime(0.1);
        limiter.setPreGain(-0.01);
        return orv::test::renderThrough(unit->internalRenderBlock(), signal, 512);
    };
    const StereoSignal expected = limitAlone(kernelResult);
    const StereoSignal limitedInput = limitAlone(input);

    double maxDifference = 0, inputDifference = 0;
    for (std::size_t i = 0; i < input.frames(); ++i) {
        maxDifference = std::max({maxDifference, double(std::fabs(limited.left[i] - expected.left[i])),
                                  double(std::fabs(limited.right[i] - expected.right[i]))});
        inputDifference = std::max(inputDifference, double(std::fabs(limited.left[i] - limitedInput.left[i])));
    }
    // Bit-for-bit equal: the unit's output is the limiter applied to the kernel's result.
    EXPECT_EQ(maxDifference, 0.0);
    // And clearly not the limiter applied to the dry input.
    EXPECT_GT(inputDifference, 0.1);
}

TEST(AudioUnitRender, RenderingAllocatesNothing)
{
    ORV_REQUIRE_RT_PROBES();
    auto unit = orv::test::makeAllocatedUnit();
    unit->setParameter(kFreqsOffOn, 1.0f);
    const auto block = unit->internalRenderBlock();
    const StereoSignal input = StereoSignal::sine(512, 0.5, 300.0);
    std::vector<float> left(512), right(512);
    StereoAudioBufferList out;
    setStereoBuffers(out, left.data(), right.data(), 512);
    orv::test::PullFromSource feed(input);
    const auto pull = feed.block();
    AUAudioUnitStatus status = 0;
    AudioTimeStamp stamp;
    AudioUnitRenderActionFlags flags = 0;
    // Four renders before counting, so work done on first use is not counted.
    for (int warmup = 0; warmup < 4; ++warmup)
        status |= block(&flags, &stamp, 512, 0, out.list(), nullptr, pull);
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    // Fifty renders counted by both probes.
    for (int i = 0; i < 50; ++i)
        status |= block(&flags, &stamp, 512, 0, out.list(), nullptr, pull);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
    EXPECT_EQ(status, 0);
}

TEST(AudioUnitEditorAccess, MetersAndSpectrumFollowTheRender)
{
    auto unit = orv::test::makeAllocatedUnit();
    unit->setParameter(kFreqsOffOn, 1.0f);
    // One second at 48000 Hz of a 1 kHz sine at peak 0.5.
    const StereoSignal input = StereoSignal::sine(48000, 0.5, 1000.0);
    orv::test::renderThrough(unit->internalRenderBlock(), input, 512);
    float outputs = 0;
    for (int band = 1; band <= 5; ++band)
        outputs = std::max(outputs, unit->getOutputValue1(band));
    EXPECT_GT(outputs, 0.1f);
    // Band 0 and dynamics slot 6 are outside bands 1 to 5 and read 0.
    EXPECT_EQ(unit->getOutputValue1(0), 0.0f);
    EXPECT_EQ(unit->getDynamicsValue1(6), 0.0f);
    const float* magnitudes = unit->getMagnitudes();
    ASSERT_NE(magnitudes, nullptr);
    // 2049 bins, 4096 / 2 + 1; each spans 48000 / 4096 ≈ 11.7 Hz, so 1 kHz falls at about bin 85,
    // near 996 Hz, within one bin.
    const int peakBin = int(std::max_element(magnitudes, magnitudes + 2049) - magnitudes);
    EXPECT_NEAR(peakBin * 48000.0 / 4096.0, 1000.0, 48000.0 / 4096.0);
    EXPECT_NE(unit->getFrequencyScale(), nullptr);
    EXPECT_EQ(unit->getFrequency(1), unit->getChromaticFrequency(1));
    // The solo band is reported at once, but the kernel's solo mode changes only at the next
    // render.
    unit->setSolo(3, true);
    EXPECT_EQ(unit->getSolo(), 3) << "answered at once, before a render applies it";
    orv::test::renderThrough(unit->internalRenderBlock(), input, 512);
    EXPECT_EQ(unit->kernelAdapter()->kernel().multiband().fSoloMode, 3.0f);
    // Turning off band 2 clears solo even though band 3 was the soloed one, so solo reads 0.
    unit->setSolo(2, false);
    EXPECT_EQ(unit->getSolo(), 0);
    orv::test::renderThrough(unit->internalRenderBlock(), input, 512);
    EXPECT_EQ(unit->kernelAdapter()->kernel().multiband().fSoloMode, 0.0f);
}
