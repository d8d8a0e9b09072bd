#pragma once
// Steps several Animators side by side from one repeating timer and drops each as soon as it has
// finished. The timer keeps a shared-owned stack alive until the stack stops.
//
// Everything runs on the thread whose event loop fires the timer, in practice the main thread.

#include "src/common/Animator.h"

#include <functional>
#include <memory>
#include <vector>

class AnimatorStack : public std::enable_shared_from_this<AnimatorStack> {
public:
    using ItemCallback = std::function<void(AnimatorStack&, const std::shared_ptr<Animator>&)>;
    using Callback = std::function<void(AnimatorStack&)>;

    // [main thread] for construction, destruction and every member below.
    AnimatorStack() = default;
    virtual ~AnimatorStack();
    AnimatorStack(const AnimatorStack&) = delete;
    AnimatorStack& operator=(const AnimatorStack&) = delete;

    // Appends an item (a missing one is ignored); the same item may be added more than once.
    virtual void add(std::shared_ptr<Animator> item);
    virtual std::size_t getCount() const { return _animators.size(); }
    virtual std::vector<std::shared_ptr<Animator>> getItems() const { return _animators; }
    // Schedules a repeating timer of `interval` seconds on the calling thread that calls animate();
    // the items' own timers are not used. A timer already held is invalidated first.
    virtual void start();
    // reset().
    virtual void stop();
    // One tick: steps every unfinished item once and removes those that finish; a tick that finds
    // nothing to step reports the end and stops.
    virtual void animate();
    // Invalidates the timer and empties the list, without callbacks.
    virtual void reset();

    float interval = 0.005f;
    ItemCallback onAnimation;   // before each step of an item
    Callback onFinished;        // once when a tick finds nothing left to step
    ItemCallback onRemovedItem; // after a finished item left the list

    std::shared_ptr<AnimationTimer> _timer;
    std::vector<std::shared_ptr<Animator>> _animators;
};
