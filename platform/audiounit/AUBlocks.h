#pragma once
// The platform's blocks as small nullable callables that the render thread can receive, copy and
// call without allocating.
//
// A Block is a function pointer plus a context pointer, and optionally a shared owner of that
// context:
//   - made from a callable object (a lambda), it owns a heap copy of it; copies share that copy
//     (copying costs one atomic increment, never an allocation). Make these off the render thread,
//     and keep one owner alive off the render thread so the render thread never drops the last one.
//   - made with Block::borrow(callable) or Block::fromFunction(fn, context), it owns nothing and is
//     free to make anywhere, the render thread included; the callable must outlive the block.

#include "platform/audiounit/AudioBufferList.h"
#include "platform/audiounit/AURenderEvent.h"
#include "platform/audiounit/AudioUnitTypes.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

template <class Signature>
class Block;

template <class R, class... Args>
class Block<R(Args...)> {
public:
    using Function = R (*)(void* context, Args... args);

    Block() noexcept = default;
    Block(std::nullptr_t) noexcept {}

    // Owning block: keeps a heap copy of `callable`. [any thread but the render thread]
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Block> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    Block(F&& callable)
    {
        using Stored = std::decay_t<F>;
        auto owner = std::make_shared<Stored>(std::forward<F>(callable));
        context_ = owner.get();
        invoke_ = [](void* context, Args... args) -> R {
            return (*static_cast<Stored*>(context))(std::forward<Args>(args)...);
        };
        owner_ = std::move(owner);
    }

    // Non-owning block over `callable`, which must outlive every copy. [any thread]
    template <class F>
    static Block borrow(F& callable) noexcept
    {
        Block block;
        block.context_ = const_cast<void*>(static_cast<const void*>(&callable));
        block.invoke_ = [](void* context, Args... args) -> R {
            return (*static_cast<F*>(context))(std::forward<Args>(args)...);
        };
        return block;
    }

    // Non-owning block over a plain function and its context. [any thread]
    static Block fromFunction(Function function, void* context) noexcept
    {
        Block block;
        block.invoke_ = function;
        block.context_ = context;
        return block;
    }

    // Calls the block; it must not be empty. [any thread] The caller's thread.
    R operator()(Args... args) const { return invoke_(context_, std::forward<Args>(args)...); }

    explicit operator bool() const noexcept { return invoke_ != nullptr; }
    friend bool operator==(const Block& block, std::nullptr_t) noexcept { return !block; }

    // Two blocks are the same block when they call the same thing with the same context.
    bool isSameBlock(const Block& other) const noexcept
    {
        return invoke_ == other.invoke_ && context_ == other.context_;
    }

private:
    Function invoke_ = nullptr;
    void* context_ = nullptr;
    std::shared_ptr<void> owner_;
};

// (actionFlags, timestamp, frameCount, inputBusNumber, inputData) → status. The callee fills
// inputData's buffers, or points their mData at memory of its own.
using AURenderPullInputBlock = Block<AUAudioUnitStatus(AudioUnitRenderActionFlags* actionFlags,
    const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, NSInteger inputBusNumber,
    AudioBufferList* inputData)>;

// A unit's render: (actionFlags, timestamp, frameCount, outputBusNumber, outputData,
// realtimeEventListHead, pullInputBlock) → status. An empty pull block means "no input connected".
using AUInternalRenderBlock = Block<AUAudioUnitStatus(AudioUnitRenderActionFlags* actionFlags,
    const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, NSInteger outputBusNumber,
    AudioBufferList* outputData, const AURenderEvent* realtimeEventListHead,
    const AURenderPullInputBlock& pullInputBlock)>;

// The host-facing render: as the internal block, without an event list.
using AURenderBlock = Block<AUAudioUnitStatus(AudioUnitRenderActionFlags* actionFlags,
    const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, NSInteger outputBusNumber,
    AudioBufferList* outputData, const AURenderPullInputBlock& pullInputBlock)>;

// MIDI out of the unit: (eventSampleTime, cable, length, midiBytes) → status.
using AUMIDIOutputEventBlock = Block<OSStatus(AUEventSampleTime eventSampleTime, std::uint8_t cable,
    NSInteger length, const std::uint8_t* midiBytes)>;

// MIDI into the unit, scheduled by the host: (eventSampleTime, cable, length, midiBytes).
using AUScheduleMIDIEventBlock = Block<void(AUEventSampleTime eventSampleTime, std::uint8_t cable,
    NSInteger length, const std::uint8_t* midiBytes)>;

// The host's musical context: (currentTempo, timeSignatureNumerator, timeSignatureDenominator,
// currentBeatPosition, sampleOffsetToNextBeat, currentMeasureDownbeatPosition) → valid. Any
// pointer may be null.
using AUHostMusicalContextBlock = Block<bool(double* currentTempo, double* timeSignatureNumerator,
    NSInteger* timeSignatureDenominator, double* currentBeatPosition, NSInteger* sampleOffsetToNextBeat,
    double* currentMeasureDownbeatPosition)>;

using AUHostTransportStateFlags = std::uint32_t;
// The host's transport: (flags, currentSamplePosition, cycleStartBeatPosition,
// cycleEndBeatPosition) → valid. Any pointer may be null.
using AUHostTransportStateBlock = Block<bool(AUHostTransportStateFlags* transportStateFlags,
    double* currentSamplePosition, double* cycleStartBeatPosition, double* cycleEndBeatPosition)>;

} // namespace platform
