#pragma once
// Recognises a pinch: two touches moving apart or together, the scale being their distance over
// the distance at the start. Mouse users pinch with Ctrl and the wheel: the first Ctrl+wheel turn
// begins a pinch, each turn multiplies the scale, and the pinch ends after a short pause.

#include "platform/uikit/UIGestureRecognizer.h"

#include <QTimer>

namespace platform {

class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    // [main thread] for every member.
    explicit UIPinchGestureRecognizer(Action action = {});

    double scaleThreshold = 0.05;   // relative change before a touch pinch begins
    double scalePerWheelStep = 1.1; // one wheel step (15 degrees) with Ctrl held
    double wheelEndDelay = 0.3;     // seconds without a Ctrl+wheel turn that end the pinch

    // The scale since the start of the gesture (1 at its start); by the wheel always a finite,
    // positive number, however far it is turned.
    double scale() const { return scale_; }

protected:
    void pointerDown(int id, QPointF position) override;
    void pointerMoved(int id, QPointF position) override;
    void pointerUp(int id, QPointF position) override;
    void wheelTurned(QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers) override;
    void reset() override;

private:
    double spread() const;

    QTimer wheelEndTimer_;
    double startSpread_ = 0;
    double scale_ = 1;
    bool byWheel_ = false;
};

} // namespace platform
