#pragma once
// The base of a rendering kernel: turns one host render call with its time-ordered list of render
// events into slices. It renders up to the next event, applies every event due at that time and
// goes on, so parameter changes and MIDI take effect at their sample positions.
//
// A slice never runs past the frames of the call and never holds more than kMaxSliceFrames frames
// (longer stretches are handed to process() in pieces), because the kernel's working buffers hold
// that many. An event timed after the end of the call is applied after the last frame.
//
// Threads: everything here runs on the render thread, inside one render call. Kernels are owned by
// value; the destructor is not virtual.

#include "platform/audiounit/AUBlocks.h"
#include "platform/audiounit/AURenderEvent.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "src/audio/FrameCapacity.h"

#include <cstdint>

class DSPKernel {
public:
    // The most frames one process() call is given.
    static constexpr std::uint32_t kMaxSliceFrames = kSliceFrameCapacity;

    DSPKernel() = default;
    DSPKernel(const DSPKernel&) = delete;
    DSPKernel& operator=(const DSPKernel&) = delete;

    // Renders frameCount frames from the time stamp's sample time on, applying the events of the
    // list at their times. Replaces midiOut with the given block (which may be empty).
    // [render thread]
    void processWithEvents(const platform::AudioTimeStamp* timestamp, std::uint32_t frameCount,
                           const platform::AURenderEvent* events, const platform::AUMIDIOutputEventBlock& midiOut);

    // Handles the current event and every following one timed at or before `now`; on return
    // `event` is the first event later than now, or null. [render thread]
    void performAllSimultaneousEvents(std::int64_t now, const platform::AURenderEvent*& event);

    // Parameter and ramp events become setParameterAutomated, MIDI and system-exclusive events
    // handleMIDIEvent; every other type is skipped. [render thread]
    void handleOneEvent(const platform::AURenderEvent* event);

    // Overrides. The base bodies do nothing.
    virtual void process2(std::uint32_t frameCount, std::uint32_t bufferOffset);           // [render thread]
    virtual void process(std::uint32_t frameCount, std::uint32_t bufferOffset);            // [render thread]
    virtual void setParameterAutomated(std::uint64_t address, float value, std::int64_t); // [render thread]
    virtual void handleMIDIEvent(const platform::AUMIDIEvent& event);                     // [render thread]

protected:
    ~DSPKernel() = default;

    // The MIDI output block of the current render call; may be empty.
    platform::AUMIDIOutputEventBlock midiOut;

private:
    // process() over `frames` frames from `offset`, in pieces of at most kMaxSliceFrames.
    void processInSlices(std::uint32_t frames, std::uint32_t offset);
};
