/*
 * Defines every parameter once as a constant row, with its address, identifier, display name,
 * range, unit, initial value and group index, plus the names of the six groups. Everything is
 * constexpr, so the table can be checked while compiling. The parameter tree is built by walking
 * the groups from 0 to 5 and taking, for each one, the rows that name it. parameterSpec finds a
 * row by its address, and a static_assert compares each row's range with the kernel's
 * parameterRange.
 */
#pragma once
// The audio unit's 53 parameters in six groups: one table that the parameter tree, the factory
// "Default" preset and the tests all read, so they cannot drift apart.

#include "src/kernel/ParameterAddresses.h"

#include <array>
#include <cstdint>
#include <string_view>

// Raw values of the platform's parameter units.
enum class ParameterUnit : std::uint32_t { Generic = 0, Indexed = 1, Boolean = 2 };

// One parameter. Every row runs from 0 to 1, except the five band modes, which run from 0 to 4 as
// indexed values.
struct ParameterSpec {
    // The kernel's address constant. parameterSpec matches rows by this field, and the range check
    // goes through it, so if two rows shared an address, a lookup would only ever return the
    // first.
    std::uint64_t address;
    // Becomes the tree parameter's identifier. In every row it is spelled the same as the address
    // constant.
    std::string_view identifier;
    // The display name the tree shows. Only the bypass row has a name that differs from its
    // identifier.
    std::string_view name;
    float minValue;
    float maxValue;
    // Cast by raw value to the platform's AudioUnitParameterUnit, so the enumerators must keep the
    // platform's numbers: 0 generic, 1 indexed, 2 boolean.
    ParameterUnit unit;
    // Set on the parameter before it joins a tree. The Parameters constructor then passes it to
    // the kernel, because no observer is installed yet to carry it there.
    float initialValue;
    // createParameters visits the group indexes from 0 to 5 and takes only the rows whose group
    // matches. A row with a group outside that range would be left out of the tree without any
    // warning.
    int group; // index into kParameterGroups
};

// The identifier and display name given to one AUParameterGroup in the tree.
struct ParameterGroupSpec {
    std::string_view identifier;
    std::string_view name;
};

// The order here is the order of the groups in the tree, and ParameterSpec::group indexes into it.
// Entry 1 holds band 1's attack, release, threshold, ratio, gain, mix and mode.
inline constexpr std::array<ParameterGroupSpec, 6> kParameterGroups = {{
    {"kGlobalParameters", "Orv Zelk Pro Global"},
    {"kBand1", "Orv Zelk Band 1"},
    {"kBand2", "Orv Zelk Band 2"},
    {"kBand3", "Orv Zelk Band 3"},
    {"kBand4", "Orv Zelk Band 4"},
    {"kBand5", "Orv Zelk Band 5"},
}};

// Readable and writable, no other flag.
inline constexpr std::uint32_t kParameterFlags = 0xC0000000;

// In tree order: the global group, then bands 1 to 5, each in address order.
inline constexpr std::array<ParameterSpec, 53> kParameterTable = {{
    {kBypass, "kBypass", "Bypass", 0.0f, 1.0f, ParameterUnit::Boolean, 0.0f, 0},
    {kAudition, "kAudition", "kAudition", 0.0f, 1.0f, ParameterUnit::Boolean, 0.0f, 0},
    {kFinalLimiter, "kFinalLimiter", "kFinalLimiter", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kMetersOffOn, "kMetersOffOn", "kMetersOffOn", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kFreqsOffOn, "kFreqsOffOn", "kFreqsOffOn", 0.0f, 1.0f, ParameterUnit::Boolean, 0.0f, 0},
    {kFrequency1, "kFrequency1", "kFrequency1", 0.0f, 1.0f, ParameterUnit::Generic, 0.32f, 0},
    {kFrequency2, "kFrequency2", "kFrequency2", 0.0f, 1.0f, ParameterUnit::Generic, 0.48f, 0},
    {kFrequency3, "kFrequency3", "kFrequency3", 0.0f, 1.0f, ParameterUnit::Generic, 0.65f, 0},
    {kFrequency4, "kFrequency4", "kFrequency4", 0.0f, 1.0f, ParameterUnit::Generic, 0.82f, 0},
    {kCompander1Active, "kCompander1Active", "kCompander1Active", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kCompander2Active, "kCompander2Active", "kCompander2Active", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kCompander3Active, "kCompander3Active", "kCompander3Active", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kCompander4Active, "kCompander4Active", "kCompander4Active", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kCompander5Active, "kCompander5Active", "kCompander5Active", 0.0f, 1.0f, ParameterUnit::Boolean, 1.0f, 0},
    {kContrast, "kContrast", "kContrast", 0.0f, 1.0f, ParameterUnit::Generic, 0.8f, 0},
    {kMainColorR, "kMainColorR", "kMainColorR", 0.0f, 1.0f, ParameterUnit::Generic, 0.335f, 0},
    {kMainColorG, "kMainColorG", "kMainColorG", 0.0f, 1.0f, ParameterUnit::Generic, 0.439f, 0},
    {kMainColorB, "kMainColorB", "kMainColorB", 0.0f, 1.0f, ParameterUnit::Generic, 0.899f, 0},
    {kCompander1Attack, "kCompander1Attack", "kCompander1Attack", 0.0f, 1.0f, ParameterUnit::Generic, 0.1f, 1},
    {kCompander1Release, "kCompander1Release", "kCompander1Release", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 1},
    {kCompander1Threshold, "kCompander1Threshold", "kCompander1Threshold", 0.0f, 1.0f, ParameterUnit::Generic, 0.8f, 1},
    {kCompander1Ratio, "kCompander1Ratio", "kCompander1Ratio", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 1},
    {kCompander1Gain, "kCompander1Gain", "kCompander1Gain", 0.0f, 1.0f, ParameterUnit::Generic, 0.6f, 1},
    {kCompander1Mix, "kCompander1Mix", "kCompander1Mix", 0.0f, 1.0f, ParameterUnit::Generic, 1.0f, 1},
    {kCompander1Mode, "kCompander1Mode", "kCompander1Mode", 0.0f, 4.0f, ParameterUnit::Indexed, 0.0f, 1},
    {kCompander2Attack, "kCompander2Attack", "kCompander2Attack", 0.0f, 1.0f, ParameterUnit::Generic, 0.1f, 2},
    {kCompander2Release, "kCompander2Release", "kCompander2Release", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 2},
    {kCompander2Threshold, "kCompander2Threshold", "kCompander2Threshold", 0.0f, 1.0f, ParameterUnit::Generic, 0.8f, 2},
    {kCompander2Ratio, "kCompander2Ratio", "kCompander2Ratio", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 2},
    {kCompander2Gain, "kCompander2Gain", "kCompander2Gain", 0.0f, 1.0f, ParameterUnit::Generic, 0.6f, 2},
    {kCompander2Mix, "kCompander2Mix", "kCompander2Mix", 0.0f, 1.0f, ParameterUnit::Generic, 1.0f, 2},
    {kCompander2Mode, "kCompander2Mode", "kCompander2Mode", 0.0f, 4.0f, ParameterUnit::Indexed, 0.0f, 2},
    {kCompander3Attack, "kCompander3Attack", "kCompander3Attack", 0.0f, 1.0f, ParameterUnit::Generic, 0.1f, 3},
    {kCompander3Release, "kCompander3Release", "kCompander3Release", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 3},
    {kCompander3Threshold, "kCompander3Threshold", "kCompander3Threshold", 0.0f, 1.0f, ParameterUnit::Generic, 0.8f, 3},
    {kCompander3Ratio, "kCompander3Ratio", "kCompander3Ratio", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 3},
    {kCompander3Gain, "kCompander3Gain", "kCompander3Gain", 0.0f, 1.0f, ParameterUnit::Generic, 0.6f, 3},
    {kCompander3Mix, "kCompander3Mix", "kCompander3Mix", 0.0f, 1.0f, ParameterUnit::Generic, 1.0f, 3},
    {kCompander3Mode, "kCompander3Mode", "kCompander3Mode", 0.0f, 4.0f, ParameterUnit::Indexed, 0.0f, 3},
    {kCompander4Attack, "kCompander4Attack", "kCompander4Attack", 0.0f, 1.0f, ParameterUnit::Generic, 0.1f, 4},
    {kCompander4Release, "kCompander4Release", "kCompander4Release", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 4},
    {kCompander4Threshold, "kCompander4Threshold", "kCompander4Threshold", 0.0f, 1.0f, ParameterUnit::Generic, 0.8f, 4},
    {kCompander4Ratio, "kCompander4Ratio", "kCompander4Ratio", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 4},
    {kCompander4Gain, "kCompander4Gain", "kCompander4Gain", 0.0f, 1.0f, ParameterUnit::Generic, 0.6f, 4},
    {kCompander4Mix, "kCompander4Mix", "kCompander4Mix", 0.0f, 1.0f, ParameterUnit::Generic, 1.0f, 4},
    {kCompander4Mode, "kCompander4Mode", "kCompander4Mode", 0.0f, 4.0f, ParameterUnit::Indexed, 0.0f, 4},
    {kCompander5Attack, "kCompander5Attack", "kCompander5Attack", 0.0f, 1.0f, ParameterUnit::Generic, 0.1f, 5},
    {kCompander5Release, "kCompander5Release", "kCompander5Release", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 5},
    {kCompander5Threshold, "kCompander5Threshold", "kCompander5Threshold", 0.0f, 1.0f, ParameterUnit::Generic, 0.8f, 5},
    {kCompander5Ratio, "kCompander5Ratio", "kCompander5Ratio", 0.0f, 1.0f, ParameterUnit::Generic, 0.5f, 5},
    {kCompander5Gain, "kCompander5Gain", "kCompander5Gain", 0.0f, 1.0f, ParameterUnit::Generic, 0.6f, 5},
    {kCompander5Mix, "kCompander5Mix", "kCompander5Mix", 0.0f, 1.0f, ParameterUnit::Generic, 1.0f, 5},
    {kCompander5Mode, "kCompander5Mode", "kCompander5Mode", 0.0f, 4.0f, ParameterUnit::Indexed, 0.0f, 5},
}};

// The table row of `address`, or nullptr when the address names no parameter.
constexpr const ParameterSpec* parameterSpec(std::uint64_t address)
{
    // A linear scan over the 53 rows that returns the first match. Because it is constexpr, it
    // also works inside compile-time checks.
    for (const auto& spec : kParameterTable)
        if (spec.address == address)
            return &spec;
    return nullptr;
}

// The kernel holds values to its own copy of the ranges; both must say the same.
constexpr bool rangesAgreeWithKernel()
{
    // Uses exact float comparison, so a range that differs from the kernel's by a single step,
    // such as a maximum of 4.0001 against 4, counts as a disagreement.
    for (const auto& spec : kParameterTable) {
        const ParameterRange range = parameterRange(spec.address);
        if (range.minValue != spec.minValue || range.maxValue != spec.maxValue)
            return false;
    }
    return true;
}
// The build fails as soon as one range is out of step. For example, raising a band mode's maximum
// to 5 here but not in the kernel stops the compile.
static_assert(rangesAgreeWithKernel(), "the parameter table and the kernel disagree on a range");
