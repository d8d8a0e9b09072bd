#include "src/interface/ParameterDiagnostics.h"

#include "src/unit/effects/DiagnosticText.h"

#include "platform/foundation/Print.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace ParameterDiagnostics {

namespace {

struct FlagName {
    AudioUnitParameterOptions mask;
    const char* text;
};

// Tested in this order; a row is reported only when every bit of its mask is set, so the display
// modes that share bits list their parts first.
constexpr FlagName kFlagNames[] = {
    {kAudioUnitParameterFlag_CFNameRelease, " - flag_CFNameRelease"},
    {kAudioUnitParameterFlag_OmitFromPresets, " - flag_OmitFromPresets"},
    {kAudioUnitParameterFlag_PlotHistory, " - flag_PlotHistory"},
    {kAudioUnitParameterFlag_MeterReadOnly, " - flag_MeterReadOnly"},
    {kAudioUnitParameterFlag_DisplayMask, " - flag_DisplayMask"},
    {kAudioUnitParameterFlag_DisplaySquareRoot, " - flag_DisplaySquareRoot"},
    {kAudioUnitParameterFlag_DisplaySquared, " - flag_DisplaySquared"},
    {kAudioUnitParameterFlag_DisplayCubed, " - flag_DisplayCubed"},
    {kAudioUnitParameterFlag_DisplayCubeRoot, " - flag_DisplayCubeRoot"},
    {kAudioUnitParameterFlag_DisplayExponential, " - flag_DisplayExponential"},
    {kAudioUnitParameterFlag_HasClump, " - flag_HasClump"},
    {kAudioUnitParameterFlag_ValuesHaveStrings, " - flag_ValuesHaveStrings"},
    {kAudioUnitParameterFlag_DisplayLogarithmic, " - flag_DisplayLogarithmic"},
    {kAudioUnitParameterFlag_IsHighResolution, " - flag_IsHighResolution"},
    {kAudioUnitParameterFlag_NonRealTime, " - flag_NonRealTime"},
    {kAudioUnitParameterFlag_CanRamp, " - flag_CanRamp"},
    {kAudioUnitParameterFlag_ExpertMode, " - flag_ExpertMode"},
    {kAudioUnitParameterFlag_HasCFNameString, " - flag_HasCFNameString"},
    {kAudioUnitParameterFlag_IsGlobalMeta, " - flag_IsGlobalMeta"},
    {kAudioUnitParameterFlag_IsElementMeta, " - flag_IsElementMeta"},
    {kAudioUnitParameterFlag_IsReadable, " - flag_IsReadable"},
    {kAudioUnitParameterFlag_IsWritable, " - flag_IsWritable"},
};

constexpr const char* kUnitNames[] = {
    "generic",       "indexed",      "boolean",        "percent",     "seconds",
    "sampleFrames",  "phase",        "rate",           "hertz",       "cents",
    "relativeSemiTones", "midiNoteNumber", "midiController", "decibels", "linearGain",
    "degrees",       "equalPowerCrossfade", "mixerFaderCurve1", "pan", "meters",
    "absoluteCents", "octaves",      "BPM",            "beats",       "milliseconds",
    "ratio",         "customUnit",
};
static_assert(std::size(kUnitNames) == 27);

// A line of two items, joined by one blank as the standard print joins its items.
void printItems(const std::string& first, const std::string& second) { print(first + " " + second); }

} // namespace

std::string floatDescription(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits as "d.ddde±x", laid out again below.
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const bool negative = scientific.front() == '-';
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const std::string sign = negative ? "-" : "";

    // The switch to exponent form looks at the digits for small numbers and at the binary value
    // for large ones: 16777216 is still written out, the next float is not.
    if (exponent < -4 || std::fabs(value) > 16777216.0f) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + mantissa + exponentText;
    }
    if (exponent < 0)
        return sign + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string verboseParameterKind(AudioUnitParameterUnit kind)
{
    return kind < std::size(kUnitNames) ? kUnitNames[kind] : "unknown parameter kind";
}

void verboseFlags(AudioUnitParameterOptions flags, int level)
{
    const std::string indent(std::size_t(std::max(level, 0)), '\t');
    print(indent + "- The flag value includes the following flags... ");
    for (const auto& flag : kFlagNames)
        if ((flags & flag.mask) == flag.mask)
            print(indent + flag.text);
}

void printParameter(const AUParameter& parameter, int level)
{
    const std::string indent(std::size_t(std::max(level, 0)), '\t');
    // Each property is read just before its line is written.
    print("\n" + indent + "ExtensionViewController: Folllowing AU parameter was found... ");
    printItems(indent + "- address: ", std::to_string(parameter.address()));
    printItems(indent + "- displayName: ", parameter.displayName());
    printItems(indent + "- value: ", floatDescription(parameter.value()));
    const AudioUnitParameterOptions flags = parameter.flags();
    printItems(indent + "- options: ", "AudioUnitParameterOptions(rawValue: " + std::to_string(flags) + ")");
    verboseFlags(flags, level);
    printItems(indent + "- maxValue: ", floatDescription(parameter.maxValue()));
    printItems(indent + "- minValue: ", floatDescription(parameter.minValue()));
    const AudioUnitParameterUnit unit = parameter.unit();
    printItems(indent + "- unit: (type " + std::to_string(unit) + ") ", verboseParameterKind(unit));
    printItems(indent + "- unitName: ", parameter.unitName().value_or(""));
    printItems(indent + "- valueStrings: ",
               DiagnosticText::textArray(parameter.valueStrings().value_or(std::vector<std::string>{})));
}

} // namespace ParameterDiagnostics
