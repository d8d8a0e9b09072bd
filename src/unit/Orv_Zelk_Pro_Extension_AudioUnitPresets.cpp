// Orv_Zelk_Pro_Extension_AudioUnit: its full state, the factory presets it finds in its bundle,
// and choosing a preset.

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "src/common/Logging.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/OrvPreset.h"
#include "src/unit/Orv_Zelk_Pro_Extension_Parameters.h"
#include "src/unit/ParameterTable.h"
#include "src/unit/PresetPatch.h"

#include "platform/foundation/Print.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace platform;

namespace {

// A preset name names one file in the factory folder; anything that could step outside it is no
// factory file.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The preset files of `folder` in the order of their file names: regular files, or links to them,
// whose extension is ".plist" in any case. A folder or a link that leads nowhere could be listed
// but never loaded.
std::vector<std::filesystem::path> listPresetFiles(const std::filesystem::path& folder, std::error_code& error)
{
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::error_code typeError;
        if (extension == ".PLIST" && it->is_regular_file(typeError))
            files.push_back(it->path());
    }
    // A stable order whatever the file system lists: the lookup of a name takes the first file.
    std::sort(files.begin(), files.end());
    return files;
}

// The values of one restore reach the kernel together, so its split points settle as one group:
// a state lands where it says, whatever the points were before.
class RestoreAsOneGroup {
public:
    explicit RestoreAsOneGroup(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter) : adapter_(adapter)
    {
        adapter_.beginParameterGroup();
    }
    ~RestoreAsOneGroup() { adapter_.endParameterGroup(); }
    RestoreAsOneGroup(const RestoreAsOneGroup&) = delete;
    RestoreAsOneGroup& operator=(const RestoreAsOneGroup&) = delete;

private:
    Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter_;
};

// A single change may hold a split point away from the value asked for, which the parameter keeps
// reading; a state that is to sound the same when restored holds the points in force instead.
void holdSplitPointsInForce(PresetPatch& patch, const Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter)
{
    for (const auto& group : patch.groups)
        for (const auto& param : group->params)
            if (param->address >= kFrequency1 && param->address <= kFrequency4)
                param->value = adapter.getSplitPoint(std::int32_t(param->address - kFrequency1) + 1);
}

} // namespace

// MARK: - Full state and presets

std::optional<PropertyList::Dictionary> Orv_Zelk_Pro_Extension_AudioUnit::fullState()
{
    std::lock_guard lock(stateMutex_);
    OrvPreset builder;
    builder.makeFrom(parameterTree().get());
    holdSplitPointsInForce(builder.patch, *kernelAdapter_);
    return builder.getDictionary();
}

void Orv_Zelk_Pro_Extension_AudioUnit::setFullState(std::optional<PropertyList::Dictionary> state)
{
    std::lock_guard lock(stateMutex_);
    restore(state);
}

void Orv_Zelk_Pro_Extension_AudioUnit::restore(const std::optional<PropertyList::Dictionary>& state)
{
    OrvPreset builder(this);
    RestoreAsOneGroup together(*kernelAdapter_);
    builder.makeFrom(state);
}

void Orv_Zelk_Pro_Extension_AudioUnit::onFoundParameter(std::int64_t, const std::string&, std::uint64_t address,
                                                        float value)
{
    const auto tree = parameterTree();
    if (!tree)
        return;
    // Saved states come from anywhere: the value is held as the kernel will hold it before
    // anything sees it, the editor included; a value the kernel would ignore (not a number, a
    // split point outside 0 … 1) is dropped.
    const std::optional<float> held = heldParameterValue(address, value);
    if (!held)
        return;
    if (const auto parameter = tree->parameterWithAddress(address))
        parameter->setValue(*held);
}

std::optional<std::vector<AUAudioUnitPreset>> Orv_Zelk_Pro_Extension_AudioUnit::factoryPresets()
{
    std::lock_guard lock(stateMutex_);
    presets_.clear();
    std::error_code error;
    const auto files = listPresetFiles(factoryPresetsFolder_, error);
    if (error) {
        debugprint("Creating factory presets failed: " + error.message());
        return presets_;
    }
    // Each name the lookup can select, once (Loud.plist and Loud.PLIST are one preset, the file
    // the lookup of "Loud" gives), sorted by name and numbered in that order.
    std::vector<std::string> names;
    for (const auto& file : files)
        if (auto name = file.stem().string(); isPlainFileName(name))
            names.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (auto& name : names)
        presets_.push_back(AUAudioUnitPreset{std::move(name), NSInteger(presets_.size())});
    return presets_;
}

std::filesystem::path Orv_Zelk_Pro_Extension_AudioUnit::presetFile(const std::string& name) const
{
    if (!isPlainFileName(name))
        return {};
    // The name with ".plist" first, as it always was; then the first listed file of that name,
    // whose extension is written in another case, so that whatever the list shows can be selected.
    auto file = factoryPresetsFolder_ / (name + ".plist");
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error))
        return file;
    for (const auto& listed : listPresetFiles(factoryPresetsFolder_, error))
        if (listed.stem().string() == name)
            return listed;
    return file;
}

std::optional<AUAudioUnitPreset> Orv_Zelk_Pro_Extension_AudioUnit::currentPreset()
{
    std::lock_guard lock(stateMutex_);
    return currentPreset_;
}

void Orv_Zelk_Pro_Extension_AudioUnit::setCurrentPreset(std::optional<AUAudioUnitPreset> preset)
{
    std::lock_guard lock(stateMutex_);
    if (!preset) {
        currentPreset_.reset();
        return;
    }
    if (preset->number < 0) {
        // As for factory presets: a file that does not load applies nothing and does not become
        // the current preset.
        try {
            restore(presetState(*preset));
            currentPreset_ = preset;
        } catch (const NSErrorException&) {
            debugprint("AUExtension::ERROR: Unable to restore set for preset " + preset->name);
        }
        return;
    }
    // The list is read on demand, so a host that selects before it has asked for the list works.
    if (presets_.empty())
        factoryPresets();
    if (preset->number >= NSInteger(presets_.size())) {
        debugprint("AUExtension::ERROR: The preset number " + std::to_string(preset->number) + " is invalid.");
        return;
    }
    const auto file = existingPresetFile(preset->name);
    if (!file)
        return;
    // A file that does not load applies nothing and must not become the current preset.
    auto root = PresetPatch::readFile(*file);
    if (!root)
        return;
    restore(root);
    currentPreset_ = preset;
}

PropertyList::Dictionary Orv_Zelk_Pro_Extension_AudioUnit::presetState(const AUAudioUnitPreset& preset)
{
    const auto file = existingPresetFile(preset.name);
    if (!file)
        throw NSErrorException(NSError{NSOSStatusErrorDomain, kAudioUnitErr_InvalidFilePath, ""});
    NSError error;
    const auto root = PresetPatch::readFile(*file, &error);
    if (!root)
        throw NSErrorException(error);
    OrvPreset builder; // no delegate: asking for a state applies nothing
    builder.makeFrom(root);
    return builder.getDictionary().value_or(PropertyList::Dictionary{});
}

std::optional<std::filesystem::path> Orv_Zelk_Pro_Extension_AudioUnit::existingPresetFile(const std::string& name) const
{
    const auto file = presetFile(name);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        debugprint("AUExtension::ERROR: The preset file '" + name + ".plist' does not exist.");
        return std::nullopt;
    }
    return file;
}
