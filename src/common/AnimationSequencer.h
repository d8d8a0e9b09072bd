#pragma once
// Plays a timeline of Animators: each item starts at a frame of its own, the sequencer's repeating
// timer counts frames, every item whose start frame has come is stepped once per frame until it has
// finished, and the sequence ends when the count reaches the latest end frame of its items. The
// timer keeps a shared-owned sequencer alive until the sequencer stops.
//
// Everything runs on the thread whose event loop fires the timer, in practice the main thread.

#include "src/common/Animator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AnimationSequencer : public std::enable_shared_from_this<AnimationSequencer> {
public:
    using ItemCallback = std::function<void(AnimationSequencer&, const std::shared_ptr<Animator>&)>;
    using Callback = std::function<void(AnimationSequencer&)>;

    // [main thread] for construction, destruction and every member below.
    AnimationSequencer() = default;
    virtual ~AnimationSequencer();
    AnimationSequencer(const AnimationSequencer&) = delete;
    AnimationSequencer& operator=(const AnimationSequencer&) = delete;

    // Places an item at a start frame and keeps the items sorted by start frame; a missing item is
    // reported and changes nothing.
    virtual void add(std::shared_ptr<Animator> item, std::int64_t at);
    // Removes the first entry that is this item. The end frame is not lowered.
    virtual void remove(const std::shared_ptr<Animator>& item);
    // Empties the timeline and sets the end frame to 0; a running timer goes on.
    virtual void removeAll();
    virtual std::size_t getCount() const { return _animators.size(); }
    virtual std::size_t getCurrentCount() const { return _animatedItems.size(); }
    virtual std::int64_t getCurrentFrame() const { return _currentFrame; }
    virtual std::int64_t getCurrentIndex() const { return _currentIndex; }
    // Schedules a repeating timer of `interval` seconds on the calling thread; each tick advances the
    // frame counter and then calls animate(). A timer already held is invalidated first.
    virtual void start();
    // Invalidates the timer and sets the frame counter and index to 0; the lists stay.
    virtual void stop();
    // While paused the timer keeps counting frames but nothing is stepped.
    virtual void pause();
    virtual void continue_();
    // Rewinds every item to its beginning.
    virtual void rewind();
    // Moves to a frame: items starting before it count as done, the others are rewound; a frame past
    // the end stops the sequencer.
    virtual void seek(std::int64_t to);
    // One frame.
    virtual void animate();
    // Raises the end frame to the latest end frame of the items.
    virtual void calculateFrames();

    float interval = 0.005f;
    ItemCallback onAnimation; // before each step of an item
    Callback onFinished;      // once when the frame counter has reached the end frame

    std::shared_ptr<AnimationTimer> _timer;
    std::int64_t _currentFrame = 0;
    std::int64_t _maxFrames = 0;
    std::vector<std::shared_ptr<Animator>> _animators;
    std::vector<std::shared_ptr<Animator>> _animatedItems;
    std::int64_t _currentIndex = 0;
    bool _suspended = false;

private:
    void findAnimators();
    void scheduleItem(const std::shared_ptr<Animator>& item);
    void reset();
};
