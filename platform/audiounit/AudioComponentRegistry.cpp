#include "platform/audiounit/AudioComponentRegistry.h"

#include "platform/audiounit/LibraryFileCheck.h"
#include "platform/audiounit/LoadedObject.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dlfcn.h>

namespace platform {

bool componentMatches(const AudioComponentDescription& component, const AudioComponentDescription& description)
{
    const auto fieldMatches = [](std::uint32_t wanted, std::uint32_t actual) { return wanted == 0 || wanted == actual; };
    return fieldMatches(description.componentType, component.componentType)
        && fieldMatches(description.componentSubType, component.componentSubType)
        && fieldMatches(description.componentManufacturer, component.componentManufacturer)
        && (component.componentFlags & description.componentFlagsMask)
        == (description.componentFlags & description.componentFlagsMask);
}

namespace {

// A call into the system loader, which holds its own lock while it runs a library's code (its
// initialisers, an indirect function's resolver); whether this thread is inside one.
class LoaderCall {
public:
    template <typename Function, typename... Arguments>
    auto operator()(Function function, Arguments... arguments) const
    {
        ++depth_;
        struct Leave {
            ~Leave() { --depth_; }
        } leave;
        return function(arguments...);
    }
    static bool isRunningOnThisThread() { return depth_ > 0; }

private:
    static thread_local int depth_;
};

thread_local int LoaderCall::depth_ = 0;

// One principal object per instantiation, living as long as its unit: the unit handed to the host
// shares ownership of the principal that made it, so the host's last reference releases both. The
// release goes through the main queue, where the principal's widgets live and after any step the
// principal posted there itself; the principal goes first, then the unit it made.
std::shared_ptr<AUAudioUnit> unitOwningPrincipal(std::shared_ptr<AUAudioUnit> unit,
                                                 std::shared_ptr<AUAudioUnitFactory> principal)
{
    struct Instantiation {
        std::shared_ptr<AUAudioUnit> unit;
        std::shared_ptr<AUAudioUnitFactory> principal; // destroyed first
    };
    AUAudioUnit* const unitPointer = unit.get();
    std::shared_ptr<Instantiation> owner(new Instantiation{std::move(unit), std::move(principal)},
                                         [](Instantiation* instantiation) {
                                             MainQueue::async([instantiation] { delete instantiation; });
                                         });
    return std::shared_ptr<AUAudioUnit>(std::move(owner), unitPointer);
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool isSymbolName(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::optional<std::uint32_t> codeValue(const PropertyList* value)
{
    if (value == nullptr)
        return std::nullopt;
    if (const auto* text = value->asString()) {
        std::uint32_t code = 0;
        if (parseFourCC(*text, code))
            return code;
        return std::nullopt;
    }
    if (const auto* number = value->asInteger(); number != nullptr && *number >= 0 && *number <= 0xFFFFFFFFll)
        return std::uint32_t(*number);
    return std::nullopt;
}

NSError instantiationError(std::string text)
{
    return makeOSStatusError(kAudioUnitErr_FailedInitialization, std::move(text));
}

} // namespace

AudioComponentRegistry& AudioComponentRegistry::shared()
{
    static AudioComponentRegistry registry;
    return registry;
}

AudioComponentRegistry::AudioComponentRegistry()
{
    registerBuiltInAudioComponents(*this);
}

AudioComponentRegistry::~AudioComponentRegistry() = default;

AudioComponent AudioComponentRegistry::registerBuiltInComponent(const AudioComponentDescription& description,
                                                                std::string name, std::uint32_t version,
                                                                AudioComponentRecord::Factory factory)
{
    std::lock_guard lock(mutex_);
    AudioComponentRecord& record = records_.emplace_back();
    record.description = description;
    record.name = std::move(name);
    record.version = version;
    record.builtInFactory = std::move(factory);
    builtIns_.push_back(&record);
    return &record;
}

std::vector<std::filesystem::path> AudioComponentRegistry::searchFolders()
{
    std::vector<std::filesystem::path> folders{Bundle::main().builtInPlugInsPath()};
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        folders.push_back(std::filesystem::path(dataHome) / "AudioUnits");
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        folders.push_back(std::filesystem::path(home) / ".local" / "share" / "AudioUnits");
    if (const char* extra = std::getenv("ORV_AUDIO_UNIT_PATH")) {
        std::string list(extra);
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            std::filesystem::path folder(list.substr(start, end - start));
            if (folder.is_absolute()) // never relative to wherever the process happens to run
                folders.push_back(folder);
            start = end + 1;
        }
    }
    return folders;
}

void AudioComponentRegistry::rescan()
{
    std::lock_guard lock(mutex_);
    scanned_ = false;
    bundleComponents_.clear();
}

void AudioComponentRegistry::scanIfNeeded()
{
    if (scanned_)
        return;
    scanned_ = true;
    for (const auto& folder : searchFolders())
        scanFolder(folder);
}

void AudioComponentRegistry::scanFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    const auto realFolder = std::filesystem::canonical(folder, ec);
    if (ec)
        return;
    std::vector<std::filesystem::path> bundles;
    for (std::filesystem::directory_iterator it(realFolder, ec), end; !ec && it != end; it.increment(ec)) {
        // A bundle is a folder whose real path lies inside the scanned folder: a link that leads
        // elsewhere would load code from a place nobody chose to search.
        std::error_code entryError;
        const auto realBundle = std::filesystem::canonical(it->path(), entryError);
        if (!entryError && std::filesystem::is_directory(realBundle, entryError) && realBundle != realFolder &&
            isInsideFolder(realBundle, realFolder))
            bundles.push_back(realBundle);
    }
    std::sort(bundles.begin(), bundles.end());
    bundles.erase(std::unique(bundles.begin(), bundles.end()), bundles.end());
    for (const auto& bundle : bundles)
        scanBundle(bundle, realFolder);
}

void AudioComponentRegistry::scanBundle(const std::filesystem::path& bundlePath, const std::filesystem::path& folder)
{
    const auto info = Bundle(bundlePath).infoDictionary();
    if (!info)
        return;
    const auto* dictionary = info->asDictionary();
    const auto* components = dictionary->find("AudioComponents");
    const auto* library = dictionary->find("Library");
    const auto* entryPoint = dictionary->find("EntryPoint");
    if (components == nullptr || components->asArray() == nullptr || library == nullptr
        || library->asString() == nullptr || !isPlainFileName(*library->asString()) || entryPoint == nullptr
        || entryPoint->asString() == nullptr || !isSymbolName(*entryPoint->asString()))
        return;
    for (const PropertyList& entry : *components->asArray()) {
        const auto* fields = entry.asDictionary();
        if (fields == nullptr)
            continue;
        const auto type = codeValue(fields->find("type"));
        const auto subtype = codeValue(fields->find("subtype"));
        const auto manufacturer = codeValue(fields->find("manufacturer"));
        if (!type || !subtype || !manufacturer)
            continue;
        const auto* flags = fields->find("flags");
        const auto* name = fields->find("name");
        const auto* version = fields->find("version");
        AudioComponentRecord& record = records_.emplace_back();
        record.description = {*type, *subtype, *manufacturer, flags ? codeValue(flags).value_or(0) : 0, 0};
        record.name = name && name->asString() ? *name->asString() : std::string{};
        record.version = version ? codeValue(version).value_or(0) : 0;
        record.bundlePath = bundlePath;
        record.scannedFolder = folder;
        record.libraryName = *library->asString();
        record.entryPoint = *entryPoint->asString();
        bundleComponents_.push_back(&record);
    }
}

std::vector<AudioComponent> AudioComponentRegistry::components(const AudioComponentDescription& description)
{
    std::lock_guard lock(mutex_);
    scanIfNeeded();
    std::vector<AudioComponent> found;
    for (const auto* list : {&builtIns_, &bundleComponents_})
        for (AudioComponent component : *list)
            if (componentMatches(component->description, description))
                found.push_back(component);
    return found;
}

std::size_t AudioComponentRegistry::loadedLibraryCount() const
{
    std::lock_guard lock(mutex_);
    return loadCount_;
}

AudioComponentRegistry::LoadedLibrary AudioComponentRegistry::loadLibrary(const AudioComponentRecord& record,
                                                                          const std::filesystem::path& file)
{
    std::string problem;
    const auto checked = CheckedLibraryFile::open(file, &problem);
    if (!checked)
        throw NSErrorException(instantiationError("The library " + file.string() + " could not be loaded: " + problem
                                                  + "."));
    const auto identity = checked->mappedIdentity();
    if (!identity)
        throw NSErrorException(instantiationError("The library " + file.string()
                                                  + " could not be loaded: it cannot be mapped."));
    // One load of a file at a time: a thread that wants a file another thread is loading waits for
    // the end of that load (holding no lock), then finds the object the loader holds. It would wait
    // as long inside the loader, whose own lock the loading thread holds while it runs the
    // library's initialisers. A thread that is inside the loader itself never waits: it is here
    // from a library's initialisers or an indirect function's resolver, holds the loader's lock
    // already (the loading thread would wait for it for ever), and the loader hands it the object,
    // even one it is still loading.
    bool loadingHere = false;
    {
        std::unique_lock lock(mutex_);
        const auto inProgress = [&] { return std::ranges::find(loading_, *identity) != loading_.end(); };
        loadEnded_.wait(lock, [&] { return !inProgress() || LoaderCall::isRunningOnThisThread(); });
        if (!inProgress()) {
            loading_.push_back(*identity);
            loadingHere = true;
        }
    }
    struct LoadEnd {
        AudioComponentRegistry& registry;
        const std::optional<MappedFileIdentity> file; // the file this thread loads, when it does
        ~LoadEnd()
        {
            if (!file)
                return;
            {
                std::lock_guard lock(registry.mutex_);
                std::erase(registry.loading_, *file);
            }
            registry.loadEnded_.notify_all();
        }
    } loadEnd{*this, loadingHere ? identity : std::nullopt};
    // The loader runs the library's initialisers, which may call this registry: no lock of ours is
    // held here.
    void* const handle = LoaderCall()(::dlopen, file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        throw NSErrorException(instantiationError("The library " + file.string() + " could not be loaded: "
                                                  + (why ? why : "unknown reason")));
    }
    // The loader's records of the object, read below, may have been written by another thread:
    // one that loaded the same file from a library's initialisers while this one waited inside the
    // loader. The loader's own lock orders the two, but the thread sanitizer does not see it; so
    // every thread passes through the registry's lock once its dlopen returns.
    { std::lock_guard loaderReturned(mutex_); }
    // The loader opened the path again: only the file checked counts, whatever the path named
    // by then. (The loader gives back an object it already holds for the same file under
    // another name, a hard link: the same file all the same.) An object that is not the file
    // checked stays loaded but unused: its initialisers have run, and what they started may
    // still use its code.
    const auto object = LoadedObject::of(handle);
    if (!object || !isMappedFrom(*identity, object->firstMappedByte()))
        throw NSErrorException(instantiationError("The library " + file.string()
                                                  + " could not be loaded: it was replaced while it was loaded."));
    // Another instantiation of the bundle may have loaded it meanwhile: the loader then gave back
    // the same object, unless the file changed in between. The library recorded first is the
    // bundle's from then on; another object stays loaded but unused, as above.
    std::lock_guard lock(mutex_);
    const auto [entry, recorded] = libraries_.try_emplace(record.bundlePath, LoadedLibrary{handle, *identity});
    if (recorded)
        ++loadCount_; // kept loaded for the life of the process: its code may run until the end
    return entry->second;
}

AUExtensionEntryPoint AudioComponentRegistry::loadEntryPoint(const AudioComponentRecord& record)
{
    // Links may have changed since the scan: the scan's rule holds again now. The bundle's real
    // path must lie inside the folder it was found in, the library's real path inside the bundle.
    std::error_code ec;
    const auto realBundle = std::filesystem::canonical(record.bundlePath, ec);
    if (!ec && (realBundle == record.scannedFolder || !isInsideFolder(realBundle, record.scannedFolder)))
        throw NSErrorException(instantiationError("The bundle " + record.bundlePath.string()
                                                  + " is no longer inside the folder " + record.scannedFolder.string()
                                                  + "."));
    const auto file = ec ? std::filesystem::path() : std::filesystem::canonical(realBundle / record.libraryName, ec);
    if (ec || !isInsideFolder(file, realBundle))
        throw NSErrorException(instantiationError("The library " + (record.bundlePath / record.libraryName).string()
                                                  + " is not a file inside its bundle."));
    std::optional<LoadedLibrary> library;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = libraries_.find(record.bundlePath); found != libraries_.end())
            library = found->second;
    }
    if (!library)
        library = loadLibrary(record, file);
    // dlsym finds any exported name: one of the libraries this one depends on (abort, getpid …), or
    // data of the library itself, which would be "called" as code. Only a function the bundle's
    // own library defines under that very name is an entry point, as its symbol table says, in
    // what the system has mapped of the library's file as code. (dlsym runs the resolver of an
    // indirect function, the plug-in's code: no lock of ours is held.)
    void* const symbol = LoaderCall()(::dlsym, library->handle, record.entryPoint.c_str());
    const auto object = LoadedObject::of(library->handle);
    if (symbol == nullptr || !object || !object->definesFunctionAt(record.entryPoint, symbol, library->file))
        throw NSErrorException(instantiationError("The bundle " + record.bundlePath.string() + " has no entry point "
                                                  + record.entryPoint + "."));
    return reinterpret_cast<AUExtensionEntryPoint>(symbol);
}

std::shared_ptr<AUAudioUnit> AudioComponentRegistry::instantiate(AudioComponent component)
{
    if (component == nullptr)
        throw NSErrorException(instantiationError("No audio component was given."));
    std::shared_ptr<AUAudioUnit> unit;
    std::shared_ptr<AUAudioUnitFactory> principal;
    if (component->builtInFactory) {
        unit = component->builtInFactory(component->description);
    } else {
        const AUExtensionEntryPoint entryPoint = loadEntryPoint(*component);
        // The extension's code may throw anything; its caller sees our error, never a foreign type.
        try {
            AUAudioUnitFactory* object = entryPoint();
            if (object == nullptr)
                throw NSErrorException(
                    instantiationError("The extension " + component->name + " made no principal object."));
            principal.reset(object);
            unit = principal->createAudioUnit(component->description);
        } catch (const NSErrorException&) {
            throw;
        } catch (const std::exception& error) {
            throw NSErrorException(instantiationError("The extension " + component->name + " failed: " + error.what()));
        } catch (...) {
            throw NSErrorException(
                instantiationError("The extension " + component->name + " failed with an unknown exception."));
        }
    }
    if (!unit)
        throw NSErrorException(instantiationError("The audio unit " + component->name + " could not be created."));
    unit->setComponentInfo(component, component->name, component->version, principal);
    if (principal)
        unit = unitOwningPrincipal(std::move(unit), std::move(principal));
    return unit;
}

void AudioComponentRegistry::instantiate(const AudioComponentDescription& description,
                                         AudioComponentInstantiationOptions, InstantiationCompletion completion)
{
    worker_.async([this, description, completion = std::move(completion)] {
        const auto found = components(description);
        if (found.empty()) {
            completion(nullptr, instantiationError("No audio component matches " + description.description() + "."));
            return;
        }
        std::shared_ptr<AUAudioUnit> unit;
        try {
            unit = instantiate(found.front());
        } catch (const NSErrorException& error) {
            completion(nullptr, error.error());
            return;
        } catch (const std::exception& error) {
            completion(nullptr, instantiationError(error.what()));
            return;
        } catch (...) {
            completion(nullptr, instantiationError("The audio unit could not be created."));
            return;
        }
        completion(std::move(unit), std::nullopt);
    });
}

} // namespace platform
