/*
 * Checks the diagnostic printer for audio-unit parameters. It tests float formatting against an
 * external reference script, unit-kind names and flag listing by mask. It also tests the printed
 * block for a single parameter, and a dump of the whole real parameter tree against a stored file.
 * Output is caught with PrintCapture as lines, and stdoutText joins them back into one string.
 * Indentation follows the level argument: one tab per level, none at level 0.
 */
#include "src/interface/ParameterDiagnostics.h"

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using namespace platform;
using ParameterDiagnostics::floatDescription;

namespace {

// The bytes that standard output received.
std::string stdoutText(const orv::test::PrintCapture& capture)
{
    // Rejoins the captured lines with a newline after each, so a whole block can be compared as
    // one string, including its leading blank line.
    std::string text;
    for (const auto& line : capture.lines())
        text += line + "\n";
    return text;
}

std::shared_ptr<AUParameter> makeParameter(AudioUnitParameterOptions flags, AudioUnitParameterUnit unit,
                                           std::optional<std::string> unitName = std::nullopt,
                                           std::optional<std::vector<std::string>> valueStrings = std::nullopt)
{
    // The parameter has address 42, name Gain and range -40 to 1e-5; the level-zero block test
    // expects exactly these numbers back.
    return AUParameterTree::createParameter("p", "Gain", 42, -40.0f, 1e-5f, unit, std::move(unitName), flags,
                                            std::move(valueStrings));
}

TEST(ParameterDiagnostics, FloatTextMatchesTheIndependentReference)
{
    // The hand-picked edge values include signed zeros, 2^24 and the next float above it
    // (16777218), the smallest subnormal, the smallest normal, a value near the lowest float and
    // both infinities.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 4.0f, 0.75f, 0.1f, 1.0f / 3, 1e-4f, 9.99e-5f, 1e-5f,
                                 16777216.0f, 16777218.0f, -0.5f, 0.8f, 0.2f, 0.7f, 123456.79f, 1e10f, -3.4e38f,
                                 1.4e-45f, 1.17549435e-38f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    // A fixed seed keeps the random set the same on every run. Random bit patterns reach exponents
    // the hand-picked list misses. NaNs are dropped here and checked once at the end instead.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::uint32_t> bits;
    while (values.size() < 400) {
        const std::uint32_t b = bits(random);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (!std::isnan(f))
            values.push_back(f);
    }
    // Every power of two, where the spacing below differs from the spacing above.
    for (int e = -149; e <= 127; ++e)
        values.push_back(std::ldexp(1.0f, e));

    orv::test::TemporaryFolder folder;
    // The values are written as raw 4-byte floats in order. The reference script prints one line
    // per value in that same order, and the loop below reads those lines back one by one.
    const auto file = folder.path() / "values.f32";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
    }
    std::istringstream expected(orv::test::runReference("float_text.py", {file.string()}));
    for (const float value : values) {
        std::string line;
        // ASSERT stops at the first missing line, so a short reference output is never read past
        // its end.
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(floatDescription(value), line) << "for " << value;
    }
    EXPECT_EQ(floatDescription(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(ParameterDiagnostics, FloatTextTable)
{
    // Exponent form appears from 1e-05 downward and for 16777218, while 16777216 and 0.0001 stay
    // positional.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.0"},       {1.0f, "1.0"},         {4.0f, "4.0"},
        {0.75f, "0.75"},     {1.0f / 3, "0.33333334"}, {1e-4f, "0.0001"},
        {1e-5f, "1e-05"},    {16777216.0f, "16777216.0"}, {16777218.0f, "1.6777218e+07"},
        {-0.5f, "-0.5"},     {2.5e-7f, "2.5e-07"},  {1e38f, "1e+38"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(floatDescription(value), text);
}

TEST(ParameterDiagnostics, UnitNames)
{
    // 26 is the last named unit; both 27 and the largest possible value fall back to the same
    // text.
    const std::pair<AudioUnitParameterUnit, const char*> cases[] = {
        {0, "generic"}, {1, "indexed"}, {2, "boolean"}, {10, "relativeSemiTones"}, {13, "decibels"},
        {16, "equalPowerCrossfade"}, {22, "BPM"}, {26, "customUnit"}, {27, "unknown parameter kind"},
        {0xFFFFFFFFu, "unknown parameter kind"},
    };
    for (const auto& [unit, text] : cases)
        EXPECT_EQ(ParameterDiagnostics::verboseParameterKind(unit), text) << unit;
}

TEST(ParameterDiagnostics, FlagsNeedEveryBitOfTheirMask)
{
    struct Case {
        AudioUnitParameterOptions flags;
        std::vector<std::string> lines;
    };
    const std::string header = "\t\t- The flag value includes the following flags... ";
    // A flag name is printed only when every bit of its mask is present. So one value can report
    // several names, as the 0x30000 and 0x50000 cases show. Some bits are never reported, so their
    // lines list only the header.
    const Case cases[] = {
        {0, {header}},
        {0x0000000Fu | 0x00080000u, {header}}, // bits never reported
        {0x30000u, {header, "\t\t - flag_DisplaySquareRoot", "\t\t - flag_DisplaySquared", "\t\t - flag_DisplayCubed"}},
        {0x50000u, {header, "\t\t - flag_DisplaySquareRoot", "\t\t - flag_DisplayCubeRoot",
                    "\t\t - flag_DisplayExponential"}},
        {0x400000u, {header, "\t\t - flag_DisplayLogarithmic"}},
        {0x470000u, {header, "\t\t - flag_DisplayMask", "\t\t - flag_DisplaySquareRoot", "\t\t - flag_DisplaySquared",
                     "\t\t - flag_DisplayCubed", "\t\t - flag_DisplayCubeRoot", "\t\t - flag_DisplayExponential",
                     "\t\t - flag_DisplayLogarithmic"}},
    };
    for (const auto& c : cases) {
        orv::test::PrintCapture capture;
        ParameterDiagnostics::verboseFlags(c.flags, 2);
        EXPECT_EQ(capture.lines(), c.lines) << std::hex << c.flags;
    }
    orv::test::PrintCapture capture;
    // With every bit set at level 0, the header is followed by 22 names, with flag_CFNameRelease
    // first and flag_IsWritable last.
    ParameterDiagnostics::verboseFlags(0xFFFFFFFFu, 0);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[1], " - flag_CFNameRelease");
    EXPECT_EQ(lines[22], " - flag_IsWritable");
}

TEST(ParameterDiagnostics, BlockAtLevelZeroWithUnitNameAndValueStrings)
{
    // The value strings contain a quote and a backslash, and the printed list escapes both.
    auto tree = AUParameterTree::createTree(
        {makeParameter(kAudioUnitParameterFlag_IsReadable, 13, "dB", std::vector<std::string>{"a\"b", "c\\d"})});
    auto parameter = tree->parameterWithAddress(42);
    // -0.25 lies inside the -40 to 1e-5 range and is printed back unchanged.
    parameter->setValue(-0.25f);
    orv::test::PrintCapture capture;
    ParameterDiagnostics::printParameter(*parameter, 0);
    EXPECT_EQ(stdoutText(capture), "\n"
                                   "ExtensionViewController: Folllowing AU parameter was found... \n"
                                   "- address:  42\n"
                                   "- displayName:  Gain\n"
                                   "- value:  -0.25\n"
                                   "- options:  AudioUnitParameterOptions(rawValue: 1073741824)\n"
                                   "- The flag value includes the following flags... \n"
                                   " - flag_IsReadable\n"
                                   "- maxValue:  1e-05\n"
                                   "- minValue:  -40.0\n"
                                   "- unit: (type 13)  decibels\n"
                                   "- unitName:  dB\n"
                                   "- valueStrings:  [\"a\\\"b\", \"c\\\\d\"]\n");
}

TEST(ParameterDiagnostics, UnknownUnitWithoutNameOrStrings)
{
    // With flags 0 and unit 27, no flag names follow the header and the unit reads unknown
    // parameter kind. The missing unit name prints as empty text, and the missing strings print as
    // [].
    auto parameter = makeParameter(0, 27);
    orv::test::PrintCapture capture;
    ParameterDiagnostics::printParameter(*parameter, 1);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], "\t- The flag value includes the following flags... ");
    EXPECT_EQ(lines[8], "\t- unit: (type 27)  unknown parameter kind");
    EXPECT_EQ(lines[9], "\t- unitName:  ");
    EXPECT_EQ(lines[10], "\t- valueStrings:  []");
}

// The whole tree of the real unit, walked as binding the editor walks it: every parameter of each
// group below the root at level 1.
TEST(ParameterDiagnostics, WholeTreeDumpMatchesTheGoldenFile)
{
    Orv_Zelk_Pro_Extension_AudioUnit unit(
        AudioComponentDescription{fourCC("aumf"), fourCC("ovVl"), fourCC("LMBX"), 0, 0});
    const auto tree = unit.parameterTree();
    // The tree comes from the real unit, and ASSERT_TRUE stops the test if the unit has none.
    ASSERT_TRUE(tree);
    orv::test::PrintCapture capture;
    // Only groups directly below the root are walked. A parameter attached straight to the root is
    // skipped, and so is any child that is not a group.
    for (const auto& child : tree->children())
        if (const auto group = std::dynamic_pointer_cast<AUParameterGroup>(child))
            for (const auto& parameter : group->allParameters())
                ParameterDiagnostics::printParameter(*parameter, 1);
    const std::string actual = stdoutText(capture);

    std::ifstream golden(std::string(ORV_TEST_DATA_DIR) + "/interface/parameter_tree_dump.txt", std::ios::binary);
    ASSERT_TRUE(golden) << "golden file missing";
    std::stringstream expected;
    expected << golden.rdbuf();
    // On a mismatch, the actual output is saved to the build folder and the first differing line
    // is reported. If every shared line matches, the two texts can only differ in length.
    if (actual != expected.str()) {
        std::ofstream(std::string(ORV_BUILD_DIR) + "/parameter_tree_dump.actual.txt", std::ios::binary) << actual;
        std::istringstream a(actual), b(expected.str());
        std::string lineA, lineB;
        for (int n = 1; std::getline(a, lineA) && std::getline(b, lineB); ++n)
            ASSERT_EQ(lineA, lineB) << "first difference at line " << n;
        FAIL() << "the dump differs in length; actual output written to the build folder";
    }
    // The total newline count is checked as well as the content.
    EXPECT_EQ(std::count(actual.begin(), actual.end(), '\n'), 742);
}

} // namespace
