// Writes every factory preset as a preset-dictionary file into the folder given on the command line.
//   orv_write_factory_presets <folder>

#include "resources/presets/FactoryPresets.h"
#include "src/unit/ParameterTable.h"
#include "src/unit/PresetPatch.h"

#include <cstdio>
#include <filesystem>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& preset : factoryPresetList()) {
        PresetPatch patch;
        patch.name = std::string(preset.name);
        const auto values = presetValues(preset);
        for (std::size_t g = 0; g < kParameterGroups.size(); ++g) {
            auto group = std::make_unique<PresetGroup>();
            group->identifier = std::string(kParameterGroups[g].identifier);
            for (std::size_t i = 0; i < kParameterTable.size(); ++i) {
                if (kParameterTable[i].group != static_cast<int>(g))
                    continue;
                auto param = std::make_unique<PresetParam>();
                param->address = values[i].first;
                param->identifier = std::string(kParameterTable[i].identifier);
                param->value = values[i].second;
                group->params.push_back(std::move(param));
            }
            patch.groups.push_back(std::move(group));
        }
        if (!patch.saveToFile(folder / (std::string(preset.name) + ".plist")))
            return 1; // the build stops rather than install a folder with a preset missing
    }
    return 0;
}
