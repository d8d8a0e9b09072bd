#pragma once
// Recognises one or more taps: presses released close to where they began, each next one within a
// short interval of the last release. A discrete gesture: its action runs once, in state ended.

#include "platform/uikit/UIGestureRecognizer.h"

#include <QTimer>

namespace platform {

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    // [main thread] for every member.
    explicit UITapGestureRecognizer(Action action = {});

    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    double allowableMovement = 10;  // in the view's units
    double maximumTapInterval = 0.35; // seconds from a release to the next press

    bool isContinuous() const override { return false; }

protected:
    void pointerDown(int id, QPointF position) override;
    void pointerMoved(int id, QPointF position) override;
    void pointerUp(int id, QPointF position) override;
    void reset() override;

private:
    QTimer nextTapTimer_;
    QPointF tapStart_;
    int taps_ = 0;
};

} // namespace platform
