// Faults of the audio unit's own entries, each shown by the case that once broke it: the final
// limiter outside the denormal flush, a sample far too large to be audio, a saved state with values
// out of range or no numbers at all, a user preset that does not load, and the preset dictionary's
// writing and building edge cases.

#include "src/kernel/ParameterAddresses.h"
#include "src/unit/OrvPreset.h"
#include "src/unit/PresetPatch.h"

#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <fstream>
#include <limits>

using namespace platform;
using orv::test::PrintCapture;
using orv::test::TemporaryFolder;

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}


constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool isSubnormal(float x) { return x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL; }

// A state dictionary holding one group with the given (address, value) entries.
PropertyList::Dictionary stateWith(const std::vector<std::pair<std::uint64_t, PropertyList>>& entries)
{
    PropertyList::Dictionary group;
    group.set("identifier", PropertyList("kGlobalParameters"));
    int n = 0;
    for (const auto& [address, value] : entries) {
        PropertyList::Dictionary param;
        param.set("address", PropertyList(std::int64_t(address)));
        param.set("identifier", PropertyList("p"));
        param.set("value", value);
        group.set("param " + std::to_string(n++), PropertyList(std::move(param)));
    }
    PropertyList::Dictionary root;
    root.set("group 0", PropertyList(std::move(group)));
    return root;
}

} // namespace

// With the final limiter on, tiny input and then silence decay through the limiter's state: it ran
// outside the denormal flush and handed subnormal samples to the host.
TEST(UnitDenormals, TheFinalLimiterRunsUnderTheFlushToo)
{
    auto unit = orv::test::makeAllocatedUnit(48000.0, 512);
    unit->setParameter(kFinalLimiter, 1.0f);
    auto input = orv::test::StereoSignal::sine(48000, 1e-36, 1000.0);
    for (std::size_t i = 24000; i < input.frames(); ++i)
        input.left[i] = input.right[i] = 0.0f;
    const auto output = orv::test::renderThrough(unit->internalRenderBlock(), input, 512);
    std::size_t subnormals = 0;
    for (std::size_t i = 0; i < output.frames(); ++i)
        subnormals += isSubnormal(output.left[i]) + isSubnormal(output.right[i]);
    EXPECT_EQ(subnormals, 0u);
}

// One finite sample far too large to be audio used to upset the output for many seconds: 1e30 on
// both channels left the final limiter at full scale and then silent for seconds (its detector
// held the peak), and without the limiter the bands rang at 1e28 and were still at 3e3 two seconds
// later. Such a sample now counts as silence, as a sample that is no number does. From a second
// after it on, the output is what the same signal without it gives (to −120 dB), limiter on or
// off, with the bands bypassed by the unit's Bypass parameter, and with the host's bypass, where
// the kernel only copies and the input reaches the limiter as it came.
TEST(UnitBadAudio, AnAbsurdSampleIsGoneWithinASecond)
{
    constexpr double kRate = 48000.0;
    constexpr std::size_t kHit = std::size_t(0.5 * kRate) + 123, kFrames = std::size_t(2.5 * kRate);
    const auto clean = orv::test::StereoSignal::noiseAndTones(kFrames);
    struct Setting {
        const char* what;
        bool limiter;
        bool bandsBypassed;
        bool hostBypass;
    };
    for (const Setting& setting :
         {Setting{"limiter on", true, false, false}, Setting{"limiter off", false, false, false},
          Setting{"limiter on, Bypass on", true, true, false}, Setting{"limiter on, host bypass", true, false, true}}) {
        const auto render = [&](const orv::test::StereoSignal& input) {
            PrintCapture quiet;
            auto unit = orv::test::makeAllocatedUnit(kRate, 512);
            unit->setParameter(kFinalLimiter, setting.limiter ? 1.0f : 0.0f);
            unit->setParameter(kBypass, setting.bandsBypassed ? 1.0f : 0.0f);
            unit->setShouldBypassEffect(setting.hostBypass);
            AUAudioUnitStatus status = 0;
            auto output = orv::test::renderThrough(unit->internalRenderBlock(), input, 512, &status);
            EXPECT_EQ(status, 0);
            unit->deallocateRenderResources();
            orv::test::drainMainQueue();
            return output;
        };
        const auto expected = render(clean);
        for (const float magnitude : {1e20f, 1e25f, 1e30f, std::numeric_limits<float>::max()}) {
            for (const float sign : {1.0f, -1.0f}) {
                SCOPED_TRACE(testing::Message() << setting.what << ", sample " << sign * magnitude);
                auto input = clean;
                input.left[kHit] = input.right[kHit] = sign * magnitude;
                const auto output = render(input);
                double worst = 0;
                for (std::size_t i = kHit + std::size_t(kRate); i < kFrames; ++i)
                    for (const auto channel : {&orv::test::StereoSignal::left, &orv::test::StereoSignal::right})
                        worst = std::max(worst, std::fabs(double((output.*channel)[i]) - (expected.*channel)[i]));
                EXPECT_LE(worst, 1e-6) << "the largest difference from a second after the sample on";
                EXPECT_TRUE(std::isfinite(worst));
            }
        }
    }
}

// A saved state is applied as the host hands it over. Values outside the range used to be applied
// as they were, and a NaN threshold turned finite input into NaN.
// A split point outside 0 … 1 is dropped, as the crossover drops it (point 2 stays at the table's
// 0.48).
TEST(UnitFullState, ValuesAreHeldToTheirRangesAndNonNumbersIgnored)
{
    auto unit = orv::test::makeAllocatedUnit();
    PrintCapture quiet;
    const struct {
        std::uint64_t address;
        PropertyList value;
        float expected;
    } cases[] = {
        {kCompander1Threshold, PropertyList(kNaN), 0.8f},  {kCompander2Gain, PropertyList(kInf), 0.6f},
        {kCompander3Gain, PropertyList(-kInf), 0.6f},      {kCompander4Ratio, PropertyList(1e30), 1.0f},
        {kCompander5Mix, PropertyList(-3.0), 0.0f},        {kCompander2Mode, PropertyList(std::int64_t(9)), 4.0f},
        {kFrequency2, PropertyList(3.4e38), 0.48f},         {kContrast, PropertyList(1.8e19), 1.0f},
    };
    std::vector<std::pair<std::uint64_t, PropertyList>> entries;
    for (const auto& c : cases)
        entries.emplace_back(c.address, c.value);
    unit->setFullState(stateWith(entries));
    for (const auto& c : cases)
        EXPECT_EQ(unit->getParameter(std::int32_t(c.address)), c.expected) << c.address;

    const auto output = orv::test::renderThrough(unit->internalRenderBlock(),
                                                 orv::test::StereoSignal::sine(4096, 0.5, 440.0), 512);
    for (std::size_t i = 0; i < output.frames(); ++i)
        ASSERT_TRUE(std::isfinite(output.left[i]) && std::isfinite(output.right[i])) << i;
}

// A user preset whose file does not load used to become the current preset all the same (with
// nothing applied); the factory path already refused.
TEST(UnitPresets, AUserPresetThatDoesNotLoadDoesNotBecomeCurrent)
{
    TemporaryFolder folder;
    auto unit = orv::test::makeUnit();
    unit->setFactoryPresetsFolder(folder.path());
    std::ofstream(folder.path() / "Broken.plist") << "no property list here";
    unit->setCurrentPreset(std::nullopt);
    PrintCapture capture;
    unit->setCurrentPreset(AUAudioUnitPreset{"Broken", -1});
    EXPECT_FALSE(unit->currentPreset());
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines()[0].rfind("AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: ", 0), 0u);
}

// A preset of 150,000 array elements (150 KB in the binary form) blocked the selection for minutes:
// arrays were read item by item from the start, keys searched one by one, the file parsed twice.
// The selection's processor time grows linearly with the file now. An absolute limit on it failed
// on a busy machine: the growth from n to 32n elements is compared in one run instead, 32 for a
// linear reader, 1024 for a quadratic one (both files larger than the processor's nearer caches).
TEST(UnitPresets, SelectingAPresetTakesTimeThatGrowsLinearlyWithItsSize)
{
    // The loading thread's own processor time for the selection of a preset of `elements` array
    // items and a twentieth as many keys besides its state, the shortest of three.
    auto selectionSeconds = [](int elements) {
        TemporaryFolder folder;
        PropertyList::Dictionary root = stateWith({{kCompander1Gain, PropertyList(0.25)}});
        root.set("padding", PropertyList(PropertyList::Array(std::size_t(elements), PropertyList(std::int64_t(1)))));
        std::vector<PropertyList::Dictionary::Entry> keys;
        for (int i = 0; i < elements / 20; ++i)
            keys.emplace_back("key " + std::to_string(i), PropertyList(std::int64_t(i)));
        root.set("many keys", PropertyList(PropertyList::Dictionary::fromEntries(std::move(keys))));
        const auto bytes = PropertyList(root).toBinary();
        std::ofstream(folder.path() / "Huge.plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        auto unit = orv::test::makeUnit();
        unit->setFactoryPresetsFolder(folder.path());
        PrintCapture quiet;
        double shortest = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            unit->setCurrentPreset(std::nullopt);
            unit->setParameter(kCompander1Gain, 0.0f);
            const double start = threadCpuSeconds();
            unit->setCurrentPreset(AUAudioUnitPreset{"Huge", 0});
            shortest = std::min(shortest, threadCpuSeconds() - start);
            EXPECT_EQ(unit->getParameter(kCompander1Gain), 0.25f);
        }
        return shortest;
    };
    // Sizes small enough for the sanitizer builds under a full test run's load.
    const double small = selectionSeconds(5000);
    const double large = selectionSeconds(32 * 5000);
    // Halfway between linear and quadratic growth (32^1.5, about 181).
    EXPECT_LT(large, 181 * small) << small << " s for 5,000 elements, " << large << " s for 160,000";
    RecordProperty("preset_selection_seconds_5000", std::to_string(small));
    RecordProperty("preset_selection_seconds_160000", std::to_string(large));
}

// Writing stops with its own line when the dictionary cannot be serialised (a NUL in a string),
// and writes nothing: the destination keeps what it held.
TEST(PresetPatchWriting, SerialisationFailureHasItsLineAndWritesNothing)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "Kept.plist";
    std::ofstream(path) << "old content";
    PresetPatch patch;
    patch.name = std::string("bad\0name", 8);
    PrintCapture capture;
    EXPECT_FALSE(patch.saveToFile(path));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"PresetPatch::FEHLER: Die Daten konnten nicht serialisiert werden."});
    std::ifstream in(path);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary left";
}

// Reals that become integers are range-checked before the conversion: NaN, infinities and 1.8e19
// are malformed entries, never undefined behaviour.
TEST(PresetPatchReading, RealsOutOfIntegerRangeAreMalformedEntries)
{
    for (double bad : {kNaN, kInf, -kInf, 1.8e19, -1e300, 0.5}) {
        SCOPED_TRACE(bad);
        PropertyList::Dictionary root;
        for (const char* key : {"version", "type", "number", "manufacturer", "subtype"})
            root.set(key, PropertyList(bad));
        PropertyList::Dictionary param;
        param.set("address", PropertyList(bad));
        PropertyList::Dictionary group;
        group.set("param 0", PropertyList(param));
        root.set("group 0", PropertyList(group));
        PresetPatch patch;
        PrintCapture capture;
        patch.fromDictionary(root);
        EXPECT_EQ(capture.lines().size(), 6u);
        EXPECT_EQ(patch.version, 1);
        EXPECT_EQ(patch.number, 0);
    }
}

// Building from a tree: no node prints its line; a parameter straight under the root is left out;
// a nested group is listed inside its outer group and again as a group of its own, right after.
TEST(PresetBuilder, TreesWithoutNodesNestedGroupsAndRootParameters)
{
    {
        PrintCapture capture;
        OrvPreset builder;
        builder.makeFrom(static_cast<const AUParameterGroup*>(nullptr));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"PresetPatch: The parameter group has no children."});
        EXPECT_TRUE(builder.patch.groups.empty());
        EXPECT_EQ(*builder.getDictionary()->find("count")->asInteger(), 0);
    }
    auto parameter = [](const char* identifier, AUParameterAddress address) {
        auto p = AUParameterTree::createParameter(identifier, identifier, address, 0.0f, 1.0f,
                                                  kAudioUnitParameterUnit_Generic, std::nullopt, 0);
        p->setValue(float(address) / 10.0f);
        return p;
    };
    auto inner = AUParameterTree::createGroup("inner", "Inner", {parameter("c", 3)});
    auto outer = AUParameterTree::createGroup("outer", "Outer", {parameter("b", 2), inner});
    auto tree = AUParameterTree::createTree({parameter("root", 1), outer});
    OrvPreset builder;
    builder.makeFrom(tree.get());
    ASSERT_EQ(builder.patch.groups.size(), 2u);
    EXPECT_EQ(builder.patch.groups[0]->identifier, "outer");
    EXPECT_EQ(builder.patch.groups[1]->identifier, "inner");
    std::vector<std::uint64_t> outerAddresses, innerAddresses;
    for (const auto& p : builder.patch.groups[0]->params)
        outerAddresses.push_back(p->address);
    for (const auto& p : builder.patch.groups[1]->params)
        innerAddresses.push_back(p->address);
    EXPECT_EQ(outerAddresses, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(innerAddresses, (std::vector<std::uint64_t>{3}));
}
