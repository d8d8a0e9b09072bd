#pragma once
// Moves one value from a source to a destination in a fixed number of steps along an easing curve.
// Each step is one call of animate(), made by the Animator's own repeating timer (start()) or by a
// container that steps several Animators from its timer. A running timer keeps a shared-owned
// Animator alive until the timer is invalidated (stop() or the end of a run).
//
// Everything runs on the thread whose event loop fires the timer, in practice the main thread.

#include "src/common/AnimationTimer.h"
#include "src/common/EnumEasing.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class Animator : public std::enable_shared_from_this<Animator> {
public:
    // An easing curve: the value at `currentFrame` of a run of `numFrames` frames from
    // `sourceValue` by `amount`.
    using Curve = float (Animator::*)(std::int64_t currentFrame, float sourceValue, float amount,
                                      std::int64_t numFrames);
    using AnimationCallback = std::function<void(Animator&, float value)>;
    using LoopCallback = std::function<void(Animator&)>;

    static constexpr float kDefaultInterval = 0.009f;

    // [main thread] for construction, destruction and every member below.
    Animator();
    Animator(float sourceValue, float destinationValue, std::int64_t frames, float interval = kDefaultInterval,
             EnumEasing type = EnumEasing::EASING_easeNone);
    virtual ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // Live Animators in the process. [any thread]
    static std::int64_t classCount() { return classCount_.load(); }

    // The curve an identifier selects; EASING_easeLast selects the linear curve. [any thread]
    static Curve curve(EnumEasing type);

    // --- The 41 curves. They read only their arguments; the composite ones call the others. ---
    virtual float easeNone(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInQuad(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutQuad(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutQuad(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInQuad(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInCubic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutCubic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutCubic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInCubic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInQuart(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutQuart(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutQuart(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInQuart(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInQuint(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutQuint(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutQuint(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInQuint(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInSine(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutSine(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutSine(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInSine(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInExpo(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutExpo(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutExpo(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInExpo(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInCirc(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutCirc(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutCirc(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInCirc(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInElastic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutElastic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutElastic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInElastic(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInBack(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutBack(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutBack(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInBack(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInBounce(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutBounce(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeInOutBounce(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);
    virtual float easeOutInBounce(std::int64_t currentFrame, float sourceValue, float amount, std::int64_t numFrames);

    // --- Runs ---
    // Prepares a run; a negative frame count, or equal ends, give a run of 0 frames. Leaves the timer,
    // `looped` and the callbacks alone, so a running timer plays the new run from its next tick.
    virtual void setup(float source, float destination, std::int64_t frames, float interval = kDefaultInterval,
                       EnumEasing type = EnumEasing::EASING_easeNone);
    // Swaps the ends, keeping the frame count, interval and curve.
    virtual void reverse();
    // Runs once more from the source over the original frame count, linearly at the default interval.
    virtual void rewind();
    // Takes the value to the end at once: a one-frame linear run, stepped twice.
    virtual void undo();
    virtual float getDestinationValue() const { return _destination; }
    virtual float getSourceValue() const { return _source; }
    virtual float getValue() const { return _value; }
    // One step; N frames take N + 1 steps, the last of which sets the destination and ends the run
    // (or, when looped, reverses it).
    virtual void animate();
    // True while idle.
    virtual bool isFinished() const { return _frames < 0; }
    // Schedules a repeating timer on the calling thread that calls animate(). A timer already held
    // is invalidated first, so an Animator never runs on two timers.
    virtual void start();
    // Invalidates the timer, then reset().
    virtual void stop();
    // Selects the curve; a run in progress goes on with it.
    virtual void setType(EnumEasing type);
    // The period of the next start(); a running timer keeps its own.
    virtual void setInterval(float interval) { _interval = interval; }
    // Back to idle: no steps, not looped. Values, curve, interval and callbacks stay.
    virtual void reset();

    EnumEasing type() const { return _type; }
    Curve action() const { return _action; }

    // Public properties.
    bool looped = false;
    AnimationCallback onAnimation; // before every step, with the value before that step
    AnimationCallback onFinished;  // once when a run that is not looped ends, with the destination
    LoopCallback onLoop;           // at each end of a looped run, before it reverses

    // State of the animation classes. Application code uses the operations above; the sequencer
    // writes `_startFrame` and reads `_frames`.
    std::int64_t _startFrame = 0;
    std::int64_t _frameCount = 0; // frame count as last passed to setup, before clamping
    std::shared_ptr<AnimationTimer> _timer;
    float _source = 0;
    float _value = 0;
    float _destination = 0;
    float _amount = 0;
    std::int64_t _frames = -1; // steps of the current run; -1 while idle
    std::int64_t _step = 0;
    float _interval = 0.005f;

private:
    Curve _action = &Animator::easeNone;
    EnumEasing _type = EnumEasing::EASING_easeNone;

    static std::atomic<std::int64_t> classCount_;
};
