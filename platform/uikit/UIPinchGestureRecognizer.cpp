#include "platform/uikit/UIPinchGestureRecognizer.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

UIPinchGestureRecognizer::UIPinchGestureRecognizer(Action action) : UIGestureRecognizer(std::move(action))
{
    wheelEndTimer_.setSingleShot(true);
    QObject::connect(&wheelEndTimer_, &QTimer::timeout, this, [this] {
        if (byWheel_ && isUnderWay())
            setState(State::ended);
    });
}

// Distance between the first two touches.
double UIPinchGestureRecognizer::spread() const
{
    if (pointers().size() < 2)
        return 0;
    auto it = pointers().begin();
    const QPointF a = it->second;
    const QPointF b = (++it)->second;
    return QLineF(a, b).length();
}

void UIPinchGestureRecognizer::pointerDown(int, QPointF)
{
    if (byWheel_ || state() != State::possible)
        return;
    if (numberOfTouches() == 2)
        startSpread_ = spread();
}

void UIPinchGestureRecognizer::pointerMoved(int, QPointF)
{
    if (byWheel_ || numberOfTouches() < 2 || startSpread_ <= 0)
        return;
    scale_ = spread() / startSpread_;
    setLocation(centroid());
    if (isUnderWay()) {
        setState(State::changed);
    } else if (state() == State::possible && std::fabs(scale_ - 1) > scaleThreshold) {
        setState(mayBegin() ? State::began : State::failed);
    }
}

void UIPinchGestureRecognizer::pointerUp(int, QPointF)
{
    if (byWheel_)
        return;
    if (numberOfTouches() < 2 && isUnderWay()) {
        setState(State::ended);
        return;
    }
    if (numberOfTouches() == 0)
        reset();
}

void UIPinchGestureRecognizer::wheelTurned(QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier) || numberOfTouches() > 0 || angleDelta.y() == 0)
        return;
    setLocation(position);
    const double factor = std::pow(scalePerWheelStep, angleDelta.y() / 120.0);
    if (state() == State::possible) {
        if (!mayBegin())
            return;
        byWheel_ = true;
        scale_ = 1;
        setState(State::began);
    }
    if (!byWheel_)
        return;
    // A turn of any size keeps the scale a finite, positive number: INT_MAX steps would make it
    // infinite and INT_MIN steps 0 (and the two together NaN) for the rest of the gesture. Held at
    // the nearest such number, it stays a scale the placement can test, and later turns act on it.
    if (const double turned = scale_ * factor; !std::isnan(turned))
        scale_ = std::clamp(turned, std::numeric_limits<double>::min(), std::numeric_limits<double>::max());
    setState(State::changed);
    wheelEndTimer_.start(int(wheelEndDelay * 1000));
}

void UIPinchGestureRecognizer::reset()
{
    wheelEndTimer_.stop();
    startSpread_ = 0;
    scale_ = 1;
    byWheel_ = false;
}

} // namespace platform
