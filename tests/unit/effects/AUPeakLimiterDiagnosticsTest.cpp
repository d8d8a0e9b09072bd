/*
 * Checks the text reports that the peak-limiter wrapper writes about a node, an audio unit and a
 * bus. Each report is built when it is asked for and written as lines on the main queue, so a test
 * captures printed output, drains the queue and compares the lines with exact expected lists.
 * `limiterReport` and `limiterBusLines` give the expected report of the platform limiter as
 * created. `FullUnit` sets or overrides every value the unit report reads, so every kind of value
 * shows up. The fixture drains the main queue around each test so that each capture holds only
 * that test's lines.
 */
#include "src/unit/effects/AUPeakLimiter.h"

#include "platform/audiounit/AudioComponentRegistry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <thread>

using namespace platform;
using Lines = std::vector<std::string>;

namespace {

// One entry of the line list that opens and closes a node report. It is compared as a single
// element even though it holds embedded newlines.
const std::string framing = "\nAUPeakLimiter::nodeDiagnostics(): ---------------------------------------------\n";

// Formats a pointer as the report prints component handles: "0x", then 16 hex digits padded with
// zeros. A null pointer gives 0x0000000000000000, which the bare-unit test expects.
std::string handleText(const void* pointer)
{
    std::ostringstream text;
    // The pointer goes through `std::uintptr_t`, so the hex shows the address value itself.
    text << "0x" << std::hex << std::setw(16) << std::setfill('0') << reinterpret_cast<std::uintptr_t>(pointer);
    return text.str();
}

// Copies `count` lines starting at `from`. The caller must make sure `from + count` is at most
// `lines.size()`, which is why the tests assert the total size before slicing.
Lines slice(const Lines& lines, std::size_t from, std::size_t count)
{
    return Lines(lines.begin() + std::ptrdiff_t(from), lines.begin() + std::ptrdiff_t(from + count));
}

// The 15 lines of a bus of the platform limiter as it stands after creation.
Lines limiterBusLines(const std::string& type)
{
    // The order is the bus report's order: type, latency, nine format lines, then index, enabled,
    // maximum channel count, name and allocation flag. Later tests reach these entries by
    // position, for example index 8 for the sample rate and 13 for the name.
    return {
        " --- bus 0 type: " + type,
        " --- bus 0 representation latency: 0.0",
        " --- bus 0 format: <AVAudioFormat: 2 ch, 48000 Hz, Float32, deinterleaved>",
        " --- bus 0 format channel count: 2",
        " --- bus 0 format common format: pcmFormatFloat32",
        " --- bus 0 format channel layout: nil",
        " --- bus 0 format interleaved: false",
        " --- bus 0 format standard: true",
        " --- bus 0 format samplerate: 48000.0",
        " --- bus 0 format settings: [\"AVFormatIDKey\": 1819304813, \"AVSampleRateKey\": 48000.0, "
        "\"AVNumberOfChannelsKey\": 2, \"AVLinearPCMBitDepthKey\": 32, \"AVLinearPCMIsFloatKey\": true, "
        "\"AVLinearPCMIsNonInterleaved\": true, \"AVLinearPCMIsBigEndianKey\": false]",
        " --- bus 0 index: 0",
        " --- bus 0 enabled: true",
        " --- bus 0 max. channel count: 2",
        " --- bus 0 name: none",
        " --- bus 0 should allocate buffer: true",
    };
}

// The complete node report of the platform limiter right after the wrapper has made it.
Lines limiterReport(const AUAudioUnit& unit)
{
    // The component line depends on the running unit's handle, so the expected list is built from
    // `unit` rather than held as a constant.
    Lines lines = {
        framing,
        " - node name: AUPeakLimiter",
        " - node unit: <AUAudioUnit: 'Apple: AUPeakLimiter', aufx lmtr appl>",
        " -- unit all parameter values: false",
        " -- unit name: AUPeakLimiter",
        " -- unit short name: none",
        " -- unit can process inplace: true",
        " -- unit channel capabilities: Optional([2, 2])",
        " -- unit channel map: nil",
        " -- unit component: " + handleText(unit.component()),
        " -- unit component description: AudioComponentDescription(componentType: 1635083896, "
        "componentSubType: 1819112562, componentManufacturer: 1634758764, componentFlags: 0, componentFlagsMask: 0)",
        " -- unit component name: Apple: AUPeakLimiter",
        " -- unit component version: 1",
        " -- unit context name: none",
        " -- unit current preset: nil",
        " -- unit .factory presets: nil",
        " -- unit input busses: <AUAudioUnitBusArray: input, 1 bus>",
        " -- unit input bus count: 1",
        " -- unit input bus type: input",
    };
    // These 18 entries plus the framing line put the input bus lines at indices 19 to 33. The test
    // that changes values later looks up index 32, the input bus name, from this layout.
    for (auto& line : limiterBusLines("input"))
        lines.push_back(line);
    // The unit lines between the input bus and the output bus. The output bus lines then start at
    // index 46.
    for (const char* line : {
             " -- unit music device: false",
             " -- unit rendering offline: false",
             " -- unit latency: 0.0",
             " -- unit manufacturer name: Apple",
             " -- unit max. frames to render: 4096",
             " -- unit midi buffer size: 0",
             " -- unit midi output event block: nil",
             " -- unit midi output names:[]",
             " -- unit musical context block: nil",
             " -- unit output busses: <AUAudioUnitBusArray: output, 1 bus>",
             " -- unit output bus count: 1",
             " -- unit output bus type: output",
         })
        lines.push_back(line);
    // The output bus lines fill indices 46 to 60, so their sample-rate line sits at 54.
    for (auto& line : limiterBusLines("output"))
        lines.push_back(line);
    // Thirteen more unit lines, then nine node lines. In that run, the node output bus format
    // lands at index 80.
    for (const char* line : {
             " -- unit parameters for overview: []",
             " -- unit parameter tree: Optional(<AUParameterTree: 3 parameters>)",
             " -- unit provides user interface: false",
             " -- unit render quality: 127",
             " -- unit resources allocated: false",
             " -- unit should bypass effect: false",
             " -- unit supported view configurations: 0 indexes",
             " -- unit suppoerts MPE: false",
             " -- unit supports user presets: false",
             " -- unit tail time: 0.0",
             " -- unit transport state block: nil",
             " -- unit user presets: []",
             " -- unit midi cable count: 0",
             " - node last render time: <AVAudioTime: hostTime 0, sampleTime invalid>",
             " - node latency: 0.0",
             " - node number of inputs: 1",
             " - node input bus 0 format: <AVAudioFormat: 2 ch, 48000 Hz, Float32, deinterleaved>",
             " - node input bus 0 name: none",
             " - node number of outputs: 1",
             " - node output bus 0 format: <AVAudioFormat: 2 ch, 48000 Hz, Float32, deinterleaved>",
             " - node output bus 0 name: none",
             " - node output presentation latency: 0.0",
         })
        lines.push_back(line);
    // The closing framing line brings the total to 84, the count the creation test asserts.
    lines.push_back(framing);
    return lines;
}

// A unit that has a value for everything the unit report asks, two input busses and one output bus.
class FullUnit : public AUAudioUnit {
public:
    // The fourth field of the description gives the component flags, which the unit report prints
    // as `componentFlags: 2`.
    FullUnit() : AUAudioUnit({fourCC("aumf"), fourCC("full"), fourCC("Test"), 2, 0})
    {
        const AVAudioFormat format(48000, 2);
        inputs_ = std::make_unique<AUAudioUnitBusArray>(
            this, AUAudioUnitBusType::input,
            std::vector<std::shared_ptr<AUAudioUnitBus>>{std::make_shared<AUAudioUnitBus>(format),
                                                         std::make_shared<AUAudioUnitBus>(format)});
        outputs_ = std::make_unique<AUAudioUnitBusArray>(
            this, AUAudioUnitBusType::output,
            std::vector<std::shared_ptr<AUAudioUnitBus>>{std::make_shared<AUAudioUnitBus>(format)});
        // The report takes the manufacturer from the part of the component name before ": " and
        // the unit name from the part after it. That is how "Maker: Full" becomes "Maker" and
        // "Full". The handle printed is the address of `record`.
        setComponentInfo(&record, "Maker: Full", 65536, {});
        setChannelMap(std::vector<NSNumber>{1, 0});
        setCurrentPreset(AUAudioUnitPreset{"Warm", 3});
        setContextName("Track 1");
        setParameterTree(AUParameterTree::createTree({AUParameterTree::createParameter(
            "gain", "Gain", 0, 0, 1, kAudioUnitParameterUnit_Generic, std::nullopt, 0)}));
        // Each block counts its calls, so the test can prove that the report only checks whether a
        // block is set and never runs it.
        setMIDIOutputEventBlock([this](AUEventSampleTime, std::uint8_t, NSInteger, const std::uint8_t*) {
            ++blockCalls;
            return noErr;
        });
        setMusicalContextBlock([this](double*, double*, NSInteger*, double*, NSInteger*, double*) {
            ++blockCalls;
            return true;
        });
        setTransportStateBlock([this](AUHostTransportStateFlags*, double*, double*, double*) {
            ++blockCalls;
            return true;
        });
        // Each setter moves a value away from the default a bare unit reports, so the test can
        // tell that the report reads the live value.
        setRenderingOffline(true);
        setRenderQuality(64);
        setMIDIOutputBufferSizeHint(256);
        setShouldBypassEffect(true);
        setMaximumFramesToRender(512);
        // The allocation is done last, after the maximum frame count is set. The test then checks
        // that writing a report leaves the resources allocated.
        allocateRenderResources();
    }

    AUAudioUnitBusArray& inputBusses() override { return *inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return *outputs_; }
    bool allParameterValues() const override { return true; }
    std::optional<std::string> audioUnitShortName() const override { return "Fl"; }
    bool canProcessInPlace() override { return true; }
    // These capability values are negative so the report's plain integer formatting can be seen.
    std::optional<std::vector<NSNumber>> channelCapabilities() override { return std::vector<NSNumber>{-1, -2}; }
    std::optional<std::vector<AUAudioUnitPreset>> factoryPresets() override
    {
        return std::vector<AUAudioUnitPreset>{{"A", 0}, {"B", 1}};
    }
    bool isMusicDeviceOrEffect() override { return true; }
    NSTimeInterval latency() const override { return 0.0015; }
    // The first name holds quotes, so the report's escaping of quotes inside a string can be
    // checked.
    std::vector<std::string> midiOutputNames() override { return {"Out \"1\"", "Out 2"}; }
    // Records each count it is asked for. The test expects a single request with count 1.
    std::vector<NSNumber> parametersForOverview(NSInteger count) override
    {
        overviewCounts.push_back(count);
        return {7};
    }
    bool providesUserInterface() const override { return true; }
    // Records how many configurations are offered. The returned set holds two indexes, which the
    // report prints as "2 indexes".
    IndexSet supportedViewConfigurations(const std::vector<AUAudioUnitViewConfiguration>& configurations) override
    {
        offeredConfigurations.push_back(configurations.size());
        return IndexSet{{4, 9}};
    }
    bool supportsMPE() const override { return true; }
    bool supportsUserPresets() override { return true; }
    NSTimeInterval tailTime() const override { return 1e-05; }
    std::vector<AUAudioUnitPreset> userPresets() override { return {{"Mine", -1}}; }
    NSInteger virtualMIDICableCount() override { return 2; }

    // Left default. Only its address matters, since the unit report prints it as the component
    // handle.
    AudioComponentRecord record;
    int blockCalls = 0;
    std::vector<NSInteger> overviewCounts;
    std::vector<std::size_t> offeredConfigurations;

private:
    std::unique_ptr<AUAudioUnitBusArray> inputs_;
    std::unique_ptr<AUAudioUnitBusArray> outputs_;
};

class AUPeakLimiterDiagnosticsTest : public testing::Test {
protected:
    // Drains the queue so that lines left queued by earlier work never reach this test's capture,
    // and none of this test's lines reach the next one.
    void SetUp() override { orv::test::drainMainQueue(); }
    void TearDown() override { orv::test::drainMainQueue(); }

    // What `report` prints: nothing at once, everything once the main queue has run.
    Lines printed(const std::function<void()>& report)
    {
        // Capture starts before `report` runs, so a line printed straight away would be caught by
        // the next check.
        orv::test::PrintCapture capture;
        report();
        // Report lines must only be queued at this point. Anything printed here means the report
        // wrote directly instead of going through the main queue.
        EXPECT_EQ(capture.lines(), Lines{}) << "report lines are queued, not printed at once";
        orv::test::drainMainQueue();
        return capture.lines();
    }

    AUPeakLimiter limiter;
};

TEST_F(AUPeakLimiterDiagnosticsTest, CreatingOnTheMainThreadPrintsTheDirectLinesThenTheWholeReport)
{
    orv::test::PrintCapture capture;
    // Creating and running the wrapper prints four direct lines, and its node report follows only
    // after the main queue runs.
    AUPeakLimiter created;
    AUAudioUnitBus kernelOutputBus(AVAudioFormat(48000, 2));
    created.run(kernelOutputBus);
    const Lines direct = {"System Peak Limiter AudioUnit created and initialized.", "CREATING AVAUDIO ENGINE ..",
                          "ATTACHING EFFECT ..", "DETACHING EFFECT .."};
    EXPECT_EQ(capture.lines(), direct);

    orv::test::drainMainQueue();
    const Lines report = limiterReport(*created.auAudioUnit());
    // Guards the element-by-element comparison below: a size mismatch stops the test here instead
    // of giving a long, unclear diff.
    ASSERT_EQ(report.size(), 84u);
    Lines expected = direct;
    expected.insert(expected.end(), report.begin(), report.end());
    EXPECT_EQ(capture.lines(), expected);
}

TEST_F(AUPeakLimiterDiagnosticsTest, NodeReportOfTheLimiterWithItsUnitAndBusReportsInside)
{
    const Lines lines = printed([&] { limiter.nodeDiagnostics(); });
    EXPECT_EQ(lines, limiterReport(*limiter.auAudioUnit()));
}

TEST_F(AUPeakLimiterDiagnosticsTest, UnitReportRendersEveryKindOfValue)
{
    FullUnit unit;
    const Lines lines = printed([&] { limiter.unitDiagnostics(unit); });
    // 41 unit lines plus three bus reports of 15 lines each: two input busses and one output bus,
    // so 86 in all.
    ASSERT_EQ(lines.size(), 41u + 3 * 15u);

    const Lines head = {
        " -- unit all parameter values: true",
        " -- unit name: Full",
        " -- unit short name: Fl",
        " -- unit can process inplace: true",
        " -- unit channel capabilities: Optional([-1, -2])",
        " -- unit channel map: Optional([1, 0])",
        " -- unit component: " + handleText(&unit.record),
        " -- unit component description: AudioComponentDescription(componentType: 1635085670, "
        "componentSubType: 1718971500, componentManufacturer: 1415934836, componentFlags: 2, componentFlagsMask: 0)",
        " -- unit component name: Maker: Full",
        " -- unit component version: 65536",
        " -- unit context name: Track 1",
        " -- unit current preset: Optional(<AUAudioUnitPreset: 'Warm', 3>)",
        " -- unit .factory presets: Optional([<AUAudioUnitPreset: 'A', 0>, <AUAudioUnitPreset: 'B', 1>])",
        " -- unit input busses: <AUAudioUnitBusArray: input, 2 busses>",
        " -- unit input bus count: 2",
        " -- unit input bus type: input",
    };
    const Lines middle = {
        " -- unit music device: true",
        " -- unit rendering offline: true",
        " -- unit latency: 0.0015",
        " -- unit manufacturer name: Maker",
        " -- unit max. frames to render: 512",
        " -- unit midi buffer size: 256",
        " -- unit midi output event block: Optional((Function))",
        " -- unit midi output names:[\"Out \\\"1\\\"\", \"Out 2\"]",
        " -- unit musical context block: Optional((Function))",
        " -- unit output busses: <AUAudioUnitBusArray: output, 1 bus>",
        " -- unit output bus count: 1",
        " -- unit output bus type: output",
    };
    const Lines tail = {
        " -- unit parameters for overview: [7]",
        " -- unit parameter tree: Optional(<AUParameterTree: 1 parameters>)",
        " -- unit provides user interface: true",
        " -- unit render quality: 64",
        " -- unit resources allocated: true",
        " -- unit should bypass effect: true",
        " -- unit supported view configurations: 2 indexes",
        " -- unit suppoerts MPE: true",
        " -- unit supports user presets: true",
        " -- unit tail time: 1e-05",
        " -- unit transport state block: Optional((Function))",
        " -- unit user presets: [<AUAudioUnitPreset: 'Mine', -1>]",
        " -- unit midi cable count: 2",
    };
    EXPECT_EQ(slice(lines, 0, 16), head);
    // The middle lines follow the 16 head lines and the two input bus reports of 15 lines each, at
    // index 46.
    EXPECT_EQ(slice(lines, 16 + 30, 12), middle);
    // The tail follows index 58, the 12 middle lines and the single output bus report, so it
    // starts at index 73.
    EXPECT_EQ(slice(lines, 16 + 30 + 12 + 15, 13), tail);

    // The bus reports stand right after the line on their array's bus type, bus after bus.
    const auto busReport = [&](std::size_t from, const std::string& prefix, const std::string& type) {
        // `rfind(prefix, 0) == 0` checks that a line starts with the prefix. A bus line without
        // the prefix gives `npos`.
        for (std::size_t i = 0; i < 15; ++i)
            EXPECT_EQ(lines[from + i].rfind(prefix, 0), 0u) << lines[from + i];
        EXPECT_EQ(lines[from], prefix + "type: " + type);
    };
    busReport(16, " --- bus 0 ", "input");
    busReport(31, " --- bus 1 ", "input");
    busReport(16 + 30 + 12, " --- bus 0 ", "output");

    // Asked, never called or changed.
    EXPECT_EQ(unit.overviewCounts, std::vector<NSInteger>{1});
    EXPECT_EQ(unit.offeredConfigurations, std::vector<std::size_t>{0});
    // No block was called, and the report did not release the allocated resources.
    EXPECT_EQ(unit.blockCalls, 0);
    EXPECT_TRUE(unit.renderResourcesAllocated());
}

TEST_F(AUPeakLimiterDiagnosticsTest, UnitReportOfABareUnitShowsNoneNilAndNoBusses)
{
    // A unit with an all-zero description and no busses, tree, presets or blocks. Every optional
    // value prints as "none" or "nil", and both bus arrays report zero busses.
    AUAudioUnit unit(AudioComponentDescription{});
    const Lines lines = printed([&] { limiter.unitDiagnostics(unit); });
    const Lines expected = {
        " -- unit all parameter values: false",
        " -- unit name: none",
        " -- unit short name: none",
        " -- unit can process inplace: false",
        " -- unit channel capabilities: nil",
        " -- unit channel map: nil",
        " -- unit component: 0x0000000000000000",
        " -- unit component description: AudioComponentDescription(componentType: 0, componentSubType: 0, "
        "componentManufacturer: 0, componentFlags: 0, componentFlagsMask: 0)",
        " -- unit component name: none",
        " -- unit component version: 0",
        " -- unit context name: none",
        " -- unit current preset: nil",
        " -- unit .factory presets: nil",
        " -- unit input busses: <AUAudioUnitBusArray: input, 0 busses>",
        " -- unit input bus count: 0",
        " -- unit input bus type: input",
        " -- unit music device: false",
        " -- unit rendering offline: false",
        " -- unit latency: 0.0",
        " -- unit manufacturer name: none",
        " -- unit max. frames to render: 4096",
        " -- unit midi buffer size: 0",
        " -- unit midi output event block: nil",
        " -- unit midi output names:[]",
        " -- unit musical context block: nil",
        " -- unit output busses: <AUAudioUnitBusArray: output, 0 busses>",
        " -- unit output bus count: 0",
        " -- unit output bus type: output",
        " -- unit parameters for overview: []",
        " -- unit parameter tree: nil",
        " -- unit provides user interface: false",
        " -- unit render quality: 127",
        " -- unit resources allocated: false",
        " -- unit should bypass effect: false",
        " -- unit supported view configurations: 0 indexes",
        " -- unit suppoerts MPE: false",
        " -- unit supports user presets: false",
        " -- unit tail time: 0.0",
        " -- unit transport state block: nil",
        " -- unit user presets: []",
        " -- unit midi cable count: 0",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(AUPeakLimiterDiagnosticsTest, BusReportShowsTheCallersIndexAndTheBusOwnValues)
{
    // Layout tag `(100 << 16) | 2` is 100 × 65536 + 2 = 6553602, the number the layout line
    // prints. The format is interleaved Int16, so its standard flag reads false.
    const AVAudioFormat format(AVAudioCommonFormat::pcmFormatInt16, 44100, 2, true, AVAudioChannelLayout{(100u << 16) | 2});
    auto first = std::make_shared<AUAudioUnitBus>(AVAudioFormat(44100, 2));
    auto side = std::make_shared<AUAudioUnitBus>(format);
    // `side` sits at position 1 of this array. The report prints that position on its index line,
    // while the caller's 7 appears only in the prefix.
    AUAudioUnitBusArray busses(nullptr, AUAudioUnitBusType::output, {first, side});
    side->setName("Side");
    side->setEnabled(false);
    side->setShouldAllocateBuffer(false);
    side->setMaximumChannelCount(2);
    side->setContextPresentationLatency(0.0125);

    const Lines lines = printed([&] { limiter.busDiagnostics(*side, 7); });
    const Lines expected = {
        " --- bus 7 type: output",
        " --- bus 7 representation latency: 0.0125",
        " --- bus 7 format: <AVAudioFormat: 2 ch, 44100 Hz, Int16, interleaved>",
        " --- bus 7 format channel count: 2",
        " --- bus 7 format common format: pcmFormatInt16",
        " --- bus 7 format channel layout: Optional(AVAudioChannelLayout(layoutTag: 6553602, channels: 2))",
        " --- bus 7 format interleaved: true",
        " --- bus 7 format standard: false",
        " --- bus 7 format samplerate: 44100.0",
        " --- bus 7 format settings: [\"AVFormatIDKey\": 1819304813, \"AVSampleRateKey\": 44100.0, "
        "\"AVNumberOfChannelsKey\": 2, \"AVLinearPCMBitDepthKey\": 16, \"AVLinearPCMIsFloatKey\": false, "
        "\"AVLinearPCMIsNonInterleaved\": false, \"AVLinearPCMIsBigEndianKey\": false]",
        " --- bus 7 index: 1",
        " --- bus 7 enabled: false",
        " --- bus 7 max. channel count: 2",
        " --- bus 7 name: Side",
        " --- bus 7 should allocate buffer: false",
    };
    EXPECT_EQ(lines, expected);

    // An empty name is a name: nothing follows the label.
    first->setName("");
    // Position 13 is the name line. A negative caller index is printed as given.
    EXPECT_EQ(printed([&] { limiter.busDiagnostics(*first, -1); })[13], " --- bus -1 name: ");
}

TEST_F(AUPeakLimiterDiagnosticsTest, BusReportOfEachBusTypeOfTheLimiter)
{
    AUAudioUnit& unit = *limiter.auAudioUnit();
    // Each bus report of the limiter's own busses must match `limiterBusLines`, the same 15 lines
    // embedded in the node report.
    EXPECT_EQ(printed([&] { limiter.busDiagnostics(unit.inputBusses()[0], 0); }), limiterBusLines("input"));
    EXPECT_EQ(printed([&] { limiter.busDiagnostics(unit.outputBusses()[0], 0); }), limiterBusLines("output"));
}

TEST_F(AUPeakLimiterDiagnosticsTest, LinesCarryTheValuesOfTheMomentTheyWereBuilt)
{
    AUAudioUnit& unit = *limiter.auAudioUnit();
    orv::test::PrintCapture capture;
    // The report is built at this point, before the changes below. Its lines wait on the main
    // queue until the drain.
    limiter.nodeDiagnostics();
    // Changed after the report was built but before it is written.
    unit.inputBusses()[0].setFormat(AVAudioFormat(96000, 2));
    unit.outputBusses()[0].setFormat(AVAudioFormat(96000, 2));
    unit.inputBusses()[0].setName("late");
    unit.setContextName("late");
    // Resources are allocated while the report is still queued, then released after the drain, so
    // that `limiterReport(unit)` shows "resources allocated: false" again, as the queued lines do.
    unit.allocateRenderResources();
    orv::test::drainMainQueue();
    unit.deallocateRenderResources();
    // The lines written after the changes still show 48000 Hz, the original names and unallocated
    // resources. This proves that each line holds the value from when it was built, not from when
    // it was written.
    EXPECT_EQ(capture.lines(), limiterReport(unit));

    // A second report shows the new values.
    const Lines again = printed([&] { limiter.nodeDiagnostics(); });
    // Index 13 is the unit context name line, counted from the opening framing line.
    EXPECT_EQ(again[13], " -- unit context name: late");
    // Index 32 is the input bus name: bus lines start at 19, and the name is their 14th line.
    EXPECT_EQ(again[16 + 3 + 13], " --- bus 0 name: late");
    // Index 54 is the output bus sample rate: output bus lines start at 46, plus 8.
    EXPECT_EQ(again[16 + 3 + 15 + 12 + 8], " --- bus 0 format samplerate: 96000.0");
    // Index 80 is the node's output bus format, near the end of the node lines.
    EXPECT_EQ(again[80], " - node output bus 0 format: <AVAudioFormat: 2 ch, 96000 Hz, Float32, deinterleaved>");
}

// Made on another thread, the wrapper prints its own lines there at once; the report's lines,
// built there too, come out on the main thread, complete and in order.
TEST(AUPeakLimiterDiagnosticsConcurrency, ReportBuiltOnAnotherThreadIsWrittenOnTheMainThreadInOrder)
{
    // The drain runs before capture starts, so leftovers from earlier tests cannot mix into the
    // expected order.
    orv::test::drainMainQueue();
    orv::test::PrintCapture capture;
    // The wrapper is declared outside the thread so it outlives the thread. The report's lines can
    // then be checked against its unit after `join`.
    std::unique_ptr<AUPeakLimiter> created;
    std::thread creator([&] {
        created = std::make_unique<AUPeakLimiter>();
        AUAudioUnitBus bus(AVAudioFormat(48000, 2));
        created->run(bus);
    });
    // After `join` only the direct lines have appeared. The report lines are still queued for the
    // main thread.
    creator.join();
    const Lines direct = {"System Peak Limiter AudioUnit created and initialized.", "CREATING AVAUDIO ENGINE ..",
                          "ATTACHING EFFECT ..", "DETACHING EFFECT .."};
    EXPECT_EQ(capture.lines(), direct);

    // Draining the queue on this thread writes the report's 84 lines after the direct ones, in
    // order.
    orv::test::drainMainQueue();
    Lines expected = direct;
    const Lines report = limiterReport(*created->auAudioUnit());
    expected.insert(expected.end(), report.begin(), report.end());
    EXPECT_EQ(capture.lines(), expected);
}

} // namespace
