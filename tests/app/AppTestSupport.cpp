/*
 * Sets up the plug-in registry for the application tests and waits on the captured console.
 * writeExtensionBundles() lays out bundle folders, and useAudioUnitFolders() then exposes them
 * through environment variables and rescans the shared registry. Bundles must therefore exist
 * before the folders are pointed at. builtPlugin() and the managers made by the tests then search
 * that registry. waitForLine() polls the capture while running the main queue, so lines printed by
 * main-queue work are seen as they appear.
 */
#include "tests/app/AppTestSupport.h"

#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/avfaudio/NullOutput.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace orv::test {

void writeExtensionBundles(const std::filesystem::path& folder, const std::vector<BundleDescription>& bundles)
{
    for (const auto& entry : bundles) {
        const auto bundle = folder / entry.folder;
        // Existing folders are accepted and the library copy is overwritten, so writing the same
        // bundle twice reuses its folder.
        std::filesystem::create_directories(bundle);
        std::filesystem::copy_file(kTestExtension / "libau_test_extension.so", bundle / "libau_test_extension.so",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream info(bundle / "Info.plist");
        // Each bundle declares exactly one component with a fixed type and manufacturer. The
        // subtype, name, flags and entry point come from the description.
        info << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Library</key><string>libau_test_extension.so</string>
<key>EntryPoint</key><string>)"
             << entry.entryPoint << R"(</string>
<key>AudioComponents</key><array><dict>
<key>type</key><string>aumf</string>
<key>subtype</key><string>)"
             << entry.subtype << R"(</string>
<key>manufacturer</key><string>LMBX</string>
<key>name</key><string>)"
             << entry.name << R"(</string>
<key>version</key><integer>1</integer>
<key>flags</key><integer>)"
             << entry.flags << R"(</integer>
</dict></array></dict></plist>
)";
    }
}

void useAudioUnitFolders(const std::vector<std::filesystem::path>& folders)
{
    std::string list;
    // The folders are joined with colons, so {"/a", "/b"} gives "/a:/b".
    for (const auto& folder : folders)
        list += (list.empty() ? "" : ":") + folder.string();
    ::setenv("ORV_AUDIO_UNIT_PATH", list.c_str(), 1);
    // No bundles of the machine's user take part.
    static const TemporaryFolder emptyDataHome;
    ::setenv("XDG_DATA_HOME", emptyDataHome.path().c_str(), 1);
    // The rescan comes after both variables are set, so the registry drops its earlier scan and
    // reads only the given folders.
    platform::AudioComponentRegistry::shared().rescan();
}

std::shared_ptr<platform::AVAudioUnitEffect> builtPlugin()
{
    // Searches with flags 0 and mask 0.
    const platform::AudioComponentDescription description{platform::fourCC("aumf"), platform::fourCC("ovVl"),
                                                          platform::fourCC("LMBX"), 0, 0};
    auto& registry = platform::AudioComponentRegistry::shared();
    const auto found = registry.components(description);
    // When several components match, the first one listed is instantiated.
    if (found.empty())
        return nullptr;
    return std::make_shared<platform::AVAudioUnitEffect>(registry.instantiate(found.front()), description);
}

std::unique_ptr<AUEnginePlayer> makeNullOutputPlayer()
{
    return std::make_unique<AUEnginePlayer>(std::make_unique<platform::NullOutput>(), platform::Bundle(kAppBundle));
}

bool waitForLine(const PrintCapture& capture, const std::string& text, bool prefix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The main queue is drained before each check, so lines printed by queued work count
        // toward the match.
        drainMainQueue();
        const auto lines = capture.lines();
        // With prefix set, rfind(text, 0) == 0 tests whether the line starts with text.
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const std::string& line) { return prefix ? line.rfind(text, 0) == 0 : line == text; }))
            return true;
        // The lines are checked at least once before the deadline is tested, so even a zero
        // timeout finds a line that was already printed.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Polls every 5 ms until the timeout, which is 30 seconds unless the caller passes
        // another.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> linesFrom(const std::vector<std::string>& lines, const std::string& first)
{
    // When no line equals first, start is the end of the list and the result is empty.
    const auto start = std::find(lines.begin(), lines.end(), first);
    return {start, lines.end()};
}

} // namespace orv::test
