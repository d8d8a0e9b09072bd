/*
 * These tests cover how a preset patch is written and read back. A patch built in memory is
 * written by toDictionary, carried through XML or a file, and read back by fromDictionary. Each
 * parameter read is checked through a delegate that records every onFoundParameter call in order.
 * Other cases cover failing loads and saves with their console lines, the size limit on writing,
 * how "param" and "group" keys are matched, group numbers taken from identifiers, and malformed
 * entries skipped one line each.
 */
#include "src/unit/OrvPreset.h"
#include "src/unit/PresetPatch.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>

using platform::PropertyList;
using Dictionary = PropertyList::Dictionary;

namespace {

// One onFoundParameter call as the delegate received it, so a whole read can be compared as a
// vector.
struct Report {
    std::int64_t group;
    std::string identifier;
    std::uint64_t address;
    float value;
    bool operator==(const Report& o) const
    {
        // The value is compared by its bits, so -0.0f and +0.0f count as different, and the round
        // trip must keep the sign of zero as well as the magnitude.
        return group == o.group && identifier == o.identifier && address == o.address &&
               std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(o.value);
    }
};

// Appends in call order, so comparing the vector checks both the parameters reported and the order
// they came in.
struct RecordingDelegate : OrvPresetDelegate {
    std::vector<Report> reports;
    void onFoundParameter(std::int64_t group, const std::string& identifier, std::uint64_t address, float value) override
    {
        reports.push_back({group, identifier, address, value});
    }
};

// The plug-in's layout: a global group of 18 parameters and five bands of 7, with awkward values.
std::unique_ptr<PresetPatch> fullPatch()
{
    auto patch = std::make_unique<PresetPatch>();
    // Values chosen so a lossy text round trip would show: a tiny one, one with many significant
    // digits, a negative one and zero.
    const float awkward[] = {1e-7f, 0.1234567f, -0.01f, 1.0f, 0.0f, 0.3f, 4.0f};
    int n = 0;
    auto addGroup = [&](const std::string& identifier, std::vector<std::uint64_t> addresses) {
        auto group = std::make_unique<PresetGroup>();
        group->identifier = identifier;
        for (auto address : addresses) {
            auto param = std::make_unique<PresetParam>();
            param->address = address;
            param->identifier = "p" + std::to_string(address);
            // n runs through the whole patch, so the seven values cycle across groups. The first
            // band parameter, at address 1001, has n = 18 and 18 % 7 = 4, giving 0.0f + 0.1001.
            // The address term keeps every value distinct.
            param->value = awkward[n++ % 7] + float(address) * 1e-4f;
            group->params.push_back(std::move(param));
        }
        patch->groups.push_back(std::move(group));
    };
    std::vector<std::uint64_t> globals;
    for (std::uint64_t a = 0; a < 18; ++a)
        globals.push_back(a);
    addGroup("kGlobalParameters", globals);
    // 18 globals and five bands of 7 make 53 parameters in 6 groups, the counts the tests below
    // expect.
    for (std::uint64_t b = 1; b <= 5; ++b)
        addGroup("kBand" + std::to_string(b), {b * 1000 + 1, b * 1000 + 2, b * 1000 + 3, b * 1000 + 4,
                                               b * 1000 + 5, b * 1000 + 6, b * 1000 + 7});
    return patch;
}

// Group 0 for every report, because none of these identifiers ends in a blank-separated number
// (see the group-number test). The order is the patch's own group and parameter order.
std::vector<Report> expectedReports(const PresetPatch& patch)
{
    std::vector<Report> reports;
    for (const auto& group : patch.groups)
        for (const auto& param : group->params)
            reports.push_back({0, param->identifier, param->address, param->value});
    return reports;
}

// The identifier is always set; address or value is left out when given nullopt, so tests can
// build entries missing either one.
Dictionary paramDict(std::optional<PropertyList> address, std::optional<PropertyList> value,
                     std::string identifier = "kX")
{
    Dictionary dict;
    dict.set("identifier", PropertyList(identifier));
    if (address)
        dict.set("address", *address);
    if (value)
        dict.set("value", *value);
    return dict;
}

} // namespace

TEST(PresetPatch, WrittenDictionaryReadsBackEveryParameterOnce)
{
    const auto original = fullPatch();
    const Dictionary written = original->toDictionary();
    // "count" is the number of groups, not parameters.
    EXPECT_EQ(*written.find("count")->asInteger(), 6);
    // The exact header integers the writer puts into every patch.
    EXPECT_EQ(*written.find("type")->asInteger(), 1635085670);
    EXPECT_EQ(*written.find("manufacturer")->asInteger(), 1280131672);
    EXPECT_EQ(*written.find("subtype")->asInteger(), 1870026348);
    // Groups are numbered from 0 in patch order, so "group 2" is the second band, with its 7
    // parameters.
    EXPECT_EQ(*written.find("group 2")->asDictionary()->find("count")->asInteger(), 7);

    // Through XML text, as a host or a file would carry it.
    const std::string xml = PropertyList(written).toXML();
    const auto reread = PropertyList::fromBytes({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
    ASSERT_TRUE(reread);
    RecordingDelegate delegate;
    PresetPatch copy;
    copy.fromDictionary(*reread->asDictionary(), &delegate);
    EXPECT_EQ(delegate.reports, expectedReports(*original));
    EXPECT_EQ(delegate.reports.size(), 53u);
    // Writing the reread patch gives back the same dictionary, so reading lost or reordered
    // nothing.
    EXPECT_EQ(copy.toDictionary(), written);
}

TEST(PresetPatch, FileRoundTripAndFileFailures)
{
    orv::test::TemporaryFolder folder;
    const auto original = fullPatch();
    original->groups[1]->params[2]->value = -0.0f; // the file used to bring it back as +0
    const auto path = folder.path() / "Preset.plist";
    ASSERT_TRUE(original->saveToFile(path));

    RecordingDelegate delegate;
    PresetPatch loaded;
    loaded.loadFromFile(path, &delegate);
    EXPECT_EQ(delegate.reports, expectedReports(*original));

    // Each failing load below prints one line and leaves the patch as it was: a path that does not
    // exist, text that is no property list, and a property list whose root is an array.
    orv::test::PrintCapture capture;
    PresetPatch untouched;
    untouched.name = "kept";
    untouched.loadFromFile(folder.path() / "missing.plist", &delegate);
    std::ofstream(folder.path() / "text.plist") << "this is not a property list";
    untouched.loadFromFile(folder.path() / "text.plist", &delegate);
    ASSERT_TRUE(PropertyList(PropertyList::Array{PropertyList(1)}).writeToFile(folder.path() / "array.plist"));
    untouched.loadFromFile(folder.path() / "array.plist", &delegate);
    platform::NSError saveError;
    // The parent folder does not exist, so the save fails with error code 512 and prints the
    // fourth line.
    EXPECT_FALSE(original->saveToFile(folder.path() / "no such folder" / "x.plist", &saveError));
    EXPECT_EQ(saveError.code, 512);

    const auto lines = capture.lines();
    // The array file gives the same read-failure line as the text file, so there are four lines
    // for three failed loads and one failed save.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "AUPresetFile::ERROR: The path " + (folder.path() / "missing.plist").string() + " does not exist.");
    EXPECT_EQ(lines[1].rfind("AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(", Format: "), std::string::npos);
    EXPECT_EQ(lines[2].rfind("AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("PresetPatch::FEHLER: Die Daten konnten nicht gespeichert werden. (", 0), 0u) << lines[3];
    EXPECT_EQ(lines[3].back(), ')');
    // Still 53 from the one good load: the failed loads added nothing.
    EXPECT_EQ(delegate.reports.size(), 53u) << "failed reads report nothing";
    EXPECT_EQ(untouched.name, "kept");
}

// A save says whether it worked, so its caller can tell the user: a folder that refuses the
// write gives false, the reason and the console line, and leaves the old preset whole; the
// builder passes the outcome on.
TEST(PresetPatch, SavesReportWhetherTheyWorked)
{
    orv::test::TemporaryFolder folder;
    const auto patch = fullPatch();
    const auto path = folder.path() / "Kept.plist";
    ASSERT_TRUE(patch->saveToFile(path));
    // Kept to show later that the failed save left the old file byte for byte.
    const auto before = PresetPatch::readFile(path);
    OrvPreset builder;
    builder.patch.name = "Builder";
    const std::string longName = std::string(245, 'p') + ".plist"; // 251 bytes: a legal name
    ASSERT_TRUE(builder.save(folder.path() / longName));
    EXPECT_EQ(*PresetPatch::readFile(folder.path() / longName)->find("name"), PropertyList("Builder"));

    namespace fs = std::filesystem;
    // The folder becomes read-only so that creating any file in it, the temporary included, fails.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    orv::test::PrintCapture capture;
    bool patchSaved = true, builderSaved = true;
    platform::NSError error;
    orv::test::runWithoutFilePrivileges([&] {
        patch->name = "Changed";
        patchSaved = patch->saveToFile(path, &error);
        builderSaved = builder.save(folder.path() / "New.plist");
    });
    // Write access comes back before any assertion that could return early, so the folder can
    // still be removed afterwards.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_FALSE(patchSaved);
    EXPECT_FALSE(builderSaved);
    EXPECT_EQ(error.code, 512);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("PresetPatch::FEHLER: Die Daten konnten nicht gespeichert werden. (", 0), 0u) << line;
    EXPECT_EQ(PresetPatch::readFile(path), before);
    // Only Kept.plist and the long-named preset remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2) << "no temporary left";
}

// A preset whose file the reader would refuse (larger than 64 MiB: a host may give it any name)
// used to be written, and never read again. It is refused with the line of a save that cannot
// serialise, and nothing is written.
TEST(PresetPatch, APresetTheReaderWouldRefuseIsNotWritten)
{
    orv::test::TemporaryFolder folder;
    const auto patch = fullPatch();
    // The name alone is 64 MiB, so the serialised file is over the 67108864-byte limit named in
    // the error.
    patch->name = std::string(std::size_t(64) << 20, 'n');
    const auto path = folder.path() / "Huge.plist";
    orv::test::PrintCapture capture;
    platform::NSError error;
    EXPECT_FALSE(patch->saveToFile(path, &error));
    EXPECT_EQ(error.code, 512);
    EXPECT_NE(error.localizedDescription.find("larger than 67108864 bytes"), std::string::npos)
        << error.localizedDescription;
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"PresetPatch::FEHLER: Die Daten konnten nicht serialisiert werden."});
    EXPECT_FALSE(std::filesystem::exists(path));

    // With a short name the same patch saves and reads back, so the refusal depended only on size.
    patch->name = "Fits";
    ASSERT_TRUE(patch->saveToFile(path));
    EXPECT_TRUE(PresetPatch::readFile(path));
}

// The cases show that "param" and "group" match anywhere in a key but only in lower case, and that
// "count" is neither.
TEST(PresetPatch, KeysAreMatchedBySubstringAndCase)
{
    struct Case {
        const char* key;
        bool isParam;
        bool isGroup;
    };
    const Case cases[] = {
        {"param 3", true, false}, {"xparamy", true, false}, {"Param 3", false, false}, {"PARAM", false, false},
        {"group 0", false, true}, {"groupies", false, true}, {"Group", false, false}, {"count", false, false},
    };
    for (const auto& c : cases) {
        Dictionary group;
        // The group holds a "count" that does not match its entries; the parameters found depend
        // only on the keys.
        group.set("count", PropertyList(99)); // disagrees; changes nothing
        group.set(c.key, PropertyList(paramDict(PropertyList(5), PropertyList(0.5))));
        PresetGroup g;
        g.fromDictionary(group);
        EXPECT_EQ(g.params.size(), c.isParam ? 1u : 0u) << c.key;

        Dictionary root;
        // An empty dictionary still counts as a group when its key matches.
        root.set(c.key, PropertyList(Dictionary{}));
        PresetPatch patch;
        patch.fromDictionary(root);
        EXPECT_EQ(patch.groups.size(), c.isGroup ? 1u : 0u) << c.key;
    }
}

// The number comes from the text after the last blank. It must be a whole integer with at most one
// sign that fits in 64 bits, or the group gets 0. "x 3 " ends in an empty piece and gives 0; "x
// 7" gives 7; the 20-digit number overflows and gives 0.
TEST(PresetPatch, GroupNumberComesFromTheLastBlankSeparatedPiece)
{
    const std::pair<const char*, std::int64_t> cases[] = {
        {"kBand2", 0}, {"kGlobalParameters", 0}, {"band 12", 12}, {"a 1b", 0}, {"", 0}, {"x -3", -3},
        {"x +4", 4},   {"x +-4", 0},             {"x 3 ", 0},      {"x  7", 7}, {"x -", 0}, {"x 99999999999999999999", 0},
    };
    for (const auto& [identifier, id] : cases) {
        PresetGroup group;
        // Set to 77 first, so every expected 0 shows that findGroupNumber wrote 0 rather than
        // leaving the old id.
        group.id = 77;
        group.identifier = identifier;
        group.findGroupNumber();
        EXPECT_EQ(group.id, id) << '"' << identifier << '"';
    }
}

// The group number is the one known when each parameter is read. "param 1" comes before
// "identifier" and reports group 0; the two after it report 3. Reports use insertion order, a
// missing address or value reads as 0, and a repeated address is reported again.
TEST(PresetPatch, ReportsFollowReadingOrderWithTheGroupNumberOfTheMoment)
{
    Dictionary group;
    group.set("param 1", PropertyList(paramDict(std::nullopt, PropertyList(0.25)))); // no address → 0
    group.set("identifier", PropertyList("band 3"));
    group.set("param 0", PropertyList(paramDict(PropertyList(1005), std::nullopt))); // no value → 0.0
    group.set("param 2", PropertyList(paramDict(PropertyList(1005), PropertyList(1)))); // same address again
    Dictionary root;
    root.set("group 0", PropertyList(group));

    RecordingDelegate delegate;
    PresetPatch patch;
    patch.fromDictionary(root, &delegate);
    EXPECT_EQ(delegate.reports, (std::vector<Report>{{0, "kX", 0, 0.25f}, {3, "kX", 1005, 0.0f}, {3, "kX", 1005, 1.0f}}));

    RecordingDelegate none;
    PresetPatch empty;
    // An empty dictionary reports nothing and keeps the defaults. Writing it back gives count 0
    // and no group keys.
    empty.fromDictionary(Dictionary{}, &none);
    EXPECT_TRUE(none.reports.empty());
    EXPECT_EQ(empty.name, "Orv Zelk Pro Preset");
    EXPECT_EQ(empty.version, 1);
    const auto written = empty.toDictionary();
    EXPECT_EQ(*written.find("count")->asInteger(), 0);
    for (const auto& [key, value] : written)
        EXPECT_EQ(key.find("group"), std::string::npos);
}

// Each malformed entry prints one line and is skipped: the rest of its group and patch is still
// read. Parameters with a bad address stay in the group but are not reported; the one with a bad
// value is reported with 0.0.
TEST(PresetPatch, MalformedEntriesAreSkippedWithOneLine)
{
    Dictionary group;
    group.set("identifier", PropertyList(42));                                          // not a string
    group.set("param 0", PropertyList(paramDict(PropertyList("7"), PropertyList(0.5))));  // string address
    group.set("param 1", PropertyList(paramDict(PropertyList(-2), PropertyList(0.5))));   // negative address
    group.set("param 2", PropertyList(paramDict(PropertyList(9), PropertyList("loud")))); // value not a number
    group.set("param 3", PropertyList("not a dictionary"));
    Dictionary root;
    root.set("type", PropertyList(std::int64_t{1} << 33)); // does not fit 32 bits
    root.set("name", PropertyList(3.5));
    root.set("group 0", PropertyList(group));
    root.set("group 1", PropertyList(PropertyList::Array{}));

    orv::test::PrintCapture capture;
    RecordingDelegate delegate;
    PresetPatch patch;
    patch.fromDictionary(root, &delegate);

    EXPECT_EQ(delegate.reports, (std::vector<Report>{{0, "kX", 9, 0.0f}}));
    // type keeps its default, because the value too large for 32 bits was skipped.
    EXPECT_EQ(patch.type, 0x61756D66u);
    EXPECT_EQ(patch.name, "Orv Zelk Pro Preset");
    ASSERT_EQ(patch.groups.size(), 1u);
    // Three of the four parameter entries are dictionaries and are kept; "param 3" is not and is
    // dropped.
    EXPECT_EQ(patch.groups[0]->params.size(), 3u);
    // Lines follow reading order: the root's own entries, then the contents of "group 0", then
    // "group 1", which is an array rather than a dictionary.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "PresetPatch::ERROR: The entry \"type\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"name\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"identifier\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"address\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"address\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"value\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"param 3\" is malformed and was skipped.",
                                   "PresetPatch::ERROR: The entry \"group 1\" is malformed and was skipped.",
                               }));
}
