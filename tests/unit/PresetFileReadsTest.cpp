// Preset files as the unit reads them: each selection or state request opens its file once, and a
// file that does not load is a failure of presetState, reported with the preset reader's own
// message, never an empty state that reads as success.

#include "src/kernel/ParameterAddresses.h"
#include "src/unit/OrvPreset.h"
#include "src/unit/PresetPatch.h"

#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

using namespace platform;
using orv::test::PrintCapture;
using orv::test::TemporaryFolder;

namespace {

const std::string kReaderFailure = "AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: ";

// Counts the times `file` is opened while `action` runs. Closes are watched too: the kernel merges
// an event into an identical one still unread, and an open always follows a close.
int opensDuring(const std::filesystem::path& file, const std::function<void()>& action)
{
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    EXPECT_GE(::inotify_add_watch(watcher, file.c_str(), IN_OPEN | IN_CLOSE), 0);
    action();
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opens += (event->mask & IN_OPEN) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return opens;
}

void writeState(const std::filesystem::path& file, float gain)
{
    OrvPreset builder;
    auto group = std::make_unique<PresetGroup>();
    group->identifier = "kBand1";
    auto param = std::make_unique<PresetParam>();
    param->address = kCompander1Gain;
    param->identifier = "kCompander1Gain";
    param->value = gain;
    group->params.push_back(std::move(param));
    builder.patch.groups.push_back(std::move(group));
    ASSERT_TRUE(builder.save(file));
}

class PresetFileReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        unit->setFactoryPresetsFolder(folder.path());
        writeState(folder.path() / "Good.plist", 0.25f);
        std::ofstream(folder.path() / "Broken.plist") << "no property list here";
        ASSERT_TRUE(PropertyList(PropertyList::Array{PropertyList(1)}).writeToFile(folder.path() / "List.plist"));
        ASSERT_TRUE(unit->factoryPresets());
        orv::test::drainMainQueue();
    }

    TemporaryFolder folder;
    std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit = orv::test::makeUnit();
};

} // namespace

// A user preset's file was opened up to twice per selection: once to see whether it loads, and
// again to load it (or to print why not).
TEST_F(PresetFileReads, EachSelectionAndStateRequestOpensItsFileOnce)
{
    const AUAudioUnitPreset good{"Good", 1}, broken{"Broken", 0};
    struct Case {
        const char* what;
        std::string file;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"factory preset", "Good", [&] { unit->setCurrentPreset(good); }},
        {"factory preset that does not load", "Broken", [&] { unit->setCurrentPreset(broken); }},
        {"user preset", "Good", [&] { unit->setCurrentPreset(AUAudioUnitPreset{"Good", -1}); }},
        {"user preset that does not load", "Broken", [&] { unit->setCurrentPreset(AUAudioUnitPreset{"Broken", -1}); }},
        {"state of a preset", "Good", [&] { unit->presetState(good); }},
        {"state of a preset that does not load", "Broken",
         [&] {
             try {
                 unit->presetState(broken);
             } catch (const NSErrorException&) {
             }
         }},
    };
    PrintCapture quiet;
    for (const Case& c : cases)
        EXPECT_EQ(opensDuring(folder.path() / (c.file + ".plist"), c.action), 1) << c.what;
    orv::test::drainMainQueue();
}

// presetState of a file that does not load used to return an empty dictionary, as if the preset
// held no parameters at all; a user preset selected by that name then failed silently.
TEST_F(PresetFileReads, AStateThatDoesNotLoadIsAFailureWithTheReadersMessage)
{
    struct Case {
        const char* name;
        std::string message; // the start of the reader's line
    };
    const Case cases[] = {
        {"Broken", kReaderFailure},
        {"List", kReaderFailure + "List.plist holds no dictionary, Format: 100"},
    };
    unit->setCurrentPreset(AUAudioUnitPreset{"Good", 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::test::drainMainQueue();
        PrintCapture capture;
        try {
            unit->presetState(AUAudioUnitPreset{c.name, 0});
            ADD_FAILURE() << "presetState gave a state";
        } catch (const NSErrorException& error) {
            EXPECT_EQ(error.error().domain, NSCocoaErrorDomain);
            EXPECT_FALSE(error.error().localizedDescription.empty());
        }
        orv::test::drainMainQueue();
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].rfind(c.message, 0), 0u) << capture.lines()[0];

        // Selected as a user preset: the reader's line, then the unit's; nothing changes.
        capture.clear();
        unit->setCurrentPreset(AUAudioUnitPreset{c.name, -1});
        orv::test::drainMainQueue();
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.lines()[0].rfind(c.message, 0), 0u) << capture.lines()[0];
        EXPECT_EQ(capture.lines()[1], std::string("AUExtension::ERROR: Unable to restore set for preset ") + c.name);
        EXPECT_EQ(unit->currentPreset(), (AUAudioUnitPreset{"Good", 1}));
        EXPECT_EQ(unit->getParameter(kCompander1Gain), 0.25f);
    }

    // A file that loads still gives its state.
    const auto state = unit->presetState(AUAudioUnitPreset{"Good", 0});
    EXPECT_EQ(state.size(), 8u); // version … count, and the one group
}
