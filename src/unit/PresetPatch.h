#pragma once
// The preset dictionary: the one format in which the plug-in's parameter state leaves and enters
// the audio unit (full state and factory-preset files alike).
//
//   root   { version, type, manufacturer, subtype, number, name, count, "group 0" … }
//   group  { identifier, count, "param 0" … }
//   param  { address, identifier, value }
//
// Reading applies as it goes: every parameter read is reported at once to the reader's delegate.
// Dictionaries come from hosts and from files, so an entry of the wrong kind is skipped with one
// logged line instead of being trusted.

#include "platform/foundation/PropertyList.h"
#include "src/unit/OrvPresetDelegate.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PresetGroup;

class PresetParam {
public:
    PresetParam() = default;
    virtual ~PresetParam() = default;

    // [any thread] for all members; each object is used by one thread at a time.
    virtual platform::PropertyList::Dictionary toDictionary() const;
    // Fills the parameter from `dict`, then reports it once to `delegate` (when given), with the
    // reading group's number, also when keys were missing.
    virtual void fromDictionary(const platform::PropertyList::Dictionary& dict, OrvPresetDelegate* delegate = nullptr);

    PresetGroup* group = nullptr; // the group that read it; not owned
    std::uint64_t address = 0;
    std::string identifier = "parameter";
    float value = 0.0f;
};

class PresetGroup {
public:
    PresetGroup() = default;
    virtual ~PresetGroup() = default;
    PresetGroup(const PresetGroup&) = delete;
    PresetGroup& operator=(const PresetGroup&) = delete;

    virtual platform::PropertyList::Dictionary toDictionary() const;
    // Replaces the parameters by those of `dict`, reporting each as it is read.
    virtual void fromDictionary(const platform::PropertyList::Dictionary& dict, OrvPresetDelegate* delegate = nullptr);
    // `id` = the last blank-separated piece of `identifier` as a decimal integer, else 0.
    virtual void findGroupNumber();

    std::int64_t id = 0;
    std::int64_t count = 0; // kept for the record; the written "count" is params.size()
    std::string identifier = "group";
    std::vector<std::unique_ptr<PresetParam>> params;
};

class PresetPatch {
public:
    PresetPatch() = default;
    virtual ~PresetPatch() = default;
    PresetPatch(const PresetPatch&) = delete;
    PresetPatch& operator=(const PresetPatch&) = delete;

    virtual platform::PropertyList::Dictionary toDictionary() const;
    // Replaces fields and groups by those of `dict`; fields absent from it keep their values.
    virtual void fromDictionary(const platform::PropertyList::Dictionary& dict, OrvPresetDelegate* delegate = nullptr);
    // Writes the root dictionary as an XML property list, atomically; on failure a line is
    // printed, the old file stays whole and the result is false, with `error` (when given) saying
    // why. [any thread but the render thread]
    virtual bool saveToFile(const std::filesystem::path& path, platform::NSError* error = nullptr) const;
    // Reads a property-list file and applies fromDictionary to its root.
    virtual void loadFromFile(const std::filesystem::path& path, OrvPresetDelegate* delegate = nullptr);
    // The root dictionary of a preset file, read once; on failure none, with the reader's line
    // printed (as loadFromFile prints it) and `error` (when given) saying why.
    // [any thread but the render thread]
    static std::optional<platform::PropertyList::Dictionary> readFile(const std::filesystem::path& path,
                                                                      platform::NSError* error = nullptr);

    std::int64_t version = 1;
    std::uint32_t type = 0x61756D66;         // "aumf"
    std::int64_t manufacturer = 0x4C4D4258;  // "LMBX"
    std::int64_t subtype = 0x6F76566C;       // "ovVl"
    std::int64_t number = 0;
    std::string name = "Orv Zelk Pro Preset";
    std::vector<std::uint8_t> data;          // travels with the object only
    std::vector<std::unique_ptr<PresetGroup>> groups;
};
