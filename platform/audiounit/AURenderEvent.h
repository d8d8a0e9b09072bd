#pragma once
// Render events: the time-ordered linked list of parameter and MIDI events that a host hands to
// a render call. The three records share the header's first fields at identical offsets, so a
// reader looks at `head.eventType` and then at the matching member of the union.
//
// Plain C records (no constructors, so they can share the union), built by hosts (and tests) by hand and read on the render thread.

#include "platform/audiounit/AudioUnitTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform {

union AURenderEvent;

enum class AURenderEventType : std::uint8_t {
    Parameter = 1,
    ParameterRamp = 2,
    MIDI = 8,
    MIDISysEx = 9,
    MIDIEventList = 10,
};

struct AURenderEventHeader {
    const AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    std::uint8_t reserved;
};

// Types Parameter and ParameterRamp; a ramp is applied here as a plain value.
struct AUParameterEvent {
    const AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    std::uint8_t reserved[3];
    AUAudioFrameCount rampDurationSampleFrames;
    AUParameterAddress parameterAddress;
    AUValue value;
};

// Types MIDI and MIDISysEx: up to three data bytes of one message.
struct AUMIDIEvent {
    const AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    std::uint8_t cable;
    std::uint16_t length;
    std::uint8_t data[3];
};

union AURenderEvent {
    AURenderEventHeader head = {};
    AUParameterEvent parameter;
    AUMIDIEvent MIDI;
};

static_assert(offsetof(AURenderEventHeader, next) == offsetof(AUParameterEvent, next));
static_assert(offsetof(AURenderEventHeader, next) == offsetof(AUMIDIEvent, next));
static_assert(offsetof(AURenderEventHeader, eventSampleTime) == offsetof(AUParameterEvent, eventSampleTime));
static_assert(offsetof(AURenderEventHeader, eventSampleTime) == offsetof(AUMIDIEvent, eventSampleTime));
static_assert(offsetof(AURenderEventHeader, eventType) == offsetof(AUParameterEvent, eventType));
static_assert(offsetof(AURenderEventHeader, eventType) == offsetof(AUMIDIEvent, eventType));
static_assert(offsetof(AURenderEventHeader, eventType) == 16);
static_assert(offsetof(AUParameterEvent, rampDurationSampleFrames) == 20);
static_assert(offsetof(AUParameterEvent, parameterAddress) == 24);
static_assert(offsetof(AUParameterEvent, value) == 32);
static_assert(offsetof(AUMIDIEvent, cable) == 17);
static_assert(offsetof(AUMIDIEvent, length) == 18);
static_assert(offsetof(AUMIDIEvent, data) == 20);

} // namespace platform
