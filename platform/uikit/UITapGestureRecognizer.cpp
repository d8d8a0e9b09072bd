/*
 * Counts taps while possible: each press stops the interval timer, and a full release either
 * restarts it for the next tap or, at numberOfTapsRequired, reports ended at the tap's start. Too
 * much movement, too many touches or a timeout fail it.
 */
#include "platform/uikit/UITapGestureRecognizer.h"

#include <QLineF>

namespace platform {

UITapGestureRecognizer::UITapGestureRecognizer(Action action) : UIGestureRecognizer(std::move(action))
{
    nextTapTimer_.setSingleShot(true);
    QObject::connect(&nextTapTimer_, &QTimer::timeout, this, [this] {
        if (state() == State::possible)
            setState(State::failed);
    });
}

void UITapGestureRecognizer::pointerDown(int, QPointF position)
{
    if (state() != State::possible)
        return;
    nextTapTimer_.stop();
    if (numberOfTouches() > numberOfTouchesRequired) {
        setState(State::failed);
        return;
    }
    // Only the first pointer of each tap sets the start, so later fingers and moves are measured
    // from it.
    if (numberOfTouches() == 1)
        tapStart_ = position;
}

void UITapGestureRecognizer::pointerMoved(int, QPointF position)
{
    if (state() == State::possible && QLineF(tapStart_, position).length() > allowableMovement)
        setState(State::failed);
}

void UITapGestureRecognizer::pointerUp(int, QPointF)
{
    if (state() != State::possible || numberOfTouches() > 0)
        return;
    ++taps_;
    if (taps_ < numberOfTapsRequired) {
        nextTapTimer_.start(int(maximumTapInterval * 1000));
        return;
    }
    // A tap ending a sequence in which a pan, pinch or long press was recognised fails instead of
    // firing.
    if (!mayBegin()) {
        setState(State::failed);
        return;
    }
    setLocation(tapStart_);
    setState(State::ended);
}

void UITapGestureRecognizer::reset()
{
    nextTapTimer_.stop();
    taps_ = 0;
}

} // namespace platform
