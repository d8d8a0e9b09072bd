#pragma once
// Gesture recognisers of our own on Qt Widgets, with the platform's states and target actions.
//
// A recogniser is added to a view and then observes every mouse, touch and wheel event that reaches
// that view or any of its descendants, through an event filter. It never consumes an event: the
// widgets underneath (the control surface's knobs, buttons, sliders) handle their own presses and
// drags exactly as without it, and the recognisers only watch. Recognisers of one view share one
// observer, which also keeps continuous gestures apart: while a pan, pinch or long press is under
// way no other continuous gesture of that view begins, and no tap is recognised in a touch
// sequence in which a continuous gesture was recognised.
//
// Mouse input is one pointer (the left button). Touches that a widget of the view accepts are
// followed point by point; touches nobody accepts reach us as the mouse events Qt makes of them.
//
// Main thread only.

#include "platform/uikit/UIGestureRecognizerState.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace platform {

class UIGestureObserver;

class UIGestureRecognizer : public QObject {
public:
    using State = UIGestureRecognizerState;
    using Action = std::function<void(UIGestureRecognizer& sender)>;

    // [main thread] for every member.
    explicit UIGestureRecognizer(Action action = {});
    ~UIGestureRecognizer() override;

    // Adds an action, called on began, changed, ended (recognised) and cancelled.
    void addTarget(Action action);

    State state() const { return state_; }
    // True between began and the end: the gesture is recognised and still going on. [main thread]
    bool isUnderWay() const { return state_ == State::began || state_ == State::changed; }
    // The view the recogniser was added to, or null.
    QWidget* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Where the gesture is: the centroid of its pointers (for a tap, where it was tapped), in the
    // coordinates of `widget` (the recogniser's view when null).
    QPointF location(QWidget* widget = nullptr) const;
    int numberOfTouches() const { return int(pointers_.size()); }

    // Whether this recogniser excludes the other continuous ones while it runs.
    virtual bool isContinuous() const { return true; }

protected:
    // Pointer input, in the view's coordinates. The pointer table is updated before each call
    // (an ended pointer is already gone from it).
    virtual void pointerDown(int id, QPointF position) = 0;
    virtual void pointerMoved(int id, QPointF position) = 0;
    virtual void pointerUp(int id, QPointF position) = 0;
    // The platform took the pointers away (a cancelled touch sequence).
    virtual void pointersCancelled();
    // A wheel turn over the view; `angleDelta` in eighths of a degree.
    virtual void wheelTurned(QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers);
    // Back to a fresh start; called whenever the state returns to possible.
    virtual void reset() {}

    // Moves to `state` and calls the actions where the platform calls them. A finished or failed
    // recogniser returns to possible once no pointer is down.
    void setState(State state);
    // For a recogniser about to leave possible: false (and the recogniser should fail) when
    // another continuous gesture of the view is under way or, for a tap, was recognised in this
    // touch sequence.
    bool mayBegin();

    const std::map<int, QPointF>& pointers() const { return pointers_; }
    QPointF centroid() const;
    // The location reported by location(); recognisers that report something else set it.
    void setLocation(QPointF position) { location_ = position; }

private:
    friend class UIGestureObserver;
    friend void addGestureRecognizer(QWidget* view, UIGestureRecognizer* recognizer);
    void returnToPossibleWhenIdle();

    std::vector<Action> actions_;
    State state_ = State::possible;
    QWidget* view_ = nullptr;
    UIGestureObserver* observer_ = nullptr;
    bool enabled_ = true;
    std::map<int, QPointF> pointers_;
    QPointF location_;
};

// Adds `recognizer` to `view`: it observes the view and its descendants from now on and is owned
// by the view. [main thread]
void addGestureRecognizer(QWidget* view, UIGestureRecognizer* recognizer);

} // namespace platform
