/*
 * Checks the text operations of CString and the CStringList that Split fills. A string without
 * storage reads as "null" through Data, c_str and String, but compares as "(null*)". Out-of-range
 * indexing hands out the shared spare byte nirvana. The binary operators build their result in the
 * shared tempstr and return the left operand itself when there is nothing to do. bytesOf and
 * piecesOf turn a string and a list into standard containers for comparison.
 */
#include "src/tools/CString.h"
#include "src/tools/CStringList.h"
#include "src/tools/Storage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using Qvt::CString;
using Qvt::CStringList;

namespace {
std::string bytesOf(const CString& s)
{
    std::string bytes;
    for (int i = 0; i < s.Length(); ++i)
        bytes += s.At(i);
    return bytes;
}

std::vector<std::string> piecesOf(const CStringList& list)
{
    std::vector<std::string> pieces;
    for (int i = 0; i < list.Count(); ++i)
        pieces.emplace_back(list.At(i));
    return pieces;
}
} // namespace

TEST(QvtString, TextOfAStringWithoutStorage)
{
    CString none;
    EXPECT_STREQ(none.Data(), "null");
    EXPECT_STREQ(none.c_str(), "null");
    EXPECT_STREQ(none.String(), "null");
    // Comparisons see the placeholder instead.
    EXPECT_TRUE(none == "(null*)");
    EXPECT_TRUE(none == static_cast<const char*>(nullptr));
    EXPECT_TRUE(none == CString());
    // An empty text stores nothing, so it equals a default string.
    EXPECT_TRUE(CString("") == CString());
    EXPECT_FALSE(none.ToBool());
    EXPECT_EQ(none.First(), 0);
    EXPECT_EQ(none.Last(), 0);
}

TEST(QvtString, Assignments)
{
    CString s("old");
    char writable[] = "abc";
    // Every assignment form except const char* answers 0.
    EXPECT_EQ(s = writable, 0);
    EXPECT_EQ(bytesOf(s), "abc");
    EXPECT_EQ(s = "hello", 5); // the const char* form answers the new length
    EXPECT_EQ(bytesOf(s), "hello");
    EXPECT_EQ(s = -42, 0);
    EXPECT_EQ(bytesOf(s), "-42");
    EXPECT_EQ(s = 1.5, 0);
    EXPECT_EQ(bytesOf(s), "1.500000");
    CString other("xy");
    EXPECT_EQ(s = other, 0);
    EXPECT_EQ(bytesOf(s), "xy");
    // Assigning a string without storage drops this string's storage, so Data reads "null" again.
    EXPECT_EQ(s = CString(), 0);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_STREQ(s.Data(), "null");
    s = "kept";
    EXPECT_EQ(s = "", 0);
    EXPECT_TRUE(s.Empty());
    s = "kept";
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.Empty());

    // From its own storage: copied before the old storage goes.
    s = "self";
    s = s;
    EXPECT_EQ(bytesOf(s), "self");
    s = s.Data() + 2;
    EXPECT_EQ(bytesOf(s), "lf");
}

TEST(QvtString, IndexOutOfRangeHandsOutTheSpareByte)
{
    CString s("abc");
    s[1] = 'X';
    EXPECT_EQ(bytesOf(s), "aXc");
    // Indices at or past Length, negative indices and the int extremes all hand out nirvana, which
    // is zeroed on each hand-out, so writing through it never reaches the text.
    for (int i : {5, 3, -1, INT_MIN, INT_MAX}) {
        CString::nirvana = 'q';
        char& spare = s[i];
        EXPECT_EQ(&spare, &CString::nirvana) << i;
        EXPECT_EQ(spare, 0) << i;
        spare = 'Z';
        EXPECT_EQ(bytesOf(s), "aXc");
    }
    CString none;
    EXPECT_EQ(&none[0], &CString::nirvana);
    // At answers 0 for any index outside the text.
    EXPECT_EQ(s.At(3), 0);
    EXPECT_EQ(s.At(-1), 0);
    EXPECT_EQ(s.First(), 'a');
    EXPECT_EQ(s.Last(), 'c');
}

TEST(QvtString, ComparisonsFollowStrcmp)
{
    struct Case {
        const char *a, *b;
        int order; // sign of strcmp
    };
    // Bytes compare as unsigned, as strcmp does, so a high byte sorts after 'z'. A null text
    // compares as "(null*)", which is below "a".
    for (const Case& c : {Case{"abc", "abc", 0}, Case{"abc", "abd", -1}, Case{"b", "abc", 1},
                          Case{"ab", "abc", -1}, Case{"\xC3", "z", 1}, Case{nullptr, "(null*)", 0},
                          Case{nullptr, "a", -1}}) {
        CString a(c.a), b(c.b);
        SCOPED_TRACE(std::string(a.Data()) + " vs " + b.Data());
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a != b, c.order != 0);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
        EXPECT_EQ(a == c.b, c.order == 0);
        EXPECT_EQ(a != c.b, c.order != 0);
    }
}

TEST(QvtString, AppendAndRemove)
{
    CString s;
    EXPECT_EQ(s += "ab", 0);
    s += 'c';
    s += '\0'; // an empty text: nothing
    s += 7;
    s += 0.25;
    s += CString("!");
    s += "";
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(bytesOf(s), "abc70.250000!");
    s += s;
    EXPECT_EQ(bytesOf(s), "abc70.250000!abc70.250000!");

    s = "abcdef";
    // -= n drops the last n bytes; a zero or negative n changes nothing, and an n at or past the
    // length empties the string.
    EXPECT_EQ(s -= 2, 0);
    EXPECT_EQ(bytesOf(s), "abcd");
    s -= 0;
    s -= -3;
    EXPECT_EQ(bytesOf(s), "abcd");
    s -= 4;
    EXPECT_TRUE(s.Empty());
    s = "abc";
    s -= 99;
    EXPECT_TRUE(s.Empty());

    s = "a-b--c";
    EXPECT_EQ(s -= "-", 0);
    EXPECT_EQ(bytesOf(s), "abc");
}

TEST(QvtString, OperatorsThatBuildTheSharedResult)
{
    CString a("ab");
    // The sum is built in the shared tempstr while a stays untouched; the next operator call on
    // another string rebuilds tempstr, so a reference to it holds only until then.
    CString& sum = a + "cd";
    EXPECT_EQ(&sum, &CString::tempstr());
    EXPECT_EQ(bytesOf(sum), "abcd");
    EXPECT_EQ(bytesOf(a), "ab");
    EXPECT_EQ(bytesOf((a + "c") + "d" + 5), "abcd5"); // the shared result extends itself
    EXPECT_EQ(bytesOf(a + CString("!")), "ab!");
    EXPECT_EQ(bytesOf(a + 0.5), "ab0.500000");
    EXPECT_EQ(&(a + ""), &a);
    EXPECT_EQ(&(a + static_cast<const char*>(nullptr)), &a);
    EXPECT_EQ(&(a + CString()), &a);

    // * n repeats the text n times. A count of 1 or less returns the operand itself, and a result
    // too large for any block has no storage.
    EXPECT_EQ(bytesOf(a * 3), "ababab");
    EXPECT_EQ(&(a * 1), &a);
    EXPECT_EQ(&(a * -2), &a);
    EXPECT_EQ(bytesOf(a * INT_MAX), ""); // too large for any block: the result has no storage

    // - n builds the text without its last n bytes in the shared result.
    EXPECT_EQ(bytesOf(a - 1), "a");
    EXPECT_TRUE((a - 2).Empty());
    EXPECT_EQ(&(a - 0), &a);

    CString dashed("a-b-");
    // - text builds the text with every occurrence removed, leaving the operand unchanged.
    EXPECT_EQ(bytesOf(dashed - "-"), "ab");
    EXPECT_EQ(bytesOf(dashed), "a-b-");
    EXPECT_EQ(&(dashed - static_cast<const char*>(nullptr)), &dashed);
}

TEST(QvtString, Find)
{
    struct Case {
        const char* text;
        const char* find;
        int start, position;
    };
    // Find answers the position of the first match at or after start, or -1 if there is none. A
    // negative start searches from 0, and an empty or null pattern never matches. Matches may
    // overlap: in "aaa", "aa" from 1 is found at 1.
    for (const Case& c : {Case{"abcb", "b", 0, 1}, Case{"abcb", "b", 2, 3}, Case{"abcb", "x", 0, -1},
                          Case{"abcb", "b", -5, 1}, Case{"abcb", "b", 4, -1}, Case{"abcb", "b", INT_MAX, -1},
                          Case{"abcb", "cb", 0, 2}, Case{"abcb", "", 0, -1}, Case{"abcb", nullptr, 0, -1},
                          Case{"", "a", 0, -1}, Case{"aaa", "aa", 1, 1}, Case{"ab", "abc", 0, -1}})
        EXPECT_EQ(CString(c.text).Find(c.find, c.start), c.position) << c.text << " / " << (c.find ? c.find : "null");
}

TEST(QvtString, Replace)
{
    struct Case {
        const char* text;
        const char *find, *with;
        int start;
        bool all;
        bool replaced;
        const char* result;
    };
    // Replace answers whether the text changed, and an equal replacement counts as no change.
    // Searching resumes after the inserted text, so "bb" for "b" does not loop. In "aaaa", the
    // first "aa" becomes "a", the search resumes at 1 in "aaa", and the match there leaves "aa".
    const Case cases[] = {
        {"abcb", "b", "XY", 0, true, true, "aXYcXY"},
        {"abcb", "b", "XY", 0, false, true, "aXYcb"},
        {"abcb", "b", "XY", 2, true, true, "abcXY"},
        {"abcb", "b", "bb", 0, true, true, "abbcbb"}, // continues after the inserted text
        {"abcb", "b", nullptr, 0, true, true, "ac"},
        {"abcb", "b", "", 0, true, true, "ac"},
        {"abcb", "b", "b", 0, true, false, "abcb"},
        {"abcb", "x", "y", 0, true, false, "abcb"},
        {"abcb", nullptr, "y", 0, true, false, "abcb"},
        {"", "b", "y", 0, true, false, ""},
        {"b", "b", nullptr, 0, true, false, "b"},   // zero bytes cannot be stored
        {"bb", "b", nullptr, 0, true, true, "b"},   // the first removal stands, the last cannot be stored
        {"aaaa", "aa", "a", 0, true, true, "aa"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        SCOPED_TRACE(std::string(c.text) + " / " + (c.find ? c.find : "null") + " -> " + (c.with ? c.with : "null"));
        EXPECT_EQ(s.Replace(c.find, c.with, c.start, c.all), c.replaced);
        EXPECT_EQ(bytesOf(s), c.result);
    }

    // Many occurrences replaced one after another (a long chain of single replacements).
    CString many;
    // 20000 replacements, each adding one byte; no "bb" remaining shows that every b got its own
    // a.
    many = std::string(20000, 'b').c_str();
    EXPECT_TRUE(many.Replace("b", "ab", 0, true));
    EXPECT_EQ(many.Length(), 40000);
    EXPECT_EQ(many.Find("bb", 0), -1);
}

TEST(QvtString, InsertAndSubStr)
{
    struct InsertCase {
        int at;
        const char* text;
        const char* result;
    };
    // Insert puts the text before position at; a position at or past the length, a negative
    // position, or an empty or null text changes nothing.
    for (const InsertCase& c : {InsertCase{0, "X", "Xabc"}, InsertCase{2, "XY", "abXYc"}, InsertCase{3, "X", "abc"},
                                InsertCase{-1, "X", "abc"}, InsertCase{1, "", "abc"}, InsertCase{1, nullptr, "abc"}}) {
        CString s("abc");
        s.Insert(c.at, c.text);
        EXPECT_EQ(bytesOf(s), c.result) << c.at;
    }
    CString s("abc");
    // Inserting from the string's own storage gives "a" + "abc" + "bc".
    s.Insert(1, s.Data());
    EXPECT_EQ(bytesOf(s), "aabcbc");
    CString none;
    none.Insert(0, "X");
    EXPECT_TRUE(none.Empty());

    struct SubCase {
        int start, count;
        const char* result;
    };
    // SubStr answers count bytes from start, cut at the end of the text, or null for a start
    // outside the text or a count below 1.
    for (const SubCase& c : {SubCase{1, 2, "bc"}, SubCase{0, 99, "abcde"}, SubCase{3, INT_MAX, "de"},
                             SubCase{4, 1, "e"}, SubCase{5, 1, nullptr}, SubCase{-1, 2, nullptr},
                             SubCase{1, 0, nullptr}, SubCase{1, -1, nullptr}}) {
        CString text("abcde");
        EXPECT_STREQ(text.SubStr(c.start, c.count), c.result) << c.start << "," << c.count;
    }
    EXPECT_EQ(CString().SubStr(0, 1), nullptr);
}

TEST(QvtString, Trim)
{
    struct Case {
        const char* text;
        const char *left, *right, *both;
    };
    for (const Case& c : {Case{"  \t x", "x", "  \t x", "x"}, Case{"x \r\n", "x \r\n", "x", "x"},
                          Case{"\n a b \t", "a b \t", "\n a b", "a b"}, Case{"ab", "ab", "ab", "ab"},
                          Case{" \t\r\n ", "", "", ""}, Case{"", "", "", ""}}) {
        CString left(c.text), right(c.text), both(c.text);
        left.TrimLeft();
        right.TrimRight();
        both.Trim();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bytesOf(left), c.left);
        EXPECT_EQ(bytesOf(right), c.right);
        EXPECT_EQ(bytesOf(both), c.both);
    }
    CString blank(" \t ");
    blank.Trim();
    EXPECT_STREQ(blank.Data(), "null"); // nothing left: no storage
}

TEST(QvtString, Split)
{
    struct Case {
        const char* text;
        const char* delimiter;
        int max, start;
        int result;
        std::vector<std::string> pieces;
    };
    // Split answers how many entries the list holds afterwards. start is a byte offset into the
    // text, so start 2 in "a,b,c" skips "a". Empty pieces between delimiters are dropped, and a
    // max above 0 caps the number of pieces.
    const Case cases[] = {
        {",a,,b,", ",", 0, 0, 2, {"a", "b"}},
        {"a,b,c", ",", 0, 0, 3, {"a", "b", "c"}},
        {"a,b,c", ",", 2, 0, 2, {"a", "b"}},
        {"a,b,c", ",", 1, 0, 1, {"a"}},
        {"a::b::", "::", 0, 0, 2, {"a", "b"}},
        {"abc", ",", 0, 0, 1, {"abc"}},
        {"a,b,c", ",", 0, 2, 3, {"old", "b", "c"}}, // a start past 0 keeps what the list holds
        {",,,", ",", 0, 0, 0, {}},
        {"abc", ",", 0, 3, 1, {"old"}},
    };
    for (const Case& c : cases) {
        CStringList list;
        // Each list starts with one entry, "old", so the cases show whether Split keeps or clears
        // it.
        char* piece = static_cast<char*>(Qvt::CAlloc(4, 1));
        std::memcpy(piece, "old", 3);
        list.Append(piece);
        CString s(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.Split(c.delimiter, &list, c.max, c.start), c.result);
        EXPECT_EQ(piecesOf(list), c.pieces);
    }
    CStringList list;
    // A null delimiter, a null list or a string without storage answers -1.
    EXPECT_EQ(CString("a,b").Split(nullptr, &list, 0, 0), -1);
    EXPECT_EQ(CString("a,b").Split(",", nullptr, 0, 0), -1);
    EXPECT_EQ(CString().Split(",", &list, 0, 0), -1);
}

TEST(QvtString, CaseAndCharacterClasses)
{
    CString s("aB3-zY\xE9");
    // Case changes touch only ASCII letters; a byte above 127 stays as it is.
    s.Uppercase();
    EXPECT_EQ(bytesOf(s), "AB3-ZY\xE9");
    s.Lowercase();
    EXPECT_EQ(bytesOf(s), "ab3-zy\xE9");
    s = "aB3-zY";
    s.Revertcase();
    EXPECT_EQ(bytesOf(s), "Ab3-Zy");

    struct Case {
        const char* text;
        bool keyword, ascii;
    };
    // IsKeyword holds for an empty text, or for one that starts with a letter and continues with
    // letters and digits only; an underscore or a space fails it. IsASCII fails only on bytes
    // above 127.
    for (const Case& c : {Case{"abc1", true, true}, Case{"1abc", false, true}, Case{"a_b", false, true},
                          Case{"", true, true}, Case{"Z9z", true, true}, Case{"a b", false, true},
                          Case{"caf\xC3\xA9", false, false}, Case{"\x7F", false, true}}) {
        CString text(c.text);
        EXPECT_EQ(text.IsKeyword(), c.keyword) << c.text;
        EXPECT_EQ(text.IsASCII(), c.ascii) << c.text;
    }
}

TEST(QvtString, Conversions)
{
    struct Case {
        const char* text;
        int integer, hex;
        double number;
    };
    // Integer reads decimal and HexToInt reads hex digits; both skip leading blanks, stop at the
    // first other byte and clamp to the int range. Double also takes exponents and a 0x prefix, so
    // "0x1A" gives 0, 26 and 26.
    for (const Case& c : {Case{"42", 42, 0x42, 42.0}, Case{"-7.5e1x", -7, -0x7, -75.0}, Case{"ff", 0, 255, 0.0},
                          Case{"0x1A", 0, 26, 26.0}, Case{"  12", 12, 0x12, 12.0}, Case{"abc", 0, 0xABC, 0.0},
                          Case{"99999999999", INT_MAX, INT_MAX, 99999999999.0},
                          Case{"-99999999999", INT_MIN, INT_MIN, -99999999999.0},
                          Case{"123456789012345678901234567890", INT_MAX, INT_MAX, 1.2345678901234568e29},
                          Case{"", 0, 0, 0.0}}) {
        CString s(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.Integer(), c.integer);
        EXPECT_EQ(s.HexToInt(), c.hex);
        EXPECT_DOUBLE_EQ(s.Double(), c.number);
        EXPECT_FLOAT_EQ(s.Float(), static_cast<float>(c.number));
    }
    // ToBool is true for the text "0", so it does not look at the number.
    EXPECT_TRUE(CString("0").ToBool());
}

TEST(QvtString, UnicodeWidensSignedBytes)
{
    // Unicode widens each byte as a signed char, so 0xAB becomes -85; a string without storage
    // gives null.
    CString s("a\xAB\x7F");
    const wchar_t* wide = s.Unicode();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 97);
    EXPECT_EQ(wide[1], -85);
    EXPECT_EQ(wide[2], 127);
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(CString().Unicode(), nullptr);
}

TEST(QvtString, EncodeCutsAtTheFirstZeroByte)
{
    // Decode keeps all five bytes, while Encode stops at the zero byte at 2 and keeps only "ab".
    CString s("ab?cd");
    s[2] = 0;
    ASSERT_EQ(s.Length(), 5);
    s.Decode();
    EXPECT_EQ(s.Length(), 5);
    s.Encode();
    EXPECT_EQ(bytesOf(s), "ab");
    CString zeroFirst("?x");
    zeroFirst[0] = 0;
    zeroFirst.Encode();
    // With the zero byte first, Encode leaves nothing, so the storage goes and Data reads "null".
    EXPECT_TRUE(zeroFirst.Empty());
    EXPECT_STREQ(zeroFirst.Data(), "null");
}
