#pragma once
// Recognises a drag: begins once the pointers' centroid has moved past a small distance, reports
// the centroid's movement since the press, ends when the last pointer lifts. Pointers that join or
// leave during the drag do not make the translation jump.

#include "platform/uikit/UIGestureRecognizer.h"

namespace platform {

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    // [main thread] for every member.
    explicit UIPanGestureRecognizer(Action action = {});

    int minimumNumberOfTouches = 1;
    double hysteresis = 10; // movement before the pan begins, in the view's units

    // The movement since the gesture's first press. A vector, so the same in every widget of the
    // view's window that is not transformed.
    QPointF translation(QWidget* widget = nullptr) const;

protected:
    void pointerDown(int id, QPointF position) override;
    void pointerMoved(int id, QPointF position) override;
    void pointerUp(int id, QPointF position) override;
    void reset() override;

private:
    void track();

    QPointF origin_; // centroid at the press, shifted whenever the pointer count changes
    QPointF translation_;
};

} // namespace platform
