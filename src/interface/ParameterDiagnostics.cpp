/*
 * Writes a readable dump of one audio unit parameter to standard output, one line per property.
 * printParameter reads each property as it writes its line. It sends the option bits to
 * verboseFlags, which checks them against kFlagNames in table order, and the unit number to
 * verboseParameterKind, which indexes kUnitNames. Floats go through floatDescription, and each
 * two-part line is joined by printItems.
 */
#include "src/interface/ParameterDiagnostics.h"

#include "src/common/DecimalText.h"
#include "src/unit/effects/DiagnosticText.h"

#include "platform/foundation/Print.h"


using namespace platform;

namespace ParameterDiagnostics {

namespace {

// One row of the flag table: the bits that must all be set, and the text printed when they are.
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

// Indexed by the unit number itself, so the order must follow the unit values from zero up.
constexpr const char* kUnitNames[] = {
    "generic",       "indexed",      "boolean",        "percent",     "seconds",
    "sampleFrames",  "phase",        "rate",           "hertz",       "cents",
    "relativeSemiTones", "midiNoteNumber", "midiController", "decibels", "linearGain",
    "degrees",       "equalPowerCrossfade", "mixerFaderCurve1", "pan", "meters",
    "absoluteCents", "octaves",      "BPM",            "beats",       "milliseconds",
    "ratio",         "customUnit",
};
// Pins the table at 27 names, so the bound checked in verboseParameterKind matches the names
// listed.
static_assert(std::size(kUnitNames) == 27);

// A line of two items, joined by one blank as the standard print joins its items.
void printItems(const std::string& first, const std::string& second) { print(first + " " + second); }

} // namespace

// Delegates entirely to shortestDecimalText; the format it must produce is the one the header
// promises.
std::string floatDescription(float value) { return shortestDecimalText(value); }

std::string verboseParameterKind(AudioUnitParameterUnit kind)
{
    // Unit 8 gives "hertz"; any value of 27 or more falls outside the table and gives the fallback
    // text.
    return kind < std::size(kUnitNames) ? kUnitNames[kind] : "unknown parameter kind";
}

void verboseFlags(AudioUnitParameterOptions flags, int level)
{
    // A negative level is clamped to no indent; level 2 gives two tabs.
    const std::string indent(std::size_t(std::max(level, 0)), '\t');
    print(indent + "- The flag value includes the following flags... ");
    // Bits no row covers are never named, and a value of zero prints only the header.
    for (const auto& flag : kFlagNames)
        if ((flags & flag.mask) == flag.mask)
            print(indent + flag.text);
}

void printParameter(const AUParameter& parameter, int level)
{
    const std::string indent(std::size_t(std::max(level, 0)), '\t');
    // Each property is read just before its line is written.
    print("\n" + indent + "ExtensionViewController: Folllowing AU parameter was found... ");
    // The address is printed as a plain decimal integer.
    printItems(indent + "- address: ", std::to_string(parameter.address()));
    printItems(indent + "- displayName: ", parameter.displayName());
    printItems(indent + "- value: ", floatDescription(parameter.value()));
    const AudioUnitParameterOptions flags = parameter.flags();
    // The raw option bits are printed in decimal, then decoded by verboseFlags at the same indent.
    printItems(indent + "- options: ", "AudioUnitParameterOptions(rawValue: " + std::to_string(flags) + ")");
    verboseFlags(flags, level);
    printItems(indent + "- maxValue: ", floatDescription(parameter.maxValue()));
    printItems(indent + "- minValue: ", floatDescription(parameter.minValue()));
    const AudioUnitParameterUnit unit = parameter.unit();
    // For example, unit 8 prints "(type 8) hertz".
    printItems(indent + "- unit: (type " + std::to_string(unit) + ") ", verboseParameterKind(unit));
    // A parameter without a unit name still gets its line, with nothing after the label.
    printItems(indent + "- unitName: ", parameter.unitName().value_or(""));
    // Missing value strings are printed as an empty array rather than leaving the line out.
    printItems(indent + "- valueStrings: ",
               DiagnosticText::textArray(parameter.valueStrings().value_or(std::vector<std::string>{})));
}

} // namespace ParameterDiagnostics
