#pragma once
// Recognises a press held still for a while: begins when the press has lasted the minimum
// duration without moving far, reports movement after that as changes, ends on release.

#include "platform/uikit/UIGestureRecognizer.h"

#include <QTimer>

namespace platform {

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    // [main thread] for every member.
    explicit UILongPressGestureRecognizer(Action action = {});

    double minimumPressDuration = 0.5; // seconds
    int numberOfTouchesRequired = 1;
    double allowableMovement = 10; // before the gesture begins, in the view's units

protected:
    void pointerDown(int id, QPointF position) override;
    void pointerMoved(int id, QPointF position) override;
    void pointerUp(int id, QPointF position) override;
    void pointersCancelled() override;
    void reset() override;

private:
    QTimer pressTimer_;
    QPointF start_;
};

} // namespace platform
