#pragma once
// The factory presets: each is the parameter table's initial values with a few settings changed,
// so every preset names all 53 parameters and follows the table when it changes.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct FactoryPreset {
    std::string_view name;
    // (address, value) pairs applied over the initial values.
    std::vector<std::pair<std::uint64_t, float>> settings;
};

// In the order they are listed by name. [any thread]
const std::vector<FactoryPreset>& factoryPresetList();

// The 53 (address, value) pairs of a preset, in parameter-table order. [any thread]
std::vector<std::pair<std::uint64_t, float>> presetValues(const FactoryPreset& preset);
