#pragma once
// Turns the parameter tree into a preset dictionary, and a preset dictionary or file back into
// parameter values reported to a delegate.
//
// Each builder carries its own delegate: a replay reaches only the unit that asked for it, and a
// builder without a delegate (asking for a preset's state) changes no parameter anywhere.

#include "src/unit/PresetPatch.h"

#include "platform/audiounit/AUParameters.h"

#include <filesystem>
#include <memory>
#include <optional>

class OrvPreset {
public:
    // [any thread but the render thread] for all members; one builder serves one operation.
    explicit OrvPreset(OrvPresetDelegate* delegate = nullptr) : delegate(delegate) {}
    OrvPreset(const OrvPreset&) = delete;
    OrvPreset& operator=(const OrvPreset&) = delete;
    virtual ~OrvPreset() = default;

    // Hands one parameter read from a dictionary to the delegate, when there is one.
    virtual void foundParameter(std::int64_t group, const std::string& identifier, std::uint64_t address, float value);
    // Appends a group for every parameter group under `tree`, depth first.
    virtual void makeFrom(const platform::AUParameterGroup* tree);
    // Reads the dictionary, reporting every parameter it holds; with none, nothing happens.
    virtual void makeFrom(const std::optional<platform::PropertyList::Dictionary>& state);
    virtual std::optional<platform::PropertyList::Dictionary> getDictionary() const;
    // Writes the patch as a preset file (PresetPatch::saveToFile); false, with a printed line and
    // `error` (when given) saying why, when it could not be saved.
    virtual bool save(const std::filesystem::path& url, platform::NSError* error = nullptr) const;
    // Reads a preset file, reporting every parameter it holds.
    virtual void load(const std::filesystem::path& url);

    PresetPatch patch;
    OrvPresetDelegate* delegate; // not owned; outlives the builder

private:
    // Forwards the patch's reports to foundParameter.
    struct Relay : OrvPresetDelegate {
        OrvPreset* owner;
        explicit Relay(OrvPreset* o) : owner(o) {}
        void onFoundParameter(std::int64_t group, const std::string& identifier, std::uint64_t address,
                              float value) override
        {
            owner->foundParameter(group, identifier, address, value);
        }
    };
    Relay relay_{this};
};
