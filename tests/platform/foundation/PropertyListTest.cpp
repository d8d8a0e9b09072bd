#include "platform/foundation/PropertyList.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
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
// two writers sharing a temporary file left) used to read as the first save.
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

// Each write has a temporary file of its own with a short name: a name of 255 bytes (the system's
// limit) saves, whatever characters it ends a 32-byte prefix on.
TEST(PropertyList, FileNamesUpToTheSystemsLimitAreWritten)
{
    orv::test::TemporaryFolder folder;
    const std::string names[] = {
        std::string(245, 'n') + ".plist",  // 251 bytes
        std::string(249, 'n') + ".plist",  // 255
        "x" + [] {                         // 255, the 32nd byte inside a character
            std::string accents;
            for (int i = 0; i < 124; ++i)
                accents += "é";
            return accents;
        }() + ".plist",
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
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3) << "no temporary left";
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
