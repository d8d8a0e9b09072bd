/*
 * Steps a list of Animators from one repeating timer: start() arms it, each tick runs animate(),
 * which steps unfinished items and removes those that finish; a tick with nothing to step reports
 * the end and calls stop(), which empties the list.
 */
#include "src/common/AnimatorStack.h"

#include <algorithm>

AnimatorStack::~AnimatorStack()
{
    if (_timer)
        _timer->invalidate();
}

void AnimatorStack::add(std::shared_ptr<Animator> item)
{
    if (item)
        _animators.push_back(std::move(item));
}

void AnimatorStack::start()
{
    startAnimationTimer(_timer, *this, static_cast<double>(interval));
}

void AnimatorStack::stop()
{
    reset();
}

void AnimatorStack::animate()
{
    // Holds the stack alive through the tick, since stop() may release the timer's reference.
    const auto keepAlive = weak_from_this().lock();
    // Loops over a copy because callbacks may change the list meanwhile.
    const std::vector<std::shared_ptr<Animator>> snapshot = _animators;
    bool stepped = false;
    for (const auto& item : snapshot) {
        if (item->isFinished())
            continue;
        if (onAnimation)
            onAnimation(*this, item);
        item->animate();
        stepped = true;
        if (item->isFinished()) {
            // A callback may have emptied the list meanwhile; then there is nothing to remove.
            const auto found = std::find(_animators.begin(), _animators.end(), item);
            if (found != _animators.end()) {
                _animators.erase(found);
                if (onRemovedItem)
                    onRemovedItem(*this, item);
            }
        }
    }
    if (!stepped) {
        if (onFinished)
            onFinished(*this);
        stop();
    }
}

void AnimatorStack::reset()
{
    const auto keepAlive = stopAnimationTimer(_timer, *this);
    _animators.clear();
}
