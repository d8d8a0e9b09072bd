/*
 * Drives the timeline from the timer. Each tick raises the frame counter and calls animate, which
 * collects the items whose start frame has come, steps each once, drops the finished ones and
 * stops at the end frame. _animators stays sorted by start frame, and _currentIndex marks where
 * the scan resumes.
 */
#include "src/common/AnimationSequencer.h"

#include "platform/foundation/Print.h"

#include <algorithm>

AnimationSequencer::~AnimationSequencer()
{
    if (_timer)
        _timer->invalidate();
}

void AnimationSequencer::add(std::shared_ptr<Animator> item, std::int64_t at)
{
    if (!item) {
        platform::print("FEHLER: Das Animator Objekt ist ungültig.");
        return;
    }
    item->_startFrame = at;
    _animators.push_back(std::move(item));
    // A stable sort keeps items with the same start frame in the order they were added.
    std::stable_sort(_animators.begin(), _animators.end(),
                     [](const auto& a, const auto& b) { return a->_startFrame < b->_startFrame; });
    calculateFrames();
}

void AnimationSequencer::remove(const std::shared_ptr<Animator>& item)
{
    if (item) {
        const auto found = std::find(_animators.begin(), _animators.end(), item);
        if (found != _animators.end())
            _animators.erase(found);
    }
    calculateFrames();
}

void AnimationSequencer::removeAll()
{
    _animators.clear();
    _maxFrames = 0;
}

void AnimationSequencer::start()
{
    startAnimationTimer(_timer, *this, static_cast<double>(interval), [](AnimationSequencer& self) {
        // The counter rises before animate, so the first tick plays frame 1.
        self._currentFrame += 1;
        self.animate();
    });
}

void AnimationSequencer::stop()
{
    reset();
}

void AnimationSequencer::pause()
{
    _suspended = true;
}

void AnimationSequencer::continue_()
{
    _suspended = false;
}

void AnimationSequencer::rewind()
{
    for (const auto& item : _animators)
        item->rewind();
}

void AnimationSequencer::seek(std::int64_t to)
{
    _currentFrame = to;
    _currentIndex = 0;
    if (to > _maxFrames) {
        stop();
        return;
    }
    for (const auto& item : _animators) {
        // With start frames 0, 10 and 20, seek(15) stops the first two, leaves the index at 2 and
        // rewinds the third. An item starting exactly at `to` is rewound.
        if (item->_startFrame < to) {
            item->stop();
            _currentIndex += 1;
        } else {
            item->rewind();
        }
    }
}

void AnimationSequencer::animate()
{
    if (_suspended)
        return;
    if (_animators.empty()) {
        platform::print("WARNUNG: Es sind keine Animator Objekte definiert.");
        return;
    }
    // Holds an owning reference for the rest of the frame, so a callback that drops the last owner
    // cannot destroy the sequencer mid-loop. The reference is empty when the sequencer is not
    // shared-owned.
    const auto keepAlive = weak_from_this().lock();
    findAnimators();
    // Stepping a copy lets finished items be erased from _animatedItems during the loop.
    const std::vector<std::shared_ptr<Animator>> snapshot = _animatedItems;
    for (const auto& item : snapshot) {
        if (onAnimation)
            onAnimation(*this, item);
        item->animate();
        if (item->isFinished()) {
            const auto found = std::find(_animatedItems.begin(), _animatedItems.end(), item);
            if (found != _animatedItems.end())
                _animatedItems.erase(found);
        }
    }
    if (_currentFrame >= _maxFrames) {
        if (onFinished)
            onFinished(*this);
        stop();
    }
}

void AnimationSequencer::calculateFrames()
{
    for (const auto& item : _animators)
        _maxFrames = std::max(_maxFrames, item->_startFrame + item->_frames);
}

void AnimationSequencer::findAnimators()
{
    // An index left past the end by a removal finds nothing.
    const auto count = static_cast<std::int64_t>(_animators.size());
    // The scan leaves _currentIndex at the last started, unfinished item, so earlier items are not
    // visited again. With start frames 0 and 5, frame 5 moves the index to 1, and item 0 is still
    // stepped through _animatedItems.
    for (std::int64_t i = std::max<std::int64_t>(_currentIndex, 0); i < count; ++i) {
        const auto& item = _animators[static_cast<std::size_t>(i)];
        if (item->_startFrame <= _currentFrame && !item->isFinished()) {
            _currentIndex = i;
            scheduleItem(item);
        }
    }
}

void AnimationSequencer::scheduleItem(const std::shared_ptr<Animator>& item)
{
    if (std::find(_animatedItems.begin(), _animatedItems.end(), item) == _animatedItems.end())
        _animatedItems.push_back(item);
}

void AnimationSequencer::reset()
{
    const auto keepAlive = stopAnimationTimer(_timer, *this);
    _currentIndex = 0;
    _currentFrame = 0;
}
