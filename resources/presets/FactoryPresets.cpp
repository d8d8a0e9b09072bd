/*
 * Builds the factory preset list and expands a preset into a value for every table parameter.
 * allBands writes one pair per band parameter, the local operator+ appends extra pairs after
 * those, and presetValues lays a preset's pairs over the table's initial values.
 */
#include "resources/presets/FactoryPresets.h"

#include "src/unit/ParameterTable.h"

namespace {

// The same settings on all five bands.
std::vector<std::pair<std::uint64_t, float>> allBands(float attack, float release, float threshold, float ratio,
                                                       float gain, float mix, float mode)
{
    std::vector<std::pair<std::uint64_t, float>> settings;
    // Band numbers and parameter indices are 1-based, matching bandParameterAddress. values holds
    // seven entries in the order attack … mode, which kBandParameterCount indexes.
    for (int band = 1; band <= kBandCount; ++band) {
        const float values[] = {attack, release, threshold, ratio, gain, mix, mode};
        for (int k = 1; k <= kBandParameterCount; ++k)
            settings.emplace_back(bandParameterAddress(band, k), values[k - 1]);
    }
    return settings;
}

// `a` is taken by value so it can be extended and returned; b's pairs come after a's.
std::vector<std::pair<std::uint64_t, float>> operator+(std::vector<std::pair<std::uint64_t, float>> a,
                                                        const std::vector<std::pair<std::uint64_t, float>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// The static list is built once, on the first call, and the returned reference stays valid for the
// rest of the program.
const std::vector<FactoryPreset>& factoryPresetList()
{
    // Attack and release are in seconds; a lower threshold value compresses more; ratio 0.5 is
    // neutral below the threshold; modes: 0 independent, 1 mid/side linked, 3 linked to the left.
    static const std::vector<FactoryPreset> presets = {
        {"Broadcast Loudness",
         allBands(0.005f, 0.15f, 0.1f, 0.75f, 0.85f, 1.0f, 1.0f) +
             std::vector<std::pair<std::uint64_t, float>>{{kFinalLimiter, 1.0f}}},
        {"Default", {}},
        {"Drum Punch",
         allBands(0.05f, 0.08f, 0.25f, 0.7f, 0.75f, 1.0f, 0.0f) +
             std::vector<std::pair<std::uint64_t, float>>{{kCompander1Gain, 0.8f}, {kFrequency1, 0.28f}}},
        {"Gentle Glue", allBands(0.03f, 0.3f, 0.3f, 0.55f, 0.7f, 0.8f, 1.0f)},
        {"Vocal Presence",
         allBands(0.01f, 0.2f, 0.35f, 0.6f, 0.7f, 1.0f, 1.0f) +
             std::vector<std::pair<std::uint64_t, float>>{
                 {kCompander1Gain, 0.6f}, {kCompander3Gain, 0.8f}, {kCompander4Gain, 0.8f}, {kCompander5Gain, 0.65f}}},
    };
    return presets;
}

std::vector<std::pair<std::uint64_t, float>> presetValues(const FactoryPreset& preset)
{
    std::vector<std::pair<std::uint64_t, float>> values;
    // Emits one pair per table entry, in table order, so "Default", which has no settings, yields
    // exactly the initial values.
    for (const auto& spec : kParameterTable) {
        // The scan over settings never stops early, so an address listed twice takes its last
        // value; addresses absent from the table are ignored.
        float value = spec.initialValue;
        for (const auto& [address, setting] : preset.settings)
            if (address == spec.address)
                value = setting;
        values.emplace_back(spec.address, value);
    }
    return values;
}
