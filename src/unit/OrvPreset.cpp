/*
 * Builds a PresetPatch from a parameter tree, or fills it from a dictionary or file. Dictionary
 * and file reads pass relay_ as the patch's delegate, so each parameter found comes back to
 * foundParameter, which forwards it to the outside delegate when one is set.
 */
#include "src/unit/OrvPreset.h"

#include "platform/foundation/Print.h"

using platform::AUParameterGroup;

void OrvPreset::foundParameter(std::int64_t group, const std::string& identifier, std::uint64_t address, float value)
{
    if (delegate)
        delegate->onFoundParameter(group, identifier, address, value);
}

void OrvPreset::makeFrom(const AUParameterGroup* tree)
{
    // A null tree only prints a line; the recursion below never passes null, since childGroup is
    // checked first.
    if (tree == nullptr) {
        platform::print("PresetPatch: The parameter group has no children.");
        return;
    }
    // Each group is appended before recursing, so a parent group always precedes its descendants
    // in patch.groups.
    for (const auto& child : tree->children()) {
        const auto* childGroup = dynamic_cast<const AUParameterGroup*>(child.get());
        if (childGroup == nullptr)
            continue; // parameters directly under a node belong to no group
        auto group = std::make_unique<PresetGroup>();
        group->identifier = childGroup->identifier();
        for (const auto& parameter : childGroup->allParameters()) {
            auto param = std::make_unique<PresetParam>();
            param->address = parameter->address();
            param->identifier = parameter->identifier();
            param->value = parameter->value(); // the kernel's value, through the tree's provider
            group->params.push_back(std::move(param));
        }
        patch.groups.push_back(std::move(group));
        makeFrom(childGroup);
    }
}

void OrvPreset::makeFrom(const std::optional<platform::PropertyList::Dictionary>& state)
{
    // An empty optional leaves the patch unchanged and reports nothing.
    if (state)
        patch.fromDictionary(*state, &relay_);
}

std::optional<platform::PropertyList::Dictionary> OrvPreset::getDictionary() const
{
    return patch.toDictionary();
}

bool OrvPreset::save(const std::filesystem::path& url, platform::NSError* error) const
{
    return patch.saveToFile(url, error);
}

void OrvPreset::load(const std::filesystem::path& url)
{
    patch.loadFromFile(url, &relay_);
}
