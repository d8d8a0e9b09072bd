#pragma once
// The repeating timer the animation classes run on: a Qt timer on the thread that schedules it,
// which therefore needs a running event loop. Tests replace the scheduler to fire ticks by hand.

#include <functional>
#include <memory>

class AnimationTimer {
public:
    using Block = std::function<void()>;
    // Makes and starts a repeating timer that calls `block` every `intervalSeconds`.
    using Scheduler = std::function<std::shared_ptr<AnimationTimer>(double intervalSeconds, Block block)>;

    virtual ~AnimationTimer() = default;

    // Stops the timer for good and releases its block (and whatever the block holds). Safe to call
    // from inside the block. [timer's thread]
    virtual void invalidate() = 0;
    // False once invalidated. [timer's thread]
    virtual bool isValid() const = 0;

    // A repeating timer on the calling thread, made by the current scheduler (Qt by default).
    // [any thread with an event loop]
    static std::shared_ptr<AnimationTimer> scheduledTimer(double intervalSeconds, Block block);
    // Replaces the scheduler; an empty one restores the Qt timers. Returns the previous one.
    // [main thread, before any timer is scheduled]
    static Scheduler setScheduler(Scheduler scheduler);
};
