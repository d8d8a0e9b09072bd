#pragma once
// A kick that dies away: every tick multiplies the current step by an intensity and adds it to the
// value, until the step is smaller than a threshold. Optionally the value bounces between two
// bounds. Runs on its own repeating timer, which keeps a shared-owned Impulse alive until stopped.
//
// Everything runs on the thread whose event loop fires the timer, in practice the main thread.

#include "src/common/AnimationTimer.h"

#include <cstdint>
#include <functional>
#include <memory>

class Impulse : public std::enable_shared_from_this<Impulse> {
public:
    using Callback = std::function<void(Impulse&)>;

    static constexpr float kDefaultInterval = 0.009f;
    static constexpr float kDefaultIntensity = 0.75f;

    // [main thread] for construction, destruction and every member below.
    Impulse();
    Impulse(std::int64_t frames, float amount, float interval = kDefaultInterval,
            float intensity = kDefaultIntensity);
    virtual ~Impulse();
    Impulse(const Impulse&) = delete;
    Impulse& operator=(const Impulse&) = delete;

    // Sets the first step and the intensity; the value stays where it is. The frame count does not
    // limit the run.
    virtual void setup(std::int64_t frames, float amount, float interval = kDefaultInterval,
                       float intensity = kDefaultIntensity);
    // Bounds at which the step changes sign (both bounds count as outside).
    virtual void setMinMax(bool enabled, float min, float max);
    // Schedules a repeating timer on the calling thread that calls animate(). A timer already held is
    // invalidated first.
    virtual void start();
    // Invalidates the timer, then reset().
    virtual void stop();
    // One tick.
    virtual void animate();
    virtual bool isFinished() const { return _frames < 0; }
    virtual float getSourceValue() const { return _source; }
    // Back to idle with the value at 0.
    virtual void reset();

    Callback onAnimation; // after every step
    Callback onFinished;  // once when the step has died away, before the Impulse stops
    Callback onCollision; // after every bounce

    // State of the animation classes; callbacks read the current value from `_value`.
    std::shared_ptr<AnimationTimer> _timer;
    std::int64_t _frames = -1;
    std::int64_t _step = 0;
    float _amount = 0;
    float _value = 0;
    float _source = 0;
    float _intensity = kDefaultIntensity;
    const float _threshold = 0.001f;
    float _interval = kDefaultInterval;
    float _minVal = -1024;
    float _maxVal = 1024;
    bool _collision = false;
};
