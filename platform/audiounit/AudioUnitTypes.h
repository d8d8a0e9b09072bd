#pragma once
// Scalar types, status codes, time stamps and component descriptions of the audio-unit interface,
// and the exception that carries an NSError out of a throwing member.
//
// Plain data: every type here may be used on any thread, the render thread included.

#include "platform/foundation/NSError.h"

#include <cstdint>
#include <exception>
#include <string>

namespace platform {

using AUAudioFrameCount = std::uint32_t;
using AUAudioChannelCount = std::uint32_t;
using AUAudioUnitStatus = std::int32_t;
using OSStatus = std::int32_t;
using AUParameterAddress = std::uint64_t;
using AUValue = float;
using AUEventSampleTime = std::int64_t;
using AudioUnitRenderActionFlags = std::uint32_t;
using NSInteger = std::int64_t;
using NSUInteger = std::uint64_t;
using NSTimeInterval = double;
using AVAudioFrameCount = std::uint32_t;
using AVAudioChannelCount = std::uint32_t;
using AudioUnitParameterID = std::uint32_t;
using AudioUnitScope = std::uint32_t;
using AudioUnitElement = std::uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitParameterOptions = std::uint32_t;
using AudioUnitParameterUnit = std::uint32_t;
using AudioComponentFlags = std::uint32_t;

// Status codes.
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidFilePath = -66742;

inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;

// Parameter units (AudioUnitParameterUnit values).
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Indexed = 1;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Boolean = 2;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Percent = 3;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Seconds = 4;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_SampleFrames = 5;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Phase = 6;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Rate = 7;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Hertz = 8;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Cents = 9;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_RelativeSemiTones = 10;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MIDINoteNumber = 11;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MIDIController = 12;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Decibels = 13;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_LinearGain = 14;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Degrees = 15;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_EqualPowerCrossfade = 16;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MixerFaderCurve1 = 17;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Pan = 18;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Meters = 19;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_AbsoluteCents = 20;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Octaves = 21;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_BPM = 22;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Beats = 23;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Milliseconds = 24;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Ratio = 25;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_CustomUnit = 26;

// Parameter option bits (AudioUnitParameterOptions).
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_OmitFromPresets = 1u << 13;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_PlotHistory = 1u << 14;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_MeterReadOnly = 1u << 15;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayMask = (7u << 16) | (1u << 22);
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplaySquareRoot = 1u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplaySquared = 2u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayCubed = 3u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayCubeRoot = 4u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayExponential = 5u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasClump = 1u << 20;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsHighResolution = 1u << 23;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_NonRealTime = 1u << 24;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CanRamp = 1u << 25;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_ExpertMode = 1u << 26;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsElementMeta = 1u << 29;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 1u << 30;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 1u << 31;

// Component flag bits.
inline constexpr AudioComponentFlags kAudioComponentFlag_Unsearchable = 1;
inline constexpr AudioComponentFlags kAudioComponentFlag_SandboxSafe = 2;
inline constexpr AudioComponentFlags kAudioComponentFlag_IsV3AudioUnit = 4;

// A four-character code packed with its first character in the most significant byte. [any thread]
constexpr std::uint32_t fourCC(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}
// The four characters of a code, each byte as it stands (for our own descriptions). [any thread]
std::string fourCCText(std::uint32_t code);
// Parses a four-character text into a code; false when `text` is not four bytes long. [any thread]
bool parseFourCC(const std::string& text, std::uint32_t& code);

struct AudioComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    AudioComponentFlags componentFlags = 0;
    AudioComponentFlags componentFlagsMask = 0;

    // "AudioComponentDescription(componentType: 1635083896, componentSubType: …, …)", the
    // platform's default text of the structure, every field in decimal.
    std::string description() const;
    friend bool operator==(const AudioComponentDescription&, const AudioComponentDescription&) = default;
};

// Instantiation options; only the empty set is ever used, loading is always in-process here.
enum AudioComponentInstantiationOptions : std::uint32_t {
    kAudioComponentInstantiation_None = 0,
    kAudioComponentInstantiation_LoadOutOfProcess = 1,
    kAudioComponentInstantiation_LoadInProcess = 2,
};

enum AudioTimeStampFlags : std::uint32_t {
    kAudioTimeStampNothingValid = 0,
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
};

struct AudioTimeStamp {
    double mSampleTime = 0;
    std::uint64_t mHostTime = 0;
    double mRateScalar = 0;
    std::uint64_t mWordClockTime = 0;
    std::uint32_t mFlags = 0;
    std::uint32_t mReserved = 0;
};

enum AudioUnitRenderActionFlagBits : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
};

// The platform error of the OS-status domain with `code` and a readable description. [any thread]
NSError makeOSStatusError(OSStatus code, std::string description);

// What a throwing member of the layer throws: the platform error it would have returned.
// Never thrown on the render thread.
class NSErrorException : public std::exception {
public:
    explicit NSErrorException(NSError error) : error_(std::move(error)), what_(error_.description()) {}
    const NSError& error() const noexcept { return error_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    NSError error_;
    std::string what_;
};

} // namespace platform
