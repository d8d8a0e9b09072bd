// The extension manager against registries holding zero, one and two matching extension bundles:
// the console sequence, the first match only, the flags line, an instantiation that fails, and the
// order and threads of the delegate calls.

#include "src/app/AUExtensionManager.h"

#include "tests/app/AppTestSupport.h"

#include "platform/foundation/Print.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace {

using Lines = std::vector<std::string>;
using namespace orv::test;

// Prints a marker line into the captured console for each callback, so tests can check where it
// falls among the manager's own lines. Under the mutex it also stores the calling thread, the
// unit, and a call count shared by both callbacks.
class RecordingManagerDelegate : public AUExtensionManagerDelegate {
public:
    void onFoundComponent(std::shared_ptr<platform::AVAudioUnit> unit) override
    {
        // The marker is printed before the lock is taken, so its place in the capture reflects the
        // order of the calls.
        platform::print("<onFoundComponent>");
        std::lock_guard lock(mutex);
        foundThread = std::this_thread::get_id();
        this->unit = std::move(unit);
        // One count covers both callbacks, so one successful match gives 2 and no match or a
        // failed instantiation gives 0.
        ++calls;
    }
    void onEngineInitialized() override
    {
        platform::print("<onEngineInitialized>");
        std::lock_guard lock(mutex);
        initializedThread = std::this_thread::get_id();
        ++calls;
    }

    std::mutex mutex;
    int calls = 0;
    std::thread::id foundThread, initializedThread;
    std::shared_ptr<platform::AVAudioUnit> unit;
};

class AUExtensionManagerTest : public ::testing::Test {
protected:
    // A use count above 1 means something else still holds the manager. Waiting, for at most 10
    // seconds, lets the test's reset be the last release in the normal case.
    void TearDown() override
    {
        if (manager) {
            // The search and instantiation blocks hold the manager until they have returned.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (manager.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            manager.reset();
        }
        // Runs any work still queued on the main queue before the fixture's members are destroyed.
        drainMainQueue();
    }

    // Starts a manager over bundles written to a fresh folder and waits for `lastLine`.
    void run(const std::vector<BundleDescription>& bundles, const std::string& lastLine)
    {
        // The order matters. Bundles are written first, then the registry is pointed at the folder
        // and rescanned, and only then is the manager created, so its search sees exactly these
        // bundles.
        writeExtensionBundles(folder.path(), bundles);
        useAudioUnitFolders({folder.path()});
        manager = AUExtensionManager::create(delegate, makeNullOutputPlayer);
        // An ASSERT inside a helper only returns from run(), so the calling test body goes on even
        // after this fails.
        ASSERT_TRUE(waitForLine(capture, lastLine)) << "never printed: " << lastLine;
    }

    static std::string processBlock()
    {
        // This is one captured entry with newlines inside it, and it is compared as a whole.
        return "\nProcess Name: " + processName() + " PID: " + std::to_string(processIdentifier()) + "\n";
    }
    static std::string componentBlock(const std::string& flags)
    {
        // Also one captured entry. The flags text is passed exactly as the manager prints it, for
        // example "0x00000002" for the default flags of 2.
        return "AUExtension (\ntype: aumf\nsubtype: ovVl\nmanufacturer: LMBX\nflags: " + flags + "\n)";
    }

    PrintCapture capture;
    TemporaryFolder folder;
    std::shared_ptr<RecordingManagerDelegate> delegate = std::make_shared<RecordingManagerDelegate>();
    std::shared_ptr<AUExtensionManager> manager;
};

// The first line captured in every run.
const std::string kNote = "NOTE: WE ARE IN AUDIO UNIT RELEASE MODE. ENSURE THE STORYBOARD CONNECTIONS ARE VALID!";

} // namespace

TEST_F(AUExtensionManagerTest, NoMatchingComponentEndsTheChainAndPlaybackStillToggles)
{
    // A bundle of the same maker with another subtype is not a match.
    run({{.folder = "Other.appex", .subtype = "othR"}}, "ERROR: There were no audio units found.");
    // The pause and drain give any later line time to arrive, so the exact comparison below would
    // catch an extra line after the error.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    drainMainQueue();
    EXPECT_EQ(capture.lines(), (Lines{kNote, "ERROR: There were no audio units found."}));
    EXPECT_EQ(delegate->calls, 0);
    EXPECT_TRUE(manager->availableAudioUnits().empty());

    // Play without the effect: the player feeds the main mixer directly.
    capture.clear();
    // togglePlayback() returns true when it starts playback and false when it stops it.
    EXPECT_TRUE(manager->togglePlayback());
    ASSERT_TRUE(waitForLine(capture, "AUEnginePlayer: Audio engine starting."));
    const Lines lines = capture.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "AUEnginePlayer: The player was connected to the mainMixerNode."),
              lines.end());
    EXPECT_FALSE(manager->togglePlayback());
    ASSERT_TRUE(waitForLine(capture, "AUEnginePlayer: Audio engine stopping."));
}

TEST_F(AUExtensionManagerTest, OneMatchIsInstantiatedNamedConnectedAndReportedInOrderOffTheMainThread)
{
    // Waits for the second callback's marker. The expected sequence puts the found callback after
    // the connection lines and before the warning.
    run({{.folder = "A.appex"}}, "<onEngineInitialized>");
    EXPECT_EQ(
        capture.lines(),
        (Lines{kNote, "AUExtensionManager: Loaded component has following properties.", processBlock(),
               componentBlock("0x00000002"), "AUExtensionManager: Audio unit was found, making connections now ...",
               "AUEnginePlayer: A new audio unit will be connected.",
               "AUEnginePlayer: The audio unit reports MIDI output names. Assigning a handling block.",
               "AUEnginePlayer: Audio unit was attached.",
               "AUEnginePlayer::ERROR: There was a problem with the file processing format or the file is nil "
               "(yet).",
               "AUExtensionManager: Performed audio unit connection.", "<onFoundComponent>",
               "WARNING: Audio unit is nil (yet?).", "<onEngineInitialized>"}));
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->calls, 2);
    // Both callbacks run on the same thread, and that thread is not the test's own.
    EXPECT_EQ(delegate->foundThread, delegate->initializedThread);
    EXPECT_NE(delegate->foundThread, std::this_thread::get_id());
    ASSERT_TRUE(delegate->unit && delegate->unit->auAudioUnit());
    EXPECT_EQ(delegate->unit->auAudioUnit()->contextName(), std::optional<std::string>("running in distribution host"));
    // The node is now the player's effect: no property of the manager remembers it.
    EXPECT_EQ(delegate->unit->engine(), &manager->auEngine().engineForTesting());
    EXPECT_TRUE(manager->presets().empty());
    EXPECT_FALSE(manager->currentPreset().has_value());
    EXPECT_EQ(manager->viewController(), nullptr);
}

TEST_F(AUExtensionManagerTest, OfTwoMatchesOnlyTheFirstIsTouchedWhateverItsNameAndFlags)
{
    // The registry lists bundles sorted by folder name; the first has another name and flags 0.
    run({{.folder = "A.appex", .flags = 0, .name = "LMBX: Something Else"}, {.folder = "B.appex"}},
        "<onEngineInitialized>");
    ASSERT_EQ(manager->availableAudioUnits().size(), 2u);
    const Lines lines = capture.lines();
    ASSERT_GE(lines.size(), 4u);
    // The registry's flags of the found component, not the searched 2; zero prints without "0x".
    EXPECT_EQ(lines[3], componentBlock("0000000000"));
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "AUExtensionManager: Audio unit was found, making connections now ..."),
        1);
    // The second bundle's library was never even loaded.
    const auto second = folder.path() / "B.appex" / "libau_test_extension.so";
    // RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it, so
    // null here means B's library was never opened.
    void* handle = ::dlopen(second.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    // A successful RTLD_NOLOAD raises the library's reference count, so it is closed again.
    if (handle)
        ::dlclose(handle);
    const auto first = folder.path() / "A.appex" / "libau_test_extension.so";
    handle = ::dlopen(first.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // Reads a counter exported by the test library and expects it to be 1 for bundle A's
    // principal.
    const auto principalCount = reinterpret_cast<int (*)()>(::dlsym(handle, "orvTestExtensionPrincipalCount"));
    ASSERT_NE(principalCount, nullptr);
    EXPECT_EQ(principalCount(), 1);
    ::dlclose(handle);
}

TEST_F(AUExtensionManagerTest, AFailedInstantiationPrintsTheDescriptionAndCallsNoDelegate)
{
    // The entry point named in Info.plist does not exist in the library, so instantiation fails
    // after the component is listed.
    run({{.folder = "Broken.appex", .entryPoint = "noSuchEntryPoint"}}, "Error: Could not instantiate audio unit.");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    drainMainQueue();
    // linesFrom() drops the note and starts at the properties line. The description line carries
    // the searched numbers, with flags 2 and mask 0.
    EXPECT_EQ(linesFrom(capture.lines(), "AUExtensionManager: Loaded component has following properties."),
              (Lines{"AUExtensionManager: Loaded component has following properties.", processBlock(),
                     componentBlock("0x00000002"),
                     "AudioComponentDescription(componentType: 1635085670, componentSubType: 1870026348, "
                     "componentManufacturer: 1280131672, componentFlags: 2, componentFlagsMask: 0)",
                     "Error: Could not instantiate audio unit."}));
    EXPECT_EQ(delegate->calls, 0);
}
