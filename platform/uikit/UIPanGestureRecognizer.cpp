/*
 * Tracks the pointers' centroid against an origin that shifts whenever a pointer lands or lifts,
 * so the translation carries over without a jump. Once at least minimumNumberOfTouches are down
 * and the translation exceeds hysteresis, it begins, or fails if another continuous gesture runs;
 * the last release ends it.
 */
#include "platform/uikit/UIPanGestureRecognizer.h"

#include <QLineF>

namespace platform {

UIPanGestureRecognizer::UIPanGestureRecognizer(Action action) : UIGestureRecognizer(std::move(action)) {}

QPointF UIPanGestureRecognizer::translation(QWidget*) const { return translation_; }

void UIPanGestureRecognizer::pointerDown(int, QPointF)
{
    // Re-base so the centroid's jump from a new pointer is no movement.
    origin_ = centroid() - translation_;
}

void UIPanGestureRecognizer::pointerMoved(int, QPointF) { track(); }

void UIPanGestureRecognizer::pointerUp(int, QPointF)
{
    if (numberOfTouches() > 0) {
        // Example: translation (30,0), one of two pointers lifts and the centroid jumps by (20,5);
        // the new origin absorbs the jump, so translation stays (30,0).
        origin_ = centroid() - translation_;
        return;
    }
    if (isUnderWay())
        setState(State::ended);
    else
        reset();
}

void UIPanGestureRecognizer::track()
{
    translation_ = centroid() - origin_;
    setLocation(centroid());
    if (isUnderWay()) {
        setState(State::changed);
        return;
    }
    if (state() != State::possible || numberOfTouches() < minimumNumberOfTouches)
        return;
    if (QLineF(QPointF(), translation_).length() <= hysteresis)
        return;
    setState(mayBegin() ? State::began : State::failed);
}

void UIPanGestureRecognizer::reset()
{
    origin_ = {};
    translation_ = {};
}

} // namespace platform
