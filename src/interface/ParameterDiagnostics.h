#pragma once
// The readable dump of an audio unit's parameters that binding the editor writes to standard
// output: one block per parameter with its address, name, value, option flags decoded one by one,
// range, unit, unit name and value strings. Diagnostic output only; nothing reads it back.

#include "platform/audiounit/AUParameters.h"
#include "platform/audiounit/AudioUnitTypes.h"

#include <string>

namespace ParameterDiagnostics {

// Writes the block of `parameter`: an empty line, then 13 lines each indented by `level` tabs.
// [any thread but the render thread]
void printParameter(const platform::AUParameter& parameter, int level);

// Writes the flags header and one line for each known flag that `flags` holds. [any thread]
void verboseFlags(platform::AudioUnitParameterOptions flags, int level);

// The name of a parameter unit, "unknown parameter kind" past the known ones. [any thread]
std::string verboseParameterKind(platform::AudioUnitParameterUnit kind);

// A single-precision number as the platform describes it: the shortest digits that read back as
// the same float, with a point and at least one decimal ("0.0", "4.0", "0.75"), and exponent form
// with a signed two-digit exponent when the magnitude is below 1e-4 or above 2^24 ("1e-05",
// "1.6777218e+07"); "nan", "inf", "-inf". [any thread]
std::string floatDescription(float value);

} // namespace ParameterDiagnostics
