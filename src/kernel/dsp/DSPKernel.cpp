#include "src/kernel/dsp/DSPKernel.h"

#include "src/kernel/dsp/ScopedDenormalFlush.h"

#include <algorithm>
#include <limits>

using platform::AURenderEvent;
using platform::AURenderEventType;

namespace {
// The time stamp's sample time truncated toward zero; times beyond the 64-bit range are held at
// its ends, and a time that is not a number counts as 0.
std::int64_t sampleTimeOf(const platform::AudioTimeStamp& timestamp)
{
    const double t = timestamp.mSampleTime;
    if (!(t == t))
        return 0;
    if (t >= 9.2233720368547748e18)
        return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}
} // namespace

void DSPKernel::processWithEvents(const platform::AudioTimeStamp* timestamp, std::uint32_t frameCount,
                                  const AURenderEvent* events, const platform::AUMIDIOutputEventBlock& block)
{
    ScopedDenormalFlush flushDenormals;
    // Handing over the same block again changes nothing, so the usual call costs no reference
    // count traffic at all.
    if (!block.isSameBlock(midiOut))
        midiOut = block;

    std::int64_t now = timestamp ? sampleTimeOf(*timestamp) : 0;
    std::uint32_t framesRemaining = frameCount;
    const AURenderEvent* event = events;

    while (framesRemaining > 0) {
        if (event == nullptr) {
            processInSlices(framesRemaining, frameCount - framesRemaining);
            return;
        }
        // A late event (the platform's "immediate" time included) gives 0, one past the end of
        // the call the frames that remain. The distance is taken without signed overflow.
        const std::int64_t eventTime = event->head.eventSampleTime;
        std::uint32_t framesThisSegment = 0;
        if (eventTime > now)
            framesThisSegment = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                std::uint64_t(eventTime) - std::uint64_t(now), framesRemaining));
        if (framesThisSegment > 0) {
            processInSlices(framesThisSegment, frameCount - framesRemaining);
            framesRemaining -= framesThisSegment;
            now = now > std::numeric_limits<std::int64_t>::max() - framesThisSegment
                ? std::numeric_limits<std::int64_t>::max()
                : now + framesThisSegment;
        }
        performAllSimultaneousEvents(now, event);
    }
    // Events timed after the last frame take effect at the end of the call.
    while (frameCount > 0 && event != nullptr) {
        handleOneEvent(event);
        event = event->head.next;
    }
}

void DSPKernel::performAllSimultaneousEvents(std::int64_t now, const AURenderEvent*& event)
{
    do {
        handleOneEvent(event);
        event = event->head.next;
    } while (event != nullptr && event->head.eventSampleTime <= now);
}

void DSPKernel::handleOneEvent(const AURenderEvent* event)
{
    switch (event->head.eventType) {
    case AURenderEventType::Parameter:
    case AURenderEventType::ParameterRamp:
        setParameterAutomated(event->parameter.parameterAddress, event->parameter.value,
                              event->parameter.rampDurationSampleFrames);
        break;
    case AURenderEventType::MIDI:
    case AURenderEventType::MIDISysEx:
        handleMIDIEvent(event->MIDI);
        break;
    default:
        break;
    }
}

void DSPKernel::processInSlices(std::uint32_t frames, std::uint32_t offset)
{
    while (frames > 0) {
        const std::uint32_t slice = std::min(frames, kMaxSliceFrames);
        process(slice, offset);
        frames -= slice;
        offset += slice;
    }
}

void DSPKernel::process2(std::uint32_t, std::uint32_t) {}
void DSPKernel::process(std::uint32_t, std::uint32_t) {}
void DSPKernel::setParameterAutomated(std::uint64_t, float, std::int64_t) {}
void DSPKernel::handleMIDIEvent(const platform::AUMIDIEvent&) {}
