/*
 * Maps the classic set-parameter call onto a unit's parameter tree, checking the handle and scope
 * before looking the parameter up by address.
 */
#include "platform/audiounit/AudioUnitSetParameter.h"

#include "platform/audiounit/AUAudioUnit.h"

namespace platform {

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID parameterID, AudioUnitScope scope,
                               AudioUnitElement, AudioUnitParameterValue value, std::uint32_t)
{
    if (unit == nullptr)
        return kAudio_ParamError;
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    const auto tree = unit->parameterTree();
    // A unit without a tree falls through to the invalid-parameter status.
    const auto parameter = tree ? tree->parameterWithAddress(parameterID) : nullptr;
    if (!parameter)
        return kAudioUnitErr_InvalidParameter;
    parameter->setValue(value);
    return noErr;
}

} // namespace platform
