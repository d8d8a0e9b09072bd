/*
 * Tests conversions between four-character codes and text, decoding of every byte value against a
 * generated reference, the prefix rules and uniqueness of String::uniqueName, and the ordering of
 * safeprint and debugprint lines. Printing goes through a main queue that only emits when drained,
 * so the logging test can check queue order across threads.
 */
#include "src/common/FourCharCode.h"
#include "src/common/Logging.h"
#include "src/common/UniqueName.h"

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

namespace {
std::string hex(const std::string& text)
{
    std::ostringstream out;
    for (unsigned char c : text)
        out << std::hex << (c >> 4) << (c & 0xF);
    return out.str();
}
} // namespace

TEST(FourCharCode, CodesOfTheSystem)
{
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    for (const Case& c : {Case{0x61756D66, "aumf"}, Case{0x6C6D7472, "lmtr"}, Case{0x4C4D4258, "LMBX"},
                          Case{0x6F76566C, "ovVl"}, Case{0x61756678, "aufx"}, Case{0x6170706C, "appl"}}) {
        EXPECT_EQ(stringValue(c.code), c.text);
        // The literal is reinterpreted as a char[5] (four characters plus the terminator) to match
        // the array parameter of fourCharCode.
        EXPECT_EQ(fourCharCode(*reinterpret_cast<const char(*)[5]>(c.text)), c.code);
    }
}

TEST(FourCharCode, EveryByteDecodesAsMacOSRoman)
{
    // Python's mac_roman codec is the reference for all 256 byte values.
    std::istringstream reference(orv::test::runReference("mac_roman.py"));
    std::vector<std::string> expected;
    for (std::string line; std::getline(reference, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), 256u);
    for (unsigned byte = 0; byte < 256; ++byte) {
        // The byte in each of the four positions, with printable neighbours.
        const std::uint32_t code = (byte << 24) | (0x41u << 16) | (byte << 8) | 0x42u;
        const std::string text = stringValue(code);
        EXPECT_NE(text, "FAIL");
        EXPECT_EQ(hex(text), expected[byte] + "41" + expected[byte] + "42") << "byte " << byte;
    }
}

TEST(UniqueName, PrefixRulesAndNoRepeats)
{
    const std::string bare = String::uniqueName();
    EXPECT_FALSE(bare.empty());
    const std::string prefixed = String::uniqueName("panel");
    // rfind(..., 0) == 0 checks that the name starts with "panel-".
    EXPECT_EQ(prefixed.rfind("panel-", 0), 0u);
    const std::string emptyPrefix = String::uniqueName("");
    // An empty prefix still produces the separator, and the rest of the name differs from the
    // earlier bare name.
    EXPECT_EQ(emptyPrefix.front(), '-');
    EXPECT_NE(emptyPrefix.substr(1), bare);

    std::set<std::string> seen;
    // There are no repeats across 1000 consecutive calls.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(seen.insert(String::uniqueName()).second);
}

TEST(Logging, LinesAppearOnTheMainQueueInQueueOrder)
{
    orv::test::PrintCapture capture;
    safeprint("first");
    // The worker is joined before "last" is queued, so the expected order is fixed; the empty line
    // is kept as a line of its own.
    std::thread([] {
        debugprint("from a worker");
        safeprint("");
    }).join();
    safeprint("last");
    // Lines are only queued until the main queue is drained.
    EXPECT_TRUE(capture.lines().empty()) << "nothing is printed before the main queue runs";
    orv::test::drainMainQueue();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"first", "from a worker", "", "last"}));
}
