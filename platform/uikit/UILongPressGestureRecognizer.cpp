/*
 * Times a press with a single-shot timer and begins when it fires with exactly the required
 * touches down, unless the centroid has first moved beyond allowableMovement from the press or an
 * extra touch has landed, either of which fails it. Once under way, each move reports changed and
 * the first release ends it.
 */
#include "platform/uikit/UILongPressGestureRecognizer.h"

#include <QLineF>

namespace platform {

UILongPressGestureRecognizer::UILongPressGestureRecognizer(Action action) : UIGestureRecognizer(std::move(action))
{
    pressTimer_.setSingleShot(true);
    QObject::connect(&pressTimer_, &QTimer::timeout, this, [this] {
        // The timer restarts on each press, so it counts from the last pointer down; firing with
        // fewer touches than required does nothing.
        if (state() == State::possible && numberOfTouches() == numberOfTouchesRequired)
            setState(mayBegin() ? State::began : State::failed);
    });
}

void UILongPressGestureRecognizer::pointerDown(int, QPointF position)
{
    if (state() != State::possible)
        return;
    if (numberOfTouches() > numberOfTouchesRequired) {
        pressTimer_.stop();
        setState(State::failed);
        return;
    }
    start_ = position;
    setLocation(position);
    pressTimer_.start(int(minimumPressDuration * 1000));
}

void UILongPressGestureRecognizer::pointerMoved(int, QPointF)
{
    setLocation(centroid());
    if (isUnderWay()) {
        setState(State::changed);
    } else if (state() == State::possible && QLineF(start_, centroid()).length() > allowableMovement) {
        pressTimer_.stop();
        setState(State::failed);
    }
}

void UILongPressGestureRecognizer::pointerUp(int, QPointF)
{
    if (isUnderWay()) {
        setState(State::ended);
        return;
    }
    // Lifting before the timer fires stops it, so that press can no longer begin.
    pressTimer_.stop();
    if (state() == State::possible && numberOfTouches() == 0)
        reset();
}

void UILongPressGestureRecognizer::pointersCancelled()
{
    pressTimer_.stop();
    UIGestureRecognizer::pointersCancelled();
}

void UILongPressGestureRecognizer::reset() { pressTimer_.stop(); }

} // namespace platform
