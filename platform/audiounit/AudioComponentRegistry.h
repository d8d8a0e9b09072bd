#pragma once
// The component registry: every audio unit this process can instantiate, found by description.
//
// Components come from two places:
//   - built-in components, compiled into the process (the peak limiter);
//   - extension bundles: folders holding an Info.plist and a shared library, found in the main
//     bundle's PlugIns/ folder, in the per-user folder ($XDG_DATA_HOME/AudioUnits, by default
//     ~/.local/share/AudioUnits) and in the absolute folders listed in ORV_AUDIO_UNIT_PATH
//     (colon-separated), searched in that order.
//
// A bundle's Info.plist:
//   AudioComponents  array of dictionaries: type, subtype, manufacturer (four-character strings or
//                    integers), name ("Maker: Name"), version (integer), flags (integer, default 0)
//   Library          file name of the shared library inside the bundle folder (no path)
//   EntryPoint       name of its extern "C" function returning the principal object
//                    (see AUAudioUnitFactory.h)
//
// Search order is stable: built-ins in registration order, then bundles folder by folder, bundles
// sorted by folder name, components in Info.plist order.
//
// Threads: every member may be called from any thread (a mutex guards the tables); asynchronous
// instantiation completes on the registry's own worker thread. The mutex is never held while a
// plug-in's code runs (its initialisers while the loader loads it, its entry point, its factory),
// so that code may call the registry too.

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/audiounit/AUAudioUnitFactory.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/audiounit/LibraryFileCheck.h"
#include "platform/foundation/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct AudioComponentRecord {
    using Factory = std::function<std::shared_ptr<AUAudioUnit>(const AudioComponentDescription&)>;

    AudioComponentDescription description;
    std::string name;
    std::uint32_t version = 0;
    Factory builtInFactory;                // built-in components
    std::filesystem::path bundlePath;      // bundle components: its real path when scanned
    std::filesystem::path scannedFolder;   // the real path of the folder it was found in
    std::string libraryName;
    std::string entryPoint;
};

// True when `component` answers a search for `description`: each of type, subtype and
// manufacturer equal or 0 in the description, and the flags equal under the description's mask.
bool componentMatches(const AudioComponentDescription& component, const AudioComponentDescription& description);

class AudioComponentRegistry {
public:
    using InstantiationCompletion =
        std::function<void(std::shared_ptr<AUAudioUnit> audioUnit, std::optional<NSError> error)>;

    // The process's registry, with its built-in components registered. [any thread]
    static AudioComponentRegistry& shared();

    AudioComponentRegistry();
    ~AudioComponentRegistry();
    AudioComponentRegistry(const AudioComponentRegistry&) = delete;
    AudioComponentRegistry& operator=(const AudioComponentRegistry&) = delete;

    // Adds a component made in-process by `factory`. [any thread]
    AudioComponent registerBuiltInComponent(const AudioComponentDescription& description, std::string name,
                                            std::uint32_t version, AudioComponentRecord::Factory factory);

    // Every component that matches, in the registry's order; scans the folders on first use. [any thread]
    std::vector<AudioComponent> components(const AudioComponentDescription& description);
    // Forgets the scanned bundles; the next search scans again. Loaded libraries stay loaded. [any thread]
    void rescan();
    // The folders searched for bundles, in search order. [any thread]
    static std::vector<std::filesystem::path> searchFolders();

    // Creates a unit of `component` on the calling thread; throws NSErrorException when the bundle
    // cannot be loaded or the factory fails. [any thread but the render thread]
    std::shared_ptr<AUAudioUnit> instantiate(AudioComponent component);
    // Finds the first component matching `description` and creates its unit on the registry's
    // worker thread, where `completion` then runs with the unit or the error. Returns at once.
    // [any thread]
    void instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                     InstantiationCompletion completion);

    // How many bundle libraries this registry has loaded. [any thread]
    std::size_t loadedLibraryCount() const;

private:
    struct LoadedLibrary {
        void* handle = nullptr;
        MappedFileIdentity file; // the file checked before loading, as the list of mappings names it
    };

    void scanIfNeeded();
    void scanFolder(const std::filesystem::path& folder);
    void scanBundle(const std::filesystem::path& bundle, const std::filesystem::path& folder);
    AUExtensionEntryPoint loadEntryPoint(const AudioComponentRecord& record);
    LoadedLibrary loadLibrary(const AudioComponentRecord& record, const std::filesystem::path& file);

    mutable std::mutex mutex_;
    std::deque<AudioComponentRecord> records_;     // never shrinks: AudioComponent handles stay valid
    std::vector<AudioComponent> builtIns_;
    std::vector<AudioComponent> bundleComponents_;
    bool scanned_ = false;
    std::map<std::filesystem::path, LoadedLibrary> libraries_; // by bundle path; entries stay
    // The library files being loaded now: another thread that wants one waits for the end of that
    // load (holding no lock) rather than run the loader on it alongside.
    std::vector<MappedFileIdentity> loading_;
    std::condition_variable loadEnded_;
    std::size_t loadCount_ = 0;
    DispatchQueue worker_{"platform.audiocomponent.instantiation"};
};

// Registers the components that are built into the layer (the peak limiter). Defined by the
// library that provides them.
void registerBuiltInAudioComponents(AudioComponentRegistry& registry);

} // namespace platform
