#pragma once
// Preset files for the audio-unit tests, written as the bundle ships them.

#include "resources/presets/FactoryPresets.h"
#include "src/unit/PresetPatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

// A preset file with one group holding `values`, in order; an empty `name` or `groupIdentifier`
// keeps the patch's default.
inline void writePresetFile(const std::filesystem::path& file, const std::vector<std::pair<std::uint64_t, float>>& values,
                            const std::string& name = {}, const std::string& groupIdentifier = {})
{
    PresetPatch patch;
    if (!name.empty())
        patch.name = name;
    auto group = std::make_unique<PresetGroup>();
    if (!groupIdentifier.empty())
        group->identifier = groupIdentifier;
    for (const auto& [address, value] : values) {
        auto param = std::make_unique<PresetParam>();
        param->address = address;
        param->value = value;
        group->params.push_back(std::move(param));
    }
    patch.groups.push_back(std::move(group));
    if (!patch.saveToFile(file))
        ADD_FAILURE() << "cannot write the preset file " << file;
}

// Every factory preset as "<name>.plist" in `folder`.
inline void writeFactoryPresets(const std::filesystem::path& folder)
{
    for (const auto& preset : factoryPresetList())
        writePresetFile(folder / (std::string(preset.name) + ".plist"), presetValues(preset), std::string(preset.name));
}

} // namespace orv::test
