/*
 * Checks Qvt::itoa: with a caller's buffer it writes decimal text there, ignoring the base, and
 * returns that buffer; with a null buffer every call returns one shared buffer.
 */
#include "src/tools/Itoa.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(Itoa, PrintsDecimalWhateverTheBase)
{
    struct Case {
        int value;
        int base;
        const char* text;
    };
    for (const Case& c : {Case{-12, 16, "-12"}, Case{0, 10, "0"}, Case{255, 2, "255"}, Case{INT_MIN, 10, "-2147483648"},
                          Case{INT_MAX, 8, "2147483647"}}) {
        char buffer[128];
        EXPECT_EQ(Qvt::itoa(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(Itoa, NullBufferUsesOneSharedBuffer)
{
    char* first = Qvt::itoa(42, nullptr, 10);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "42");
    char* second = Qvt::itoa(-7, nullptr, 10);
    // The second call overwrites the first result in place.
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "-7");
}
