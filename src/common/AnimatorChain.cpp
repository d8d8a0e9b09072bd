/*
 * Holds the chain's item list and its tick. animate() takes the item at _currentIndex, steps it
 * (or, in async mode, starts it) and moves the index by _direction, then stops the chain once the
 * index leaves the list. Start and stop go through the shared timer helpers, whose block keeps a
 * shared-owned chain alive until reset().
 */
#include "src/common/AnimatorChain.h"

#include "platform/foundation/Print.h"

#include <algorithm>

AnimatorChain::~AnimatorChain()
{
    if (_timer)
        _timer->invalidate();
}

void AnimatorChain::add(std::shared_ptr<Animator> item)
{
    if (item)
        _animators.push_back(std::move(item));
}

void AnimatorChain::remove(const std::shared_ptr<Animator>& item)
{
    if (!item)
        return;
    const auto found = std::find(_animators.begin(), _animators.end(), item);
    if (found != _animators.end())
        _animators.erase(found);
}

void AnimatorChain::removeAll()
{
    stop();
    _animators.clear();
}

std::shared_ptr<Animator> AnimatorChain::getCurrentItem() const
{
    if (_currentIndex >= 0 && _currentIndex < static_cast<std::int64_t>(_animators.size()))
        return _animators[static_cast<std::size_t>(_currentIndex)];
    return nullptr;
}

void AnimatorChain::start()
{
    startAnimationTimer(_timer, *this, static_cast<double>(interval));
}

void AnimatorChain::stop()
{
    reset();
}

void AnimatorChain::setBackwards(bool direction)
{
    _direction = direction ? -1 : 1;
}

void AnimatorChain::animate()
{
    // The callbacks and stop() below may drop the timer's reference, which may be the last one to
    // this chain.
    const auto keepAlive = weak_from_this().lock();
    const auto count = static_cast<std::int64_t>(_animators.size());
    if (count == 0) {
        platform::print("WARNUNG: Es sind keine Animator Objekte definiert.");
        return;
    }
    // Example: after remove() leaves 2 items with the index at 3, the last item (index 1) plays.
    if (_currentIndex < 0 || _currentIndex > count - 1)
        _currentIndex = count - 1;

    const std::shared_ptr<Animator> item = _animators[static_cast<std::size_t>(_currentIndex)];
    if (onAnimation)
        onAnimation(*this, item);
    if (!async) {
        item->animate();
        if (item->isFinished())
            _currentIndex += _direction;
    } else {
        item->start();
        _currentIndex += _direction;
    }

    // The size is read again because the callbacks may have added or removed items.
    const auto countNow = static_cast<std::int64_t>(_animators.size());
    if ((_direction > 0 && _currentIndex >= countNow) || (_direction < 0 && _currentIndex < 0)) {
        if (onFinished)
            onFinished(*this);
        stop();
    }
}

void AnimatorChain::reset()
{
    const auto keepAlive = stopAnimationTimer(_timer, *this);
    _currentIndex = 0;
}
