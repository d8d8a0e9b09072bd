#pragma once
// The instance handle of a unit and the classic call that sets one of its parameters.

#include "platform/audiounit/AudioUnitTypes.h"

namespace platform {

class AUAudioUnit;
// The instance handle: the unit itself. Null stands for "no instance".
using AudioUnit = AUAudioUnit*;

// Sets global parameter `parameterID` of `unit` through its parameter tree, as a host's set would
// (implementor observer, then token observers). Returns noErr, kAudio_ParamError for a null unit,
// kAudioUnitErr_InvalidScope for a scope other than global, kAudioUnitErr_InvalidParameter when
// the unit has no such parameter. The element and buffer offset are not used.
// [any thread but the render thread]
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID parameterID, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               std::uint32_t bufferOffsetInFrames);

} // namespace platform
