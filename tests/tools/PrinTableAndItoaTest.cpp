/*
 * Checks the shared table of names for the seven-bit codes, the shared placeholder strings and
 * itoa. Codes 32 to 126 are named by their own single byte; tab, newline and carriage return stay
 * raw; every other code gets a name in angle brackets of at least four bytes. A table built
 * locally must match the shared one.
 */
#include "src/tools/Qvt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

TEST(PrinTable, NamesOfTheSevenBitCodes)
{
    const Qvt::CPrinTable& table = Qvt::PrinTable;
    struct Case {
        int code;
        const char* name;
    };
    for (const Case& c : {Case{0, "<NUL>"}, Case{1, "<SOH>"}, Case{7, "<BEL>"}, Case{8, "<BS>"}, Case{9, "\t"},
                          Case{10, "\n"}, Case{11, "<VT>"}, Case{12, "<FF>"}, Case{13, "\r"}, Case{14, "<SO>"},
                          Case{16, "<DLE>"}, Case{20, "<DC4>"}, Case{25, "<EM>"}, Case{27, "<ESC>"},
                          Case{31, "<US>"}, Case{32, " "}, Case{'A', "A"}, Case{'~', "~"}, Case{127, "<DEL>"}})
        EXPECT_STREQ(table.names[c.code], c.name) << c.code;

    // entries must point at the same strings as names, for every code.
    for (int code = 0; code < Qvt::CPrinTable::kCodes; ++code) {
        EXPECT_EQ(table.entries[code], table.names[code]) << code;
        const std::size_t length = std::strlen(table.names[code]);
        if (code >= 32 && code <= 126) {
            EXPECT_EQ(length, 1u) << code;
            EXPECT_EQ(table.names[code][0], static_cast<char>(code));
        } else if (code != 9 && code != 10 && code != 13) {
            EXPECT_GE(length, 4u) << code;
            EXPECT_EQ(table.names[code][0], '<');
            EXPECT_EQ(table.names[code][length - 1], '>');
        }
    }
    // A table built at run time is the same as the shared one.
    const Qvt::CPrinTable local;
    EXPECT_EQ(std::memcmp(local.names, table.names, sizeof local.names), 0);
    EXPECT_EQ(local.entries[65], local.names[65]);
}

TEST(PrinTable, SharedStrings)
{
    EXPECT_STREQ(Qvt::invalid().Data(), "null");
    EXPECT_EQ(Qvt::invalid().Length(), 4);
    EXPECT_STREQ(Qvt::empty().Data(), " ");
    // Both calls return the same object, so invalid() hands out one shared instance.
    EXPECT_EQ(&Qvt::invalid(), &Qvt::invalid());
}

TEST(Itoa, DecimalWhateverTheBase)
{
    struct Case {
        int value, base;
        const char* text;
    };
    for (const Case& c : {Case{-12, 16, "-12"}, Case{0, 10, "0"}, Case{255, 2, "255"}, Case{INT_MAX, 10, "2147483647"},
                          Case{INT_MIN, 8, "-2147483648"}}) {
        char buffer[128];
        // The buffer is filled with 'x' first, so the test proves that itoa writes its own
        // terminating zero.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(itoa(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    char* shared = Qvt::itoa(7, nullptr, 10);
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared, "7");
    EXPECT_EQ(Qvt::itoa(-3, nullptr, 10), shared);
    EXPECT_STREQ(shared, "-3");
}
