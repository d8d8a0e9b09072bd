#pragma once
// Parameter addresses: the global parameters 0 to 17, and band b (1 to 5) parameter k (1 to 7) at
// 1000·b + k. Every other address names no parameter.

#include <cstdint>
#include <optional>

enum ParameterAddress : std::uint64_t {
    kBypass = 0,
    kAudition = 1,
    kFinalLimiter = 2,
    kMetersOffOn = 3,
    kFreqsOffOn = 4,
    kFrequency1 = 5,
    kFrequency2 = 6,
    kFrequency3 = 7,
    kFrequency4 = 8,
    kCompander1Active = 9,
    kCompander2Active = 10,
    kCompander3Active = 11,
    kCompander4Active = 12,
    kCompander5Active = 13,
    kContrast = 14,
    kMainColorR = 15,
    kMainColorG = 16,
    kMainColorB = 17,
    kCompander1Attack = 1001,
    kCompander1Release = 1002,
    kCompander1Threshold = 1003,
    kCompander1Ratio = 1004,
    kCompander1Gain = 1005,
    kCompander1Mix = 1006,
    kCompander1Mode = 1007,
    kCompander2Attack = 2001,
    kCompander2Release = 2002,
    kCompander2Threshold = 2003,
    kCompander2Ratio = 2004,
    kCompander2Gain = 2005,
    kCompander2Mix = 2006,
    kCompander2Mode = 2007,
    kCompander3Attack = 3001,
    kCompander3Release = 3002,
    kCompander3Threshold = 3003,
    kCompander3Ratio = 3004,
    kCompander3Gain = 3005,
    kCompander3Mix = 3006,
    kCompander3Mode = 3007,
    kCompander4Attack = 4001,
    kCompander4Release = 4002,
    kCompander4Threshold = 4003,
    kCompander4Ratio = 4004,
    kCompander4Gain = 4005,
    kCompander4Mix = 4006,
    kCompander4Mode = 4007,
    kCompander5Attack = 5001,
    kCompander5Release = 5002,
    kCompander5Threshold = 5003,
    kCompander5Ratio = 5004,
    kCompander5Gain = 5005,
    kCompander5Mix = 5006,
    kCompander5Mode = 5007,
};

inline constexpr std::uint64_t kGlobalParameterCount = 18;
inline constexpr int kBandCount = 5;
inline constexpr int kBandParameterCount = 7;

// Band b's parameter k (k = 1 Attack … 7 Mode).
constexpr std::uint64_t bandParameterAddress(int band, int k) { return std::uint64_t(band) * 1000 + std::uint64_t(k); }

// True for the 53 addresses that name a parameter.
constexpr bool isParameterAddress(std::uint64_t address)
{
    if (address < kGlobalParameterCount)
        return true;
    const std::uint64_t band = address / 1000, k = address % 1000;
    return band >= 1 && band <= kBandCount && k >= 1 && k <= kBandParameterCount;
}

// The range a parameter's values are held to where they enter the unit: 0 … 4 for the band
// modes, 0 … 1 for every other parameter.
struct ParameterRange {
    float minValue;
    float maxValue;
};

constexpr ParameterRange parameterRange(std::uint64_t address)
{
    if (address >= 1000 && address % 1000 == 7)
        return {0.0f, 4.0f};
    return {0.0f, 1.0f};
}

// What a parameter holds once `value` enters the unit, whichever way it came (the tree, a render
// event, a state or a preset): the value held to the parameter's range; none when the value is
// ignored (not a finite number, or a split point outside 0 … 1, which the crossover ignores) or
// the address names no parameter. [any thread]
std::optional<float> heldParameterValue(std::uint64_t address, float value);
