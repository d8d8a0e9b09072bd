#pragma once
// Shared pieces of the container application's tests: extension bundles made on the fly from the
// test extension's library, the registry pointed at them, a player of the built loops through the
// null output, and waiting for a log line.

#include "src/app/engine/AUEnginePlayer.h"

#include "platform/avfaudio/AVAudioUnit.h"

#include "tests/support/test_support.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {

// The built application bundle and the test extension bundle.
inline const std::filesystem::path kAppBundle = ORV_APP_BUNDLE;
inline const std::filesystem::path kTestExtension = ORV_TEST_EXTENSION_DIR;

struct BundleDescription {
    std::string folder; // e.g. "A.appex"
    std::string subtype = "ovVl";
    int flags = 2;
    std::string name = "LMBX: Orv Zelk Pro Extension";
    std::string entryPoint = "orvTestExtensionPrincipal";
};

// Writes extension bundles (Info.plist and a copy of the test extension's library) into `folder`.
void writeExtensionBundles(const std::filesystem::path& folder, const std::vector<BundleDescription>& bundles);

// Points the process's registry at exactly `folders` (no per-user folder) and forgets what it scanned.
void useAudioUnitFolders(const std::vector<std::filesystem::path>& folders);

// The built plug-in found through the process's registry, as an effect node; nullptr when the
// registry does not list it.
std::shared_ptr<platform::AVAudioUnitEffect> builtPlugin();

// An engine player of the built loops through the null output.
std::unique_ptr<AUEnginePlayer> makeNullOutputPlayer();

// Runs the main queue until a printed line equals (or, with `prefix`, starts with) `text`; false on
// time-out.
bool waitForLine(const PrintCapture& capture, const std::string& text, bool prefix = false,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Lines of `lines` from the first that equals `first` on.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, const std::string& first);

} // namespace orv::test
