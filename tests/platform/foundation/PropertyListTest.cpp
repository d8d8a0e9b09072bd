#include "platform/foundation/PropertyList.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>

using platform::PropertyList;

namespace {

PropertyList everyKind()
{
    PropertyList::Dictionary inner;
    inner.set("zeta", PropertyList("last key first"));
    inner.set("alpha", PropertyList(std::int64_t{-5}));
    PropertyList::Dictionary root;
    root.set("string", PropertyList("Grüße, \"quoted\" <&>"));
    root.set("integer", PropertyList(std::int64_t{1} << 40));
    root.set("negative", PropertyList(std::int64_t{-1234567}));
    root.set("real", PropertyList(0.1));
    root.set("true", PropertyList(true));
    root.set("false", PropertyList(false));
    root.set("data", PropertyList(PropertyList::Data{0, 1, 2, 255, 128}));
    root.set("date", PropertyList(PropertyList::Date{123456789.0}));
    root.set("array", PropertyList(PropertyList::Array{PropertyList(1), PropertyList("two"), PropertyList(3.5)}));
    root.set("dict", PropertyList(std::move(inner)));
    root.set("empty array", PropertyList(PropertyList::Array{}));
    root.set("empty dict", PropertyList(PropertyList::Dictionary{}));
    return PropertyList(std::move(root));
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(PropertyList, EveryKindSurvivesXmlAndBinaryRoundTrips)
{
    const PropertyList original = everyKind();
    const auto fromXml = PropertyList::fromBytes(bytesOf(original.toXML()));
    ASSERT_TRUE(fromXml);
    EXPECT_EQ(*fromXml, original);
    const auto binary = original.toBinary();
    const auto fromBinary = PropertyList::fromBytes(binary);
    ASSERT_TRUE(fromBinary);
    EXPECT_EQ(*fromBinary, original);
}

TEST(PropertyList, DictionaryKeepsInsertionOrderAndReplacesInPlace)
{
    PropertyList::Dictionary dict;
    dict.set("b", PropertyList(1));
    dict.set("a", PropertyList(2));
    dict.set("b", PropertyList(3));
    std::vector<std::string> keys;
    for (const auto& [key, value] : dict)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(*dict.find("b")->asInteger(), 3);
    const auto reread = PropertyList::fromBytes(bytesOf(PropertyList(dict).toXML()));
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread->asDictionary(), dict);
}

TEST(PropertyList, RealsKeepEveryBit)
{
    std::mt19937_64 random(7);
    // Negative zeros among the others: XML used to write them as 0.0.
    std::vector<double> values = {0.0, -0.0, 1.0 / 3.0, -0.0, double(0.3f), 1e-310, -1e300,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                  double(std::numeric_limits<float>::denorm_min())};
    for (int i = 0; i < 200; ++i) {
        const double v = std::bit_cast<double>(random());
        if (std::isfinite(v) && v != 0.0)
            values.push_back(v);
        values.push_back(double(std::bit_cast<float>(static_cast<std::uint32_t>(random()))));
    }
    PropertyList::Array array;
    for (double v : values)
        if (std::isfinite(v))
            array.emplace_back(v);
    const PropertyList original(array);
    for (const auto& reread : {PropertyList::fromBytes(bytesOf(original.toXML())),
                               PropertyList::fromBytes(original.toBinary())}) {
        ASSERT_TRUE(reread);
        const auto& items = *reread->asArray();
        ASSERT_EQ(items.size(), array.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*items[i].asReal()),
                      std::bit_cast<std::uint64_t>(*array[i].asReal()))
                << "value " << *array[i].asReal();
    }
}

// The sign of zero at every place a real can stand: nested, beside other reals, as a dictionary's
// value and as the whole list; the XML file form too.
TEST(PropertyList, NegativeZeroKeepsItsSignWhereverItStands)
{
    PropertyList::Dictionary param;
    param.set("address", PropertyList(std::int64_t{5}));
    param.set("value", PropertyList(-0.0));
    param.set("other", PropertyList(0.0));
    PropertyList::Dictionary root;
    root.set("name", PropertyList("<real>0.0</real> in a string"));
    root.set("param", PropertyList(std::move(param)));
    root.set("list", PropertyList(PropertyList::Array{PropertyList(-0.0), PropertyList(2.5),
                                                      PropertyList(PropertyList::Array{PropertyList(-0.0)}),
                                                      PropertyList(0.0)}));
    const PropertyList original(std::move(root));
    auto signsOf = [](const PropertyList& value) {
        const auto& dict = *value.asDictionary();
        const auto& list = *dict.find("list")->asArray();
        return std::vector<bool>{std::signbit(*dict.find("param")->asDictionary()->find("value")->asReal()),
                                 std::signbit(*dict.find("param")->asDictionary()->find("other")->asReal()),
                                 std::signbit(*list[0].asReal()), std::signbit(*list[1].asReal()),
                                 std::signbit(*(*list[2].asArray())[0].asReal()), std::signbit(*list[3].asReal())};
    };
    const std::vector<bool> expected = {true, false, true, false, true, false};

    const auto fromXml = PropertyList::fromBytes(bytesOf(original.toXML()));
    ASSERT_TRUE(fromXml);
    EXPECT_EQ(signsOf(*fromXml), expected);
    EXPECT_EQ(*fromXml->asDictionary()->find("name")->asString(), "<real>0.0</real> in a string");
    orv::test::TemporaryFolder folder;
    ASSERT_TRUE(original.writeToFile(folder.path() / "zero.plist"));
    const auto fromFile = PropertyList::fromFile(folder.path() / "zero.plist");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(signsOf(*fromFile), expected);

    const auto alone = PropertyList::fromBytes(bytesOf(PropertyList(-0.0).toXML()));
    ASSERT_TRUE(alone && alone->asReal());
    EXPECT_TRUE(std::signbit(*alone->asReal()));
}

TEST(PropertyList, MalformedInputIsRefusedWithAnError)
{
    for (const std::string& text : {std::string("not a plist"), std::string("<?xml version=\"1.0\"?><plist><dict><key>a"),
                                   std::string("bplist00garbage")}) {
        platform::NSError error;
        EXPECT_FALSE(PropertyList::fromBytes(bytesOf(text), &error)) << text;
        EXPECT_FALSE(error.localizedDescription.empty());
    }
    EXPECT_FALSE(PropertyList::fromBytes({}));
}

TEST(PropertyList, FilesAreWrittenWholeAndReadBack)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "state.plist";
    const PropertyList original = everyKind();
    ASSERT_TRUE(original.writeToFile(path));
    ASSERT_TRUE(PropertyList(std::int64_t{1}).writeToFile(path)); // replaces, leaves no temporary
    ASSERT_TRUE(original.writeToFile(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    const auto reread = PropertyList::fromFile(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, original);

    platform::NSError error;
    EXPECT_FALSE(PropertyList::fromFile(folder.path() / "missing.plist", &error));
    EXPECT_EQ(error.code, 260);
    EXPECT_FALSE(original.writeToFile(folder.path() / "no such folder" / "x.plist", &error));

    std::ofstream(folder.path() / "bad.plist") << "\x01\x02 definitely not";
    EXPECT_FALSE(PropertyList::fromFile(folder.path() / "bad.plist", &error));
    EXPECT_EQ(error.code, 259);
}

TEST(PropertyList, NumbersReadAsDoubles)
{
    EXPECT_EQ(PropertyList(3).numberValue(), 3.0);
    EXPECT_EQ(PropertyList(0.25).numberValue(), 0.25);
    EXPECT_EQ(PropertyList(true).numberValue(), 1.0);
    EXPECT_FALSE(PropertyList("3").numberValue());
}

// A reader takes only a whole document: one save's bytes followed by the tail of another (what
// two writers sharing a temporary file left) used to read as the first save, and a second value
// after the first was dropped without a word.
TEST(PropertyList, BytesAfterTheEndOfTheDocumentAreRefused)
{
    PropertyList::Dictionary dict;
    dict.set("name", PropertyList("Preset"));
    dict.set("value", PropertyList(0.5));
    const std::string xml = PropertyList(dict).toXML();
    const auto binary = PropertyList(dict).toBinary();
    std::vector<std::uint8_t> binaryWithGap(binary.begin(), binary.end() - 32);
    for (const char c : std::string("stray tail"))
        binaryWithGap.push_back(static_cast<std::uint8_t>(c));
    binaryWithGap.insert(binaryWithGap.end(), binary.end() - 32, binary.end());
    std::vector<std::uint8_t> binaryWithTail = binary;
    binaryWithTail.insert(binaryWithTail.end(), binary.end() - 40, binary.end());

    const auto xmlBytes = [](const std::string& text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool reads;
    } cases[] = {
        {"the document alone", xmlBytes(xml), true},
        {"white space, a comment and an instruction after it", xmlBytes(xml + "\n \t<!-- saved -->\n<?done?>\n"), true},
        {"a document without the plist element", xmlBytes("<dict><key>a</key><true/></dict>\n"), true},
        {"another save's tail", xmlBytes(xml + "</real>\n</dict>\n</plist>\n"), false},
        {"a second document", xmlBytes(xml + xml), false},
        {"text", xmlBytes(xml + "x"), false},
        {"an element after a bare dictionary", xmlBytes("<dict><key>a</key><true/></dict><true/>"), false},
        {"an unfinished comment", xmlBytes(xml + "<!-- "), false},
        // The parser takes the first value and drops what follows it inside the plist element.
        {"a second value after the dictionary", xmlBytes("<plist><dict><key>a</key><true/></dict><dict/></plist>"), false},
        {"a second value after an empty dictionary", xmlBytes("<plist><dict/><key>a</key><true/></plist>"), false},
        {"a second value after a string", xmlBytes("<plist><string>x</string><string>y</string></plist>"), false},
        {"comments and instructions around the one value",
         xmlBytes("<?xml version=\"1.0\"?><!-- a --><plist version=\"1.0\"><!-- b --><dict><key>a</key><true/></dict>"
                  "<?c?></plist><!-- d -->"),
         true},
        {"binary", binary, true},
        {"binary with bytes before its trailer", binaryWithGap, false},
        {"binary with bytes after its trailer", binaryWithTail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NSError error;
        const auto read = PropertyList::fromBytes(c.bytes, &error);
        EXPECT_EQ(read.has_value(), c.reads) << error.localizedDescription;
        if (read) {
            EXPECT_TRUE(read->asDictionary());
        }
        if (!c.reads) {
            EXPECT_EQ(error.code, 259);
        }
    }
}

// Each write has a temporary file of its own, named after the target: a name of 255 bytes (the
// system's limit) saves, its temporary's name cut short, wherever the cut falls.
TEST(PropertyList, FileNamesUpToTheSystemsLimitAreWritten)
{
    orv::test::TemporaryFolder folder;
    const std::string names[] = {
        std::string(245, 'n') + ".plist",  // 251 bytes
        std::string(249, 'n') + ".plist",  // 255
        "x" + [] {                         // 255, cut between two characters
            std::string accents;
            for (int i = 0; i < 124; ++i)
                accents += "é";
            return accents;
        }() + ".plist",
        [] {                               // 255, the 247th byte (the most a temporary's name holds)
            std::string accents;           // inside a character
            for (int i = 0; i < 124; ++i)
                accents += "é";
            return accents;
        }() + "x.plist",
    };
    const PropertyList value = everyKind();
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        platform::NSError error;
        ASSERT_TRUE(value.writeToFile(folder.path() / name, &error)) << error.description();
        const auto reread = PropertyList::fromFile(folder.path() / name);
        ASSERT_TRUE(reread);
        EXPECT_EQ(*reread, value);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4) << "no temporary left";
}

// A write that cannot be made says so and leaves the old file as it was, with no temporary file
// beside it.
TEST(PropertyList, AFailedWriteLeavesTheOldFileWhole)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "kept.plist";
    ASSERT_TRUE(everyKind().writeToFile(path));
    const auto before = PropertyList::fromFile(path);
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    bool wrote = true;
    platform::NSError error;
    orv::test::runWithoutFilePrivileges([&] { wrote = PropertyList(std::int64_t{1}).writeToFile(path, &error); });
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error.code, 512);
    EXPECT_EQ(error.localizedDescription, "The file “kept.plist” couldn’t be saved.");
    EXPECT_EQ(PropertyList::fromFile(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1) << "no temporary left";
}

// Only a missing file is reported as missing: a file that cannot be read now (no permission, no
// descriptor left) is a failed read, not an absent file.
TEST(PropertyList, AFileThatCannotBeReadIsNotReportedMissing)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "private.plist";
    ASSERT_TRUE(everyKind().writeToFile(path));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    platform::NSError error;
    bool read = true;
    orv::test::runWithoutFilePrivileges([&] { read = PropertyList::fromFile(path, &error).has_value(); });
    EXPECT_FALSE(read);
    EXPECT_EQ(error.code, 257) << error.description();
    EXPECT_FALSE(PropertyList::fromFile(folder.path() / "missing.plist", &error));
    EXPECT_EQ(error.code, 260);
}

namespace {

// A binary list of one object: the header, the object, a one-byte offset table and the trailer.
std::vector<std::uint8_t> binaryOfOneObject(const std::vector<std::uint8_t>& object)
{
    std::vector<std::uint8_t> bytes = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    bytes.insert(bytes.end(), object.begin(), object.end());
    const std::uint8_t table = static_cast<std::uint8_t>(bytes.size());
    bytes.push_back(8); // the object's offset
    const std::uint8_t trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,  // sizes, one object
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, table}; // top 0, table
    bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
    return bytes;
}

// The marker and the big-endian bytes of `words` (64 bits each).
std::vector<std::uint8_t> binaryObject(std::uint8_t marker, std::initializer_list<std::uint64_t> words,
                                       std::size_t bytesPerWord = 8)
{
    std::vector<std::uint8_t> object{marker};
    for (const std::uint64_t word : words)
        for (std::size_t i = bytesPerWord; i-- > 0;)
            object.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return object;
}

std::vector<std::uint8_t> binaryDate(double seconds)
{
    return binaryOfOneObject(binaryObject(0x33, {std::bit_cast<std::uint64_t>(seconds)}));
}

std::vector<std::uint8_t> xmlIn(const std::string& element)
{
    const std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + element + "</array></plist>";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

// The library underneath gives dates as 32-bit seconds: anything before 1932-12-13T20:45:52Z or
// from 2069-01-19T03:14:07Z on used to read as 1932-12-13T20:45:52Z, a fraction before 2001 lost
// its sign, and an XML date of a day the calendar lacks read as the next one. Its XML reader takes
// 1970-01-01 for a date whose text (white space after it included) runs to 32 characters, and of
// a date split by a comment or character data section reads the first piece only: 2020-01-01T0
// <!-- -->5:00:00Z read as midnight. A binary date with a fraction of a second was read, and its
// XML rendering said another date. A date is read exactly, or refused: outside the format's range
// (where the writer's ends too), with a fraction of a second the XML form cannot hold, and where
// its text is no date of the format the parser reads whole. Seconds since 2001-01-01 from
// Python's datetime.
TEST(PropertyList, DatesAreReadExactlyOrRefused)
{
    constexpr double kRefused = std::numeric_limits<double>::quiet_NaN();
    const std::string date = "2020-01-01T05:00:00Z";
    constexpr double kDate = 599547600.0;
    auto spaces = [](std::size_t n) { return std::string(n, ' '); };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        double seconds; // kRefused: refused
    } cases[] = {
        {"XML, the earliest date held", xmlIn("<date>1932-12-13T20:45:52Z</date>"), -2147483648.0},
        {"XML, a second before it", xmlIn("<date>1932-12-13T20:45:51Z</date>"), kRefused},
        {"XML, the last second held", xmlIn("<date>2069-01-19T03:14:06Z</date>"), 2147483646.0},
        {"XML, a second after it", xmlIn("<date>2069-01-19T03:14:07Z</date>"), kRefused},
        {"XML, 1900", xmlIn("<date>1900-01-01T00:00:00Z</date>"), kRefused},
        {"XML, 2100", xmlIn("<date>2100-01-01T00:00:00Z</date>"), kRefused},
        {"XML, 9999", xmlIn("<date>9999-12-31T23:59:59Z</date>"), kRefused},
        {"XML, the epoch", xmlIn("<date>2001-01-01T00:00:00Z</date>"), 0.0},
        {"XML, before the epoch", xmlIn("<date>1999-12-31T23:59:59Z</date>"), -31622401.0},
        {"XML, February 29th of a leap year, space after", xmlIn("<date>2000-02-29T12:00:00Z \n</date>"), -26481600.0},
        {"XML, February 29th of a common year", xmlIn("<date>2001-02-29T00:00:00Z</date>"), kRefused},
        {"XML, a leap second", xmlIn("<date>2016-12-31T23:59:60Z</date>"), kRefused},
        {"XML, a fraction of a second", xmlIn("<date>2001-01-01T00:00:00.5Z</date>"), kRefused},
        {"XML, a month of one digit", xmlIn("<date>2001-1-01T00:00:00Z</date>"), kRefused},
        {"XML, no date", xmlIn("<date/>"), kRefused},
        {"XML, 11 spaces after: 31 characters", xmlIn("<date>" + date + spaces(11) + "</date>"), kDate},
        {"XML, 12 spaces after: 32 characters", xmlIn("<date>" + date + spaces(12) + "</date>"), kRefused},
        {"XML, 12 line ends after", xmlIn("<date>" + date + std::string(12, '\n') + "</date>"), kRefused},
        {"XML, 40 spaces before, 11 after", xmlIn("<date>" + spaces(40) + date + spaces(11) + "</date>"), kDate},
        {"XML, 40 spaces before, 12 after", xmlIn("<date>" + spaces(40) + date + spaces(12) + "</date>"), kRefused},
        {"XML, 12 spaces after, split by a comment",
         xmlIn("<date>" + date + spaces(6) + "<!-- -->" + spaces(6) + "</date>"), kRefused},
        {"XML, a comment after", xmlIn("<date>" + date + "<!-- c --> </date>"), kDate},
        {"XML, a comment in the hours", xmlIn("<date>2020-01-01T0<!-- c -->5:00:00Z</date>"), kRefused},
        {"XML, a comment before the seconds", xmlIn("<date>2020-01-01T05:00<!-- c -->:30Z</date>"), kRefused},
        {"XML, a comment before", xmlIn("<date><!-- c -->" + date + "</date>"), kRefused},
        {"XML, whole in character data", xmlIn("<date><![CDATA[" + date + "]]></date>"), kDate},
        {"XML, character data in the hours", xmlIn("<date>2020-01-01T0<![CDATA[5:00:00Z]]></date>"), kRefused},
        {"XML, character data, then 12 spaces", xmlIn("<date><![CDATA[" + date + "]]>" + spaces(12) + "</date>"),
         kRefused},
        {"XML, empty character data before", xmlIn("<date><![CDATA[]]>" + date + "</date>"), kRefused},
        {"XML, a character reference for a digit", xmlIn("<date>&#x32;020-01-01T05:00:00Z</date>"), kRefused},
        {"XML, a character reference after", xmlIn("<date>" + date + "&#x32;</date>"), kRefused},
        {"binary, the earliest date held", binaryDate(-2147483648.0), -2147483648.0},
        {"binary, half a second before it", binaryDate(-2147483648.5), kRefused},
        {"binary, the last second held", binaryDate(2147483646.0), 2147483646.0},
        {"binary, a fraction of a second before the end", binaryDate(2147483646.75), kRefused},
        {"binary, the end", binaryDate(2147483647.0), kRefused},
        {"binary, far after", binaryDate(1e12), kRefused},
        {"binary, far before", binaryDate(-1e12), kRefused},
        {"binary, not a number", binaryDate(std::numeric_limits<double>::quiet_NaN()), kRefused},
        {"binary, infinite", binaryDate(std::numeric_limits<double>::infinity()), kRefused},
        {"binary, a whole second before the epoch", binaryDate(-1.0), -1.0},
        {"binary, a fraction before the epoch", binaryDate(-1.5), kRefused},
        {"binary, three quarters of a second before the epoch", binaryDate(-0.75), kRefused},
        {"binary, an eighth of a second", binaryDate(100.125), kRefused},
        {"binary, a tenth of a microsecond", binaryDate(1e-7), kRefused},
        {"binary, finer than a microsecond", binaryDate(812345678.123456789), kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NSError error;
        const auto read = PropertyList::fromBytes(c.bytes, &error);
        if (std::isnan(c.seconds)) {
            EXPECT_FALSE(read) << "read as " << read->toXML();
            EXPECT_EQ(error.code, 259);
            continue;
        }
        ASSERT_TRUE(read) << error.localizedDescription;
        const PropertyList& date = read->asArray() ? read->asArray()->front() : *read;
        ASSERT_TRUE(date.asDate());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(date.asDate()->secondsSinceReferenceDate),
                  std::bit_cast<std::uint64_t>(c.seconds))
            << date.asDate()->secondsSinceReferenceDate;
        // What is read is written as itself.
        const auto xml = read->serializedXML(&error);
        ASSERT_TRUE(xml) << error.localizedDescription;
        EXPECT_EQ(PropertyList::fromBytes(bytesOf(*xml)), read) << *xml;
    }
}

// The XML form holds whole seconds: a date with a fraction used to be written as the second
// before it (-0.75 as 2001-01-01T00:00:00Z), so the settings store answered one date and its file
// held another. The writer refuses it with the reason, as it refuses a date outside the range.
TEST(PropertyList, DatesAreWrittenExactlyOrRefusedWithTheReason)
{
    const std::string fraction = "a date holds a fraction of a second";
    const std::string outside = "a date lies outside the format's range";
    const struct {
        double seconds;
        std::string reason; // empty: written
    } cases[] = {
        {599547600.0, ""},
        {-1.0, ""},
        {-2147483648.0, ""},
        {2147483646.0, ""},
        {-0.75, fraction},
        {100.125, fraction},
        {1e-7, fraction},
        {2147483646.5, fraction},
        {-2147483647.5, fraction},
        {2147483647.0, outside},
        {-2147483648.5, outside},
        {std::numeric_limits<double>::quiet_NaN(), outside},
    };
    orv::test::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const PropertyList value(PropertyList::Array{PropertyList(PropertyList::Date{c.seconds})});
        platform::NSError error;
        const auto xml = value.serializedXML(&error);
        if (c.reason.empty()) {
            ASSERT_TRUE(xml) << error.localizedDescription;
            EXPECT_EQ(PropertyList::fromBytes(bytesOf(*xml)), value) << *xml;
            continue;
        }
        EXPECT_FALSE(xml) << *xml;
        EXPECT_EQ(error.localizedDescription, "The data couldn’t be written because " + c.reason + ".");
        EXPECT_FALSE(value.writeToFile(folder.path() / "dates.plist"));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "dates.plist"));
    }
}

// The library keeps 64 bits of an integer: 18446744073709551615 read as -1 and
// -9223372036854775809 as 9223372036854775807; of a binary 128-bit integer it keeps the lower
// half. An integer is read as the library reads its text (one sign, then the C library's strtoull:
// 0x for hexadecimal), or refused when 64 bits cannot hold it.
TEST(PropertyList, IntegersOutsideSixtyFourBitsAreRefusedNeverWrapped)
{
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    const std::uint64_t all = ~std::uint64_t{0};
    auto xml = [](const std::string& text) { return xmlIn("<integer>" + text + "</integer>"); };
    auto binary128 = [](std::uint64_t upper, std::uint64_t lower) {
        return binaryOfOneObject(binaryObject(0x14, {upper, lower}));
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<std::int64_t> value; // none: refused
    } cases[] = {
        {"XML, the largest", xml("9223372036854775807"), largest},
        {"XML, one more", xml("9223372036854775808"), std::nullopt},
        {"XML, 2^64 - 1", xml("18446744073709551615"), std::nullopt},
        {"XML, beyond 2^64", xml("99999999999999999999999"), std::nullopt},
        {"XML, the smallest", xml("-9223372036854775808"), smallest},
        {"XML, one less", xml("-9223372036854775809"), std::nullopt},
        {"XML, -2^64", xml("-18446744073709551616"), std::nullopt},
        {"XML, hexadecimal, the largest", xml("0x7FFFFFFFFFFFFFFF"), largest},
        {"XML, hexadecimal, the smallest", xml("-0x8000000000000000"), smallest},
        {"XML, hexadecimal, 2^64", xml("0x10000000000000000"), std::nullopt},
        {"XML, a sign after the sign", xml("+-5"), std::nullopt},
        {"XML, two minus signs", xml("--5"), std::nullopt},
        {"XML, with space around", xml(" 42 "), 42},
        {"XML, in two pieces around a comment", xml("4<!-- -->2"), 42},
        {"XML, in two pieces around character data", xml("12<![CDATA[34]]>"), 1234},
        {"XML, 60 spaces after", xml("1234" + std::string(60, ' ')), 1234},
        {"XML, a character reference for a digit", xml("&#x31;2"), std::nullopt},
        {"XML, a character reference after a digit", xml("1&#50;"), std::nullopt},
        {"XML, a digit in character data", xml("<![CDATA[7]]>"), 7},
        {"binary, eight bytes of ones", binaryOfOneObject(binaryObject(0x13, {all})), -1},
        {"binary, one byte", binaryOfOneObject(binaryObject(0x10, {0xFF}, 1)), 255},
        {"binary, 128 bits, 2^63", binary128(0, std::uint64_t{1} << 63), std::nullopt},
        {"binary, 128 bits, 2^64 + 5", binary128(1, 5), std::nullopt},
        {"binary, 128 bits, -2^64 + 5", binary128(all, 5), std::nullopt},
        {"binary, 128 bits, 5", binary128(0, 5), 5},
        {"binary, 128 bits, -5", binary128(all, std::uint64_t(-5)), -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NSError error;
        const auto read = PropertyList::fromBytes(c.bytes, &error);
        if (!c.value) {
            EXPECT_FALSE(read) << "read as " << read->toXML();
            EXPECT_EQ(error.code, 259);
            continue;
        }
        ASSERT_TRUE(read) << error.localizedDescription;
        const PropertyList& number = read->asArray() ? read->asArray()->front() : *read;
        ASSERT_TRUE(number.asInteger());
        EXPECT_EQ(*number.asInteger(), *c.value);
    }
}

// The library's XML reader decodes a data element's text only as far as the length of its first
// piece: data split by a comment or character data section lost its rest (AAEC<!-- -->AwQF read as
// three bytes, a comment first left none). It resolves no references in numbers and data, so
// 1&#x2E;5 read as 1 and a reference in data as other bytes. Such text is refused; pieces the
// reader joins, white space and character data holding the whole text are read as they say.
TEST(PropertyList, RealsAndDataAreReadAsTheirTextSaysOrRefused)
{
    const PropertyList bytes(PropertyList::Data{0, 1, 2, 3, 4, 5}); // AAECAwQF
    const std::string pad(60, ' ');
    const struct {
        const char* what;
        std::string element;
        std::optional<PropertyList> value; // none: refused
    } cases[] = {
        {"data", "<data>AAECAwQF</data>", bytes},
        {"data, white space around", "<data>" + pad + "AAEC\n AwQF" + pad + "</data>", bytes},
        {"data, whole in character data", "<data><![CDATA[AAECAwQF]]></data>", bytes},
        {"data, a comment and white space after", "<data>AAECAwQF<!-- c -->\n  </data>", bytes},
        {"data, split by a comment", "<data>AAEC<!-- c -->AwQF</data>", std::nullopt},
        {"data, split by character data", "<data>AAEC<![CDATA[AwQF]]></data>", std::nullopt},
        {"data, a comment first", "<data><!-- c -->AAECAwQF</data>", std::nullopt},
        {"data, empty character data first", "<data><![CDATA[]]>AAECAwQF</data>", std::nullopt},
        {"data, a character reference", "<data>AAEC&#x41;wQF</data>", std::nullopt},
        {"real", "<real>1.5</real>", PropertyList(1.5)},
        {"real, split by a comment", "<real>1<!-- c -->.5</real>", PropertyList(1.5)},
        {"real, split by character data", "<real>1<![CDATA[.5]]></real>", PropertyList(1.5)},
        {"real, a comment first", "<real><!-- c -->1.5</real>", PropertyList(1.5)},
        {"real, white space around", "<real>" + pad + "1.5" + pad + "</real>", PropertyList(1.5)},
        {"real, a character reference for the point", "<real>1&#x2E;5</real>", std::nullopt},
        {"real, a character reference for a digit", "<real>&#49;.5</real>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::NSError error;
        const auto read = PropertyList::fromBytes(xmlIn(c.element), &error);
        if (!c.value) {
            EXPECT_FALSE(read) << "read as " << read->toXML();
            EXPECT_EQ(error.code, 259);
            continue;
        }
        ASSERT_TRUE(read) << error.localizedDescription;
        EXPECT_EQ(read, PropertyList(PropertyList::Array{*c.value})) << read->toXML();
    }
}
