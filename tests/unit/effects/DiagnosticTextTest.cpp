/*
 * Tests for DiagnosticText, which turns values into the text the diagnostics print. Numbers are
 * checked against a reference script: the values are written as raw doubles to a temporary file,
 * and the script's output is read back one line per value in the same order. The other tests fix
 * the text for booleans, integers at their type limits, absent values, handles, quoted lists with
 * escapes, and dictionaries, which keep their insertion order.
 */
#include "src/unit/effects/DiagnosticText.h"

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using platform::PropertyList;

namespace {

TEST(DiagnosticText, NumbersReadAsTheShortestRoundTripText)
{
    // Fixed cases cover signed zero, values on either side of 1e-4 and 1e16, the smallest
    // subnormal, a value beyond 2^53, both infinities and NaN.
    std::vector<double> values = {0.0,     -0.0,   0.5,     1.0,    48000.0, 44100.0, 0.012,   0.024,   0.03,
                                  0.06,    -0.01,  -40.0,   1e-4,   9.9e-5,  1e-5,    1.5e-7,  1e15,    1e16,
                                  2.5e16,  -1e300, 5e-324,  0.1,    1.0 / 3, 123.456, 4096.0,  -0.0001, 9007199254740993.0,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // A fixed seed gives the same 300 random values on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // A mantissa in [-10, 10) times 10^-12..10^20 spreads the values from about 1e-12 to 1e21.
    std::uniform_int_distribution<int> exponent(-12, 20);
    for (int i = 0; i < 300; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));

    orv::test::TemporaryFolder folder;
    orv::test::writeFloat64File(folder.path() / "values.f64", std::span<const double>(values));
    std::istringstream expected(orv::test::runReference("number_text.py", {(folder.path() / "values.f64").string()}));
    for (const double value : values) {
        std::string line;
        // ASSERT stops the loop if the script printed fewer lines than there are values, instead
        // of comparing against an empty line.
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(DiagnosticText::number(value), line) << "for " << value;
    }
}

TEST(DiagnosticText, ScalarsAbsentValuesAndHandles)
{
    EXPECT_EQ(DiagnosticText::boolean(true), "true");
    EXPECT_EQ(DiagnosticText::boolean(false), "false");
    EXPECT_EQ(DiagnosticText::integer(std::int64_t{-7}), "-7");
    EXPECT_EQ(DiagnosticText::integer(std::uint32_t{0xFFFFFFFFu}), "4294967295");
    EXPECT_EQ(DiagnosticText::integer(std::uint64_t{18446744073709551615u}), "18446744073709551615");

    EXPECT_EQ(DiagnosticText::textOrNone(std::nullopt), "none");
    EXPECT_EQ(DiagnosticText::textOrNone(std::string()), "");
    EXPECT_EQ(DiagnosticText::optional(std::nullopt), "nil");
    EXPECT_EQ(DiagnosticText::optional(std::string("[2, 2]")), "Optional([2, 2])");
    EXPECT_EQ(DiagnosticText::block(false), "nil");
    EXPECT_EQ(DiagnosticText::block(true), "Optional((Function))");

    // Handles always show 16 lowercase hex digits: 0xABCDEF12 is padded with eight leading zeros.
    EXPECT_EQ(DiagnosticText::handle(nullptr), "0x0000000000000000");
    EXPECT_EQ(DiagnosticText::handle(reinterpret_cast<const void*>(std::uintptr_t{0xABCDEF12})), "0x00000000abcdef12");
}

TEST(DiagnosticText, ListsQuoteTheirTexts)
{
    EXPECT_EQ(DiagnosticText::numberArray({}), "[]");
    EXPECT_EQ(DiagnosticText::numberArray({2, 2}), "[2, 2]");
    EXPECT_EQ(DiagnosticText::numberArray({-1}), "[-1]");
    EXPECT_EQ(DiagnosticText::textArray({}), "[]");
    EXPECT_EQ(DiagnosticText::textArray({"Orv Zelk Pro MIDI Out"}), "[\"Orv Zelk Pro MIDI Out\"]");
    EXPECT_EQ(DiagnosticText::textArray({"a", ""}), "[\"a\", \"\"]");
    // A text cannot close its own quotes or break the line.
    EXPECT_EQ(DiagnosticText::textArray({"say \"hi\"\\\n"}), "[\"say \\\"hi\\\"\\\\\\n\"]");
    EXPECT_EQ(DiagnosticText::quoted(std::string("\x01", 1)), "\"\\u{1}\"");
}

TEST(DiagnosticText, DictionariesShowEveryPairInTheirOrder)
{
    PropertyList::Dictionary empty;
    EXPECT_EQ(DiagnosticText::dictionary(empty), "[:]");

    PropertyList::Dictionary dictionary;
    dictionary.set("rate", PropertyList(48000.0));
    dictionary.set("channels", PropertyList(std::int64_t{2}));
    dictionary.set("float", PropertyList(true));
    dictionary.set("name", PropertyList("left \"L\""));
    dictionary.set("list", PropertyList(PropertyList::Array{PropertyList(1), PropertyList("x")}));
    PropertyList::Dictionary inner;
    inner.set("k", PropertyList(false));
    dictionary.set("inner", PropertyList(inner));
    dictionary.set("bytes", PropertyList(PropertyList::Data{1, 2, 3}));
    // Pairs appear in the order they were set, not sorted. The double 48000 keeps ".0" while the
    // int64 2 does not, and data shows only its byte count.
    EXPECT_EQ(DiagnosticText::dictionary(dictionary),
              "[\"rate\": 48000.0, \"channels\": 2, \"float\": true, \"name\": \"left \\\"L\\\"\", "
              "\"list\": [1, \"x\"], \"inner\": [\"k\": false], \"bytes\": <3 bytes>]");
}

} // namespace
