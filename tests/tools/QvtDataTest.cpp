/*
 * Checks CData and CString, which is built on it: storage padding and zeroed allocation, the hex
 * and colour renderings of the bytes, the XML forms, the live counts per class and the shared
 * scratch buffers. The fill helper makes a CString hold arbitrary bytes, zeros included, because
 * zero bytes cannot be appended as text.
 */
#include "src/tools/Qvt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

using Qvt::CData;
using Qvt::CString;

namespace {
// A string holding exactly these bytes (embedded zeros included).
void fill(CString& s, const std::string& bytes)
{
    s = static_cast<const char*>(nullptr);
    for (char c : bytes) {
        if (c != 0) {
            s += c;
        } else {
            // A zero char cannot be appended, so a one-byte placeholder is appended and then
            // overwritten through operator[].
            s += "\x01";
            s[s.Length() - 1] = 0;
        }
    }
    ASSERT_EQ(s.Length(), static_cast<int>(bytes.size()));
}
} // namespace

TEST(QvtData, StorageRules)
{
    struct PaddingCase {
        int n, padded;
    };
    // Padding rounds n up to the next multiple of four, always leaving at least one spare byte: 3
    // gives 4, 4 gives 8. Non-positive n gives 0, and so does any n whose padded size would pass
    // INT_MAX (INT_MAX - 3 would need INT_MAX + 1).
    for (const auto& c : {PaddingCase{INT_MIN, 0}, PaddingCase{-1, 0}, PaddingCase{0, 0}, PaddingCase{1, 4},
                          PaddingCase{3, 4}, PaddingCase{4, 8}, PaddingCase{7, 8}, PaddingCase{8, 12},
                          PaddingCase{INT_MAX - 4, INT_MAX - 3}, PaddingCase{INT_MAX - 3, 0}, PaddingCase{INT_MAX, 0}})
        EXPECT_EQ(Qvt::Padding(c.n), c.padded) << c.n;

    // CAlloc returns null when either count is zero; otherwise it returns zero-filled memory of
    // count times size bytes, given back with free.
    EXPECT_EQ(Qvt::CAlloc(0, 4), nullptr);
    EXPECT_EQ(Qvt::CAlloc(4, 0), nullptr);
    auto* block = static_cast<unsigned char*>(Qvt::CAlloc(3, 5));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(block[i], 0);
    std::free(block);

    EXPECT_EQ(Qvt::StrLen(nullptr), 0);
    EXPECT_EQ(Qvt::StrLen(""), 0);
    // StrLen stops at the first zero byte and counts null as length 0.
    EXPECT_EQ(Qvt::StrLen("ab\0cd"), 2);

    CString three("abc"), four("abcd");
    // DataSize is the padded storage size: 3 bytes take 4, 4 bytes take 8, and a string without
    // storage takes 0.
    EXPECT_EQ(three.DataSize(), 4);
    EXPECT_EQ(four.DataSize(), 8);
    EXPECT_EQ(CString().DataSize(), 0);
}

TEST(QvtData, RenderingsOfBytes)
{
    struct Case {
        std::string bytes;
        const char *hex2, *hex3, *hex4, *hex5, *color;
    };
    // Hex2 writes bare digits, Hex3 separates them with spaces, Hex4 puts # before each byte and
    // Hex5 puts 0x before each byte, while ColorRGB puts one # before all the digits. An empty
    // string renders as one zero byte.
    const Case cases[] = {
        {"", "00", "00", "#00", "0x00", "#000000"},
        {"\x01\xAB", "01AB", "01 AB", "#01 #AB", "0x01 0xAB", "#01AB"},
        {"\x10\x20\x30", "102030", "10 20 30", "#10 #20 #30", "0x10 0x20 0x30", "#102030"},
        {std::string("\0\xFF", 2), "00FF", "00 FF", "#00 #FF", "0x00 0xFF", "#00FF"},
    };
    for (const Case& c : cases) {
        CString s;
        fill(s, c.bytes);
        SCOPED_TRACE(c.hex5);
        EXPECT_STREQ(s.Hex2(), c.hex2);
        EXPECT_STREQ(s.Hex3(), c.hex3);
        EXPECT_STREQ(s.Hex4(), c.hex4);
        EXPECT_STREQ(s.Hex5(), c.hex5);
        EXPECT_STREQ(s.ColorRGB(), c.color);
    }
}

TEST(QvtData, EveryByteValueInHex)
{
    std::string all, expected;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        expected += digits;
    }
    CString s;
    fill(s, all);
    EXPECT_EQ(std::string(s.Hex2()), expected);
}

TEST(QvtData, XmlForms)
{
    CString ab("ab");
    EXPECT_STREQ(ab.XML(1), "\t<CString encoding='UTF8'>\n\t\tab\n\t</CString>\n");
    EXPECT_STREQ(ab.XML(0), "<CString encoding='UTF8'>\n\tab\n</CString>\n");
    // A negative depth indents like depth 0.
    EXPECT_STREQ(ab.XML(-3), "<CString encoding='UTF8'>\n\tab\n</CString>\n");
    EXPECT_STREQ(ab.CData::XML(2), "\t\t<CData encoding='HEX5'>\n\t\t\t0x61 0x62\n\t\t</CData>\n");
    // Without storage, both XML forms give one fixed text, with no indentation and no final
    // newline, whatever the depth.
    EXPECT_STREQ(CString().XML(1), "<CData>\n\tundefined</CData>");
    EXPECT_STREQ(CData().XML(1), "<CData>\n\tundefined</CData>");
}

TEST(QvtData, PlainDataObject)
{
    CData d;
    EXPECT_STREQ(d.ClassName(), "CData");
    EXPECT_TRUE(d.Empty());
    EXPECT_EQ(d.Length(), 0);
    EXPECT_EQ(d.DataSize(), 0);
    EXPECT_EQ(d.ObjectSize(), static_cast<int>(sizeof(CData)));
    EXPECT_STREQ(d.String(), "0x00");

    CString s("x");
    EXPECT_STREQ(s.ClassName(), "CString");
    EXPECT_EQ(s.ObjectSize(), static_cast<int>(sizeof(CData)));
    EXPECT_STREQ(s.String(), "x");
}

TEST(QvtData, LiveCounts)
{
    const int objects = CData::count.load();
    const int strings = CString::count.load();
    {
        CData d;
        CString a, b("b");
        // The CData count includes CString objects, so d, a and b make three, while the CString
        // count sees only a and b.
        EXPECT_EQ(d.ClassCount(), objects + 3);
        EXPECT_EQ(a.ClassCount(), strings + 2);
        EXPECT_EQ(static_cast<CData&>(b).ClassCount(), strings + 2);
    }
    EXPECT_EQ(CData::count.load(), objects);
    EXPECT_EQ(CString::count.load(), strings);
}

TEST(QvtData, ScratchTextsGoWithTheLastObject)
{
    // Run only when this test owns every object of the library (no shared objects made yet).
    if (CData::count.load() != 0)
        GTEST_SKIP() << "other library objects are alive";
    {
        CString s("abc");
        // Hex5 fills the shared scratch text temp and Unicode fills wtemp; both are freed when the
        // last live object goes.
        s.Hex5();
        s.Unicode();
        EXPECT_NE(CData::temp, nullptr);
        EXPECT_NE(CData::wtemp, nullptr);
    }
    EXPECT_EQ(CData::temp, nullptr);
    EXPECT_EQ(CData::wtemp, nullptr);
}
