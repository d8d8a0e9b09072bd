#pragma once
// Plays several Animators one after another, forwards or backwards, from one repeating timer. In
// `async` mode it only starts them, one tick apart, and lets each run on its own timer. The timer
// keeps a shared-owned chain alive until the chain stops.
//
// Everything runs on the thread whose event loop fires the timer, in practice the main thread.

#include "src/common/Animator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AnimatorChain : public std::enable_shared_from_this<AnimatorChain> {
public:
    using ItemCallback = std::function<void(AnimatorChain&, const std::shared_ptr<Animator>&)>;
    using Callback = std::function<void(AnimatorChain&)>;

    // [main thread] for construction, destruction and every member below.
    AnimatorChain() = default;
    virtual ~AnimatorChain();
    AnimatorChain(const AnimatorChain&) = delete;
    AnimatorChain& operator=(const AnimatorChain&) = delete;

    // Appends an item (a missing one is ignored); the same item may be added more than once.
    virtual void add(std::shared_ptr<Animator> item);
    // Removes the first entry that is this item; the index is clamped at the next tick.
    virtual void remove(const std::shared_ptr<Animator>& item);
    // stop(), then empties the list.
    virtual void removeAll();
    virtual std::size_t getCount() const { return _animators.size(); }
    virtual std::int64_t getCurrentIndex() const { return _currentIndex; }
    // The item at the current index, or none when the index is outside the list.
    virtual std::shared_ptr<Animator> getCurrentItem() const;
    // Schedules a repeating timer of `interval` seconds on the calling thread that calls animate().
    // A timer already held is invalidated first.
    virtual void start();
    // Invalidates the timer and goes back to the first item; the items and the direction stay.
    virtual void stop();
    // Plays towards the front of the list from the next step of the index on.
    virtual void setBackwards(bool direction);
    // One tick.
    virtual void animate();

    float interval = 0.005f;
    bool async = false;
    ItemCallback onAnimation; // on every tick, with the current item
    Callback onFinished;      // once when the index has run off the list

    std::shared_ptr<AnimationTimer> _timer;
    std::vector<std::shared_ptr<Animator>> _animators;
    std::int64_t _currentIndex = 0;
    std::int64_t _direction = 1;

private:
    void reset();
};
