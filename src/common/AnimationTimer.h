#pragma once
// The repeating timer the animation classes run on: a Qt timer on the thread that schedules it,
// which therefore needs a running event loop. Tests replace the scheduler to fire ticks by hand.

#include <functional>
#include <memory>
#include <utility>

class AnimationTimer {
public:
    using Block = std::function<void()>;
    // Makes and starts a repeating timer that calls `block` every `intervalSeconds`.
    using Scheduler = std::function<std::shared_ptr<AnimationTimer>(double intervalSeconds, Block block)>;

    virtual ~AnimationTimer() = default;

    // Stops the timer for good and releases its block (and whatever the block holds). Safe to call
    // from inside the block. [any thread but the render thread] The timer's own thread.
    virtual void invalidate() = 0;
    // False once invalidated. [any thread but the render thread] The timer's own thread.
    virtual bool isValid() const = 0;

    // A repeating timer on the calling thread, made by the current scheduler (Qt by default).
    // [any thread but the render thread] One with an event loop.
    static std::shared_ptr<AnimationTimer> scheduledTimer(double intervalSeconds, Block block);
    // Replaces the scheduler; an empty one restores the Qt timers. Returns the previous one.
    // [main thread] Before any timer is scheduled.
    static Scheduler setScheduler(Scheduler scheduler);
};

// The start and stop every animation class shares. `Owner` derives from std::enable_shared_from_this;
// `timer` is the owner's own timer member.

// Invalidates the timer held, if any, and schedules a new one that calls `tick(owner)` on every
// firing. A shared-owned owner is kept alive by its timer; any other lives as its owner decides and
// invalidates the timer when it dies. [any thread but the render thread] The timer's own thread.
template <class Owner, class Tick>
void startAnimationTimer(std::shared_ptr<AnimationTimer>& timer, Owner& owner, double intervalSeconds, Tick tick)
{
    if (timer)
        timer->invalidate();
    AnimationTimer::Block block;
    if (auto self = owner.weak_from_this().lock())
        block = [self, tick] { tick(*self); };
    else
        block = [&owner, tick] { tick(owner); };
    timer = AnimationTimer::scheduledTimer(intervalSeconds, std::move(block));
}

// The same with a timer that calls `owner.animate()`. [any thread but the render thread] The timer's own thread.
template <class Owner>
void startAnimationTimer(std::shared_ptr<AnimationTimer>& timer, Owner& owner, double intervalSeconds)
{
    startAnimationTimer(timer, owner, intervalSeconds, [](Owner& self) { self.animate(); });
}

// Invalidates and drops the timer held, if any. The timer's block may have held the last reference
// to a shared-owned owner, so this hands back one more: the caller keeps it until it is done with
// its own members. [any thread but the render thread] The timer's own thread.
template <class Owner>
[[nodiscard]] std::shared_ptr<Owner> stopAnimationTimer(std::shared_ptr<AnimationTimer>& timer, Owner& owner)
{
    auto keepAlive = owner.weak_from_this().lock();
    if (timer) {
        timer->invalidate();
        timer.reset();
    }
    return keepAlive;
}
