/*
 * Tests the unit's full-state dictionary, its factory preset list read from a folder of plist
 * files, and preset selection by number or name. Each fixture unit is pointed at its own temporary
 * folder. queuedLines lets work queued on the main queue finish before and after an action, so
 * only the messages that action caused are compared. valuesOf flattens a state into an
 * address-to-value map, so checks do not depend on group layout. Tests write preset files, then
 * read them back through factoryPresets, setCurrentPreset and presetState, and check that refusals
 * print errors and leave the current preset and parameters as they were.
 */
#include "resources/presets/FactoryPresets.h"
#include "src/unit/OrvPreset.h"
#include "src/unit/ParameterTable.h"

#include "tests/support/test_support.h"
#include "tests/unit/PresetFiles.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

using namespace platform;
using orv::test::drainMainQueue;
using orv::test::PrintCapture;
using orv::test::TemporaryFolder;

namespace {

// A preset file holding `values` for the given addresses only.
void writePreset(const std::filesystem::path& file, const std::vector<std::pair<std::uint64_t, float>>& values)
{
    orv::test::writePresetFile(file, values, {}, "kGlobalParameters");
}

// Reads only dictionary entries whose key contains "group", and inside them only dictionaries
// whose key contains "param"; top-level entries such as "name", "count" and "type" are skipped.
// Each param dictionary must hold an integer "address" and a real "value", since both lookups are
// dereferenced directly. A repeated address keeps the last value read.
std::map<std::uint64_t, float> valuesOf(const PropertyList::Dictionary& state)
{
    std::map<std::uint64_t, float> values;
    for (const auto& [key, group] : state)
        if (const auto* groupDict = group.asDictionary(); groupDict && key.find("group") != std::string::npos)
            for (const auto& [paramKey, param] : *groupDict)
                if (const auto* p = param.asDictionary(); p && paramKey.find("param") != std::string::npos)
                    values[std::uint64_t(*p->find("address")->asInteger())] = float(*p->find("value")->asReal());
    return values;
}

struct FullStateFixture : ::testing::Test {
    TemporaryFolder folder;
    // Every test gets a new unit, so parameter values and the preset list never carry over from
    // another test.
    std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit = orv::test::makeUnit();

    void SetUp() override
    {
        unit->setFactoryPresetsFolder(folder.path());
        // Work queued while the folder is set runs now, so it cannot show up in a later capture.
        drainMainQueue();
    }
    std::vector<std::string> queuedLines(const std::function<void()>& action)
    {
        // Draining before capturing keeps output from earlier steps out of this action's lines.
        drainMainQueue();
        PrintCapture capture;
        action();
        // Draining again after the action counts messages that the action only queued.
        drainMainQueue();
        std::vector<std::string> lines;
        for (const auto& line : capture.lines())
            if (line.rfind("unit received parameter", 0) != 0)
                lines.push_back(line);
        return lines;
    }
};

} // namespace

TEST_F(FullStateFixture, ReadingGivesTheTreeAsAPresetDictionary)
{
    unit->setParameter(kCompander3Ratio, 0.25f);
    const auto state = unit->fullState();
    ASSERT_TRUE(state);
    EXPECT_EQ(*state->find("name")->asString(), "Orv Zelk Pro Preset");
    EXPECT_EQ(*state->find("count")->asInteger(), 6);
    // The type code is compared as a fixed integer, as written in the state.
    EXPECT_EQ(*state->find("type")->asInteger(), 0x61756D66);
    const auto values = valuesOf(*state);
    // 53 values in total across the six groups, and group 0 holds 18 of them.
    ASSERT_EQ(values.size(), 53u);
    for (const auto& row : kParameterTable)
        EXPECT_EQ(values.at(row.address), row.address == kCompander3Ratio ? 0.25f : row.initialValue);
    EXPECT_EQ(*state->find("group 0")->asDictionary()->find("count")->asInteger(), 18);
    EXPECT_EQ(*state->find("group 5")->asDictionary()->find("identifier")->asString(), "kBand5");
}

TEST_F(FullStateFixture, WritingAppliesEveryValueItNamesThroughTheTree)
{
    const auto tree = unit->parameterTree();
    std::vector<std::pair<AUParameterAddress, AUValue>> heard;
    // The observer records each address and value pair that the tree reports, in the order it
    // reports them.
    const auto token = tree->token([&](AUParameterAddress address, AUValue value) { heard.emplace_back(address, value); });

    // A full cycle leaves every value as it was.
    unit->setParameter(kCompander1Threshold, 0.3f);
    const auto before = valuesOf(*unit->fullState());
    heard.clear();
    unit->setFullState(unit->fullState());
    EXPECT_EQ(valuesOf(*unit->fullState()), before);
    // A restore reports all 53 parameters, including the ones whose value did not change.
    EXPECT_EQ(heard.size(), 53u) << "the editor hears every value a restore sets";

    // A partial dictionary changes only what it names; unknown addresses are ignored; foreign
    // codes are applied all the same.
    PresetPatch partial;
    // A type code that is not the unit's own still has its values applied.
    partial.type = 0x12345678;
    partial.groups.push_back(std::make_unique<PresetGroup>());
    // Address 1008 is not a parameter, so it is neither applied nor reported; the two real
    // addresses are reported in the order the dictionary lists them.
    for (auto [address, value] : std::vector<std::pair<std::uint64_t, float>>{{kFrequency2, 0.4f}, {1008, 0.9f}, {kCompander4Mix, 0.2f}}) {
        auto param = std::make_unique<PresetParam>();
        param->address = address;
        param->value = value;
        partial.groups.back()->params.push_back(std::move(param));
    }
    heard.clear();
    unit->setFullState(partial.toDictionary());
    EXPECT_EQ(heard, (std::vector<std::pair<AUParameterAddress, AUValue>>{{kFrequency2, 0.4f}, {kCompander4Mix, 0.2f}}));
    auto after = valuesOf(*unit->fullState());
    EXPECT_EQ(after.at(kFrequency2), 0.4f);
    EXPECT_EQ(after.at(kCompander4Mix), 0.2f);
    // kCompander1Threshold is not named in the partial dictionary, so it keeps the 0.3 set
    // earlier.
    EXPECT_EQ(after.at(kCompander1Threshold), 0.3f);

    heard.clear();
    // A missing state sets nothing and reports nothing.
    unit->setFullState(std::nullopt);
    EXPECT_TRUE(heard.empty());
    // The observer captures the local heard vector by reference, so it is removed before the test
    // returns.
    tree->removeParameterObserver(token);
}

TEST_F(FullStateFixture, FactoryPresetsAreThePlistFilesInNameOrder)
{
    // The extension match ignores case. Numbers follow name order, so a is 0 and b is 1 even
    // though b was written first.
    writePreset(folder.path() / "b.PLIST", {{kFrequency1, 0.2f}});
    writePreset(folder.path() / "a.plist", {{kFrequency1, 0.1f}});
    std::ofstream(folder.path() / "notes.txt") << "not a preset";
    // Neither the text file nor this directory, whose extension is .d, is listed.
    std::filesystem::create_directory(folder.path() / "folder.plist.d");

    const auto first = unit->factoryPresets();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (std::vector<AUAudioUnitPreset>{{"a", 0}, {"b", 1}}));
    // A second call gives an equal list with no entry repeated.
    EXPECT_EQ(unit->factoryPresets(), first) << "a second read lists the same presets once";

    TemporaryFolder empty;
    // Pointing at a folder that does not exist gives an empty list and exactly one queued error
    // line.
    unit->setFactoryPresetsFolder(empty.path() / "missing");
    const auto lines = queuedLines([&] { EXPECT_TRUE(unit->factoryPresets()->empty()); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Creating factory presets failed: ", 0), 0u);
}

TEST_F(FullStateFixture, SelectingPresets)
{
    writePreset(folder.path() / "Soft.plist", {{kFrequency1, 0.11f}, {kCompander2Gain, 0.22f}});
    writePreset(folder.path() / "Loud.plist", {{kFrequency1, 0.33f}});
    std::ofstream(folder.path() / "Broken.plist") << "no property list here";
    writePreset(folder.path().parent_path() / "Outside.plist", {{kFrequency1, 0.99f}});
    // Broken.plist is listed even though it does not parse; sorted by name it is 0, Loud is 1 and
    // Soft is 2. Outside.plist lies in the parent folder and is not listed.
    const AUAudioUnitPreset soft{"Soft", 2}; // listed Broken, Loud, Soft

    // The list is read on demand: a selection that comes first still works.
    EXPECT_TRUE(queuedLines([&] { unit->setCurrentPreset(soft); }).empty());
    EXPECT_EQ(unit->getParameter(kFrequency1), 0.11f);
    EXPECT_EQ(unit->getParameter(kCompander2Gain), 0.22f);
    EXPECT_EQ(unit->currentPreset(), soft);
    // The state name stays the generic one; it does not take the preset's name.
    EXPECT_EQ(*unit->fullState()->find("name")->asString(), "Orv Zelk Pro Preset");

    struct Case {
        const char* what;
        AUAudioUnitPreset preset;
        std::vector<std::string> lines;
    };
    // Each refusal has a listed number or an existing file somewhere: 3 is one past the last index
    // 2, and ../Outside.plist exists in the parent folder but is still refused. A user preset,
    // numbered -1, prints a second line.
    const std::vector<Case> refused = {
        {"number past the list", {"Loud", 3}, {"AUExtension::ERROR: The preset number 3 is invalid."}},
        {"no such file", {"Gone", 0}, {"AUExtension::ERROR: The preset file 'Gone.plist' does not exist."}},
        {"a name that leaves the folder", {"../Outside", 0},
         {"AUExtension::ERROR: The preset file '../Outside.plist' does not exist."}},
        {"user preset without a file", {"Gone", -1},
         {"AUExtension::ERROR: The preset file 'Gone.plist' does not exist.",
          "AUExtension::ERROR: Unable to restore set for preset Gone"}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(queuedLines([&] { unit->setCurrentPreset(c.preset); }), c.lines) << c.what;
        // After each refusal, the preset and the parameter from Soft are still in place.
        EXPECT_EQ(unit->currentPreset(), soft) << c.what;
        EXPECT_EQ(unit->getParameter(kFrequency1), 0.11f) << c.what;
    }

    // A file that does not load is reported and does not become current.
    PrintCapture capture;
    // Broken is listed as number 0, so the lookup succeeds and the failure comes from reading the
    // file; that error is printed directly rather than queued.
    unit->setCurrentPreset(AUAudioUnitPreset{"Broken", 0});
    EXPECT_EQ(unit->currentPreset(), soft);
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines()[0].rfind("AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: ", 0), 0u);

    // A user preset is restored from the factory file of its name.
    const AUAudioUnitPreset user{"Loud", -1};
    // Number -1 finds the file by its name and becomes current with that number.
    unit->setCurrentPreset(user);
    EXPECT_EQ(unit->getParameter(kFrequency1), 0.33f);
    EXPECT_EQ(unit->currentPreset(), user);

    // Clearing the selection keeps the values the last preset loaded.
    unit->setCurrentPreset(std::nullopt);
    EXPECT_FALSE(unit->currentPreset());
    EXPECT_EQ(unit->getParameter(kFrequency1), 0.33f);
    EXPECT_FALSE(unit->supportsUserPresets());
}

TEST_F(FullStateFixture, AskingForAPresetsStateChangesNothing)
{
    writePreset(folder.path() / "Soft.plist", {{kFrequency1, 0.11f}});
    // The unit replays its own state first, so reading a preset's state is checked on a unit that
    // has already restored a state.
    unit->setFullState(unit->fullState()); // the unit has replayed a state before
    auto other = orv::test::makeUnit();
    other->setFactoryPresetsFolder(folder.path());

    // presetState returns only the values in the file.
    const auto state = unit->presetState(AUAudioUnitPreset{"Soft", 0});
    EXPECT_EQ(valuesOf(state), (std::map<std::uint64_t, float>{{kFrequency1, 0.11f}}));
    // Neither this unit nor a second unit sharing the folder changes when the state is read.
    EXPECT_EQ(unit->getParameter(kFrequency1), 0.32f);
    EXPECT_EQ(other->getParameter(kFrequency1), 0.32f);

    // A missing name, a name that steps out of the folder and a name with a path separator all
    // throw the same error domain and code.
    for (const std::string name : {"Gone", "../Soft", "a/b"}) {
        try {
            unit->presetState(AUAudioUnitPreset{name, 0});
            ADD_FAILURE() << name << " should not be found";
        } catch (const NSErrorException& e) {
            EXPECT_EQ(e.error().domain, "NSOSStatusErrorDomain");
            EXPECT_EQ(e.error().code, -66742);
        }
    }
}

// Every factory preset is a whole, loadable state that sounds different from the default.
TEST_F(FullStateFixture, EveryFactoryPresetLoadsAndChangesTheSound)
{
    orv::test::writeFactoryPresets(folder.path());
    const auto presets = *unit->factoryPresets();
    ASSERT_EQ(presets.size(), factoryPresetList().size());

    const auto input = orv::test::StereoSignal::sine(48000, 0.7, 110.0);
    // A new allocated unit for each render means no earlier preset's values can carry over into
    // the next output.
    auto renderWith = [&](const std::optional<AUAudioUnitPreset>& preset) {
        auto fresh = orv::test::makeAllocatedUnit();
        fresh->setFactoryPresetsFolder(folder.path());
        if (preset)
            fresh->setCurrentPreset(preset);
        return orv::test::renderThrough(fresh->internalRenderBlock(), input, 512);
    };
    const auto reference = renderWith(std::nullopt);
    for (const auto& preset : presets) {
        const auto output = renderWith(preset);
        double difference = 0;
        // The largest absolute difference on the left channel, sample by sample.
        for (std::size_t i = 0; i < input.frames(); ++i)
            difference = std::max(difference, double(std::fabs(output.left[i] - reference.left[i])));
        // Default must match the reference exactly; every other preset must differ by more than
        // 0.01 somewhere.
        if (preset.name == "Default")
            EXPECT_EQ(difference, 0.0);
        else
            EXPECT_GT(difference, 0.01) << preset.name;
    }
}

// Whatever the list shows can be selected by its name, as a factory preset and as a user preset,
// whatever case its extension is written in, and gives the file the selection of that name loads;
// what could be listed but never loaded is not listed. Loud.PLIST and Loud.plist used to be listed
// as two entries named Loud that both loaded Loud.plist, and ..plist and ...plist as "." and ".."
// that no selection could find.
TEST_F(FullStateFixture, WhatIsListedCanBeSelectedByItsName)
{
    enum class Kind { file, linkToFile, folder, danglingLink };
    struct File {
        const char* fileName;
        Kind kind;
        float gain; // the kCompander2Gain the file holds
    };
    // Ties are settled by sorting file names bytewise. For example, 'L' (0x4C) sorts before 'l'
    // (0x6C), so Twice.PLIST comes before Twice.Plist and Twice loads 0.46. A space (0x20) sorts
    // before '.' (0x2E), so "Soft light.plist" comes before "Soft.plist".
    const File files[] = {
        {"Loud.PLIST", Kind::file, 0.41f},
        {"Loud.plist", Kind::file, 0.40f}, // <name>.plist is the file of that name
        {"Mixed.Plist", Kind::file, 0.42f},
        {"Soft.plist", Kind::file, 0.43f},
        {"Soft light.plist", Kind::file, 0.48f}, // after Soft by name, before it by file name
        {"Linked.pList", Kind::linkToFile, 0.44f},
        {"Dotted.name.PLIST", Kind::file, 0.45f},
        {"Twice.Plist", Kind::file, 0.47f},
        {"Twice.PLIST", Kind::file, 0.46f}, // no Twice.plist: the first of that name in sorted order
        {"..plist", Kind::file, 0.49f},     // named "."
        {"...plist", Kind::file, 0.50f},    // named ".."
        {"Folder.plist", Kind::folder, 0},
        {"Dangling.plist", Kind::danglingLink, 0},
    };
    // Each name once, in name order, with the gain its selection loads.
    const std::pair<const char*, float> listed[] = {{"Dotted.name", 0.45f}, {"Linked", 0.44f}, {"Loud", 0.40f},
                                                    {"Mixed", 0.42f},       {"Soft", 0.43f},   {"Soft light", 0.48f},
                                                    {"Twice", 0.46f}};
    // A directory and a dangling link cannot be loaded, and "." and ".." cannot be selected, so
    // none of them are listed.
    const char* const unlisted[] = {"Folder", "Dangling", ".", ".."};

    TemporaryFolder elsewhere;
    for (const File& file : files) {
        const auto path = folder.path() / file.fileName;
        switch (file.kind) {
        case Kind::file: writePreset(path, {{kCompander2Gain, file.gain}}); break;
        case Kind::linkToFile:
            writePreset(elsewhere.path() / "target.plist", {{kCompander2Gain, file.gain}});
            // A link to a readable file elsewhere is listed under the link's own name.
            std::filesystem::create_symlink(elsewhere.path() / "target.plist", path);
            break;
        case Kind::folder: std::filesystem::create_directory(path); break;
        case Kind::danglingLink: std::filesystem::create_symlink(elsewhere.path() / "gone.plist", path); break;
        }
    }
    std::vector<AUAudioUnitPreset> expected;
    for (const auto& entry : listed)
        expected.push_back({entry.first, NSInteger(expected.size())});
    // Turning entries into "number name" strings makes a failed comparison print readable lists.
    const auto shown = [](const std::vector<AUAudioUnitPreset>& presets) {
        std::vector<std::string> entries;
        for (const auto& preset : presets)
            entries.push_back(std::to_string(preset.number) + " " + preset.name);
        return entries;
    };
    const auto presets = unit->factoryPresets();
    ASSERT_TRUE(presets);
    ASSERT_EQ(shown(*presets), shown(expected));

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AUAudioUnitPreset& entry = expected[i];
        const float gain = listed[i].second;
        SCOPED_TRACE(entry.name);
        // Each entry is tried by its factory number and as a user preset numbered -1, and both
        // must load the same file.
        for (const AUAudioUnitPreset& preset : {entry, AUAudioUnitPreset{entry.name, -1}}) {
            // Resetting the gain to 0 first proves that the selection set it, since no listed file
            // holds 0.
            unit->setParameter(kCompander2Gain, 0.0f);
            EXPECT_TRUE(queuedLines([&] { unit->setCurrentPreset(preset); }).empty()) << preset.number;
            EXPECT_EQ(unit->getParameter(kCompander2Gain), gain) << preset.number;
            EXPECT_EQ(unit->currentPreset(), preset);
        }
        // presetState reads the same file that the selection loads, for example 0.40 for Loud.
        EXPECT_EQ(valuesOf(unit->presetState(entry)), (std::map<std::uint64_t, float>{{kCompander2Gain, gain}}));
    }
    for (const std::string name : unlisted) {
        SCOPED_TRACE(name);
        const std::string missing = "AUExtension::ERROR: The preset file '" + name + ".plist' does not exist.";
        EXPECT_EQ(queuedLines([&] { unit->setCurrentPreset(AUAudioUnitPreset{name, 0}); }),
                  std::vector<std::string>{missing});
        // Unlisted names fail exactly like missing files, including the extra restore line for
        // number -1.
        EXPECT_EQ(queuedLines([&] { unit->setCurrentPreset(AUAudioUnitPreset{name, -1}); }),
                  (std::vector<std::string>{missing, "AUExtension::ERROR: Unable to restore set for preset " + name}));
        try {
            unit->presetState(AUAudioUnitPreset{name, 0});
            ADD_FAILURE() << name << " should not be found";
        } catch (const NSErrorException& e) {
            EXPECT_EQ(e.error().code, -66742);
        }
    }
}
