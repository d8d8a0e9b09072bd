/*
 * Routes Qt pointer input to gesture recognisers. addGestureRecognizer finds or makes a view's
 * UIGestureObserver child, which filters events on the view and on every descendant, including
 * those added later. The filter turns mouse, touch and wheel events into pointer-down, moved, up
 * and cancelled calls with positions mapped into the view, and ignores the repeats an unaccepted
 * event makes as it passes the filter again at each parent. The observer keeps a table of live
 * pointers; each recogniser keeps the ones it saw go down, and it returns to possible once it has
 * finished and holds no pointers. mayBegin arbitrates between the continuous and discrete
 * recognisers of one view within a touch sequence.
 */
#include "platform/uikit/UIGestureRecognizer.h"

#include <QChildEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPointer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <optional>

namespace platform {

namespace {
// The key of the left mouse button in the pointer tables, beside the touch point ids.
constexpr int kMousePointer = -1;
}

// Watches one view and its descendants and hands their pointer input to the view's recognisers.
class UIGestureObserver : public QObject {
public:
    // Parented to the view, so it is destroyed with it.
    explicit UIGestureObserver(QWidget* view) : QObject(view), view_(view) { watch(view); }

    void add(UIGestureRecognizer* recognizer)
    {
        // The observer becomes the recogniser's Qt parent. recognizers_ holds QPointers, so a
        // recogniser deleted elsewhere is skipped.
        recognizer->setParent(this);
        recognizer->view_ = view_;
        recognizer->observer_ = this;
        recognizers_.push_back(recognizer);
    }

    // A discrete recogniser may begin only while no continuous one has begun in this sequence. A
    // continuous one may begin unless another continuous one is under way, and if it does begin it
    // marks the sequence. The mark clears at the next pointer down made with no pointer held.
    bool mayBegin(const UIGestureRecognizer* asking)
    {
        if (!asking->isContinuous())
            return !continuousRecognised_;
        for (const auto& other : recognizers_)
            if (other && other != asking && other->isContinuous() && other->isUnderWay())
                return false;
        continuousRecognised_ = true;
        return true;
    }

    // Returns the view's existing observer, so repeated calls share one; otherwise it makes one,
    // owned by the view.
    static UIGestureObserver* of(QWidget* view)
    {
        for (QObject* child : view->children())
            if (auto* observer = dynamic_cast<UIGestureObserver*>(child))
                return observer;
        return new UIGestureObserver(view);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // A widget added later is watched, along with any children it already has.
            if (auto* widget = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(widget);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            mouse(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            touch(static_cast<QTouchEvent*>(event));
            break;
        case QEvent::Wheel:
            wheel(static_cast<QWheelEvent*>(event));
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event); // observe only
    }

private:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    QPointF local(QPointF globalPosition) const { return view_->mapFromGlobal(globalPosition); }

    // An event that is not accepted travels up to the parent and passes the filter again; the
    // pointer table makes the second pass a no-op (a known pointer is not pressed twice, a gone one
    // not released twice, an unmoved one not moved).
    void mouse(QMouseEvent* event)
    {
        // A mouse event synthesised from a touch is recognised by its device.
        const bool fromTouch = event->device() && event->device()->type() == QInputDevice::DeviceType::TouchScreen;
        const QPointF position = local(event->globalPosition());
        const bool down = pointers_.count(kMousePointer) != 0;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Only the left button counts. A press made while the mouse pointer is already down,
            // such as the copy an unaccepted press brings to the parent, is ignored.
            if (event->button() != Qt::LeftButton || down)
                return;
            if (fromTouch)
                pendingTouches_.clear(); // nobody took the touch; it comes to us as this mouse
            pointerDown(kMousePointer, position);
            break;
        case QEvent::MouseMove:
            // Hover moves, and moves made without the left button held, are ignored.
            if (down && (event->buttons() & Qt::LeftButton))
                pointerMoved(kMousePointer, position);
            break;
        case QEvent::MouseButtonRelease:
            if (event->button() == Qt::LeftButton && down)
                pointerUp(kMousePointer, position);
            break;
        default:
            break;
        }
    }

    // A touch sequence is followed only once it is known to stay within the view: its first
    // update or end. Until then its points wait, and a mouse press made from it drops them.
    void touch(QTouchEvent* event)
    {
        if (event->type() == QEvent::TouchBegin) {
            // A queue left over while no pointer is held belongs to a sequence that never went on,
            // so it is dropped before new points are queued.
            if (!pendingTouches_.empty() && pointers_.empty())
                pendingTouches_.clear();
            for (const auto& point : event->points())
                if (!pointers_.count(point.id()))
                    pendingTouches_.emplace(point.id(), local(point.globalPosition()));
            return;
        }
        // Drops both the waiting points and the live touch pointers; the mouse pointer stays.
        if (event->type() == QEvent::TouchCancel) {
            pendingTouches_.clear();
            cancelTouches();
            return;
        }
        // Any later touch event first presses the waiting points at their TouchBegin positions.
        for (const auto& [id, position] : std::exchange(pendingTouches_, {}))
            if (!pointers_.count(id))
                pointerDown(id, position);
        // Every point of the event is updated before the recognisers look, so a pinch sees both
        // fingers' new places at once.
        std::vector<std::pair<int, QPointF>> moved;
        std::vector<std::pair<int, QPointF>> released;
        for (const auto& point : event->points()) {
            const QPointF position = local(point.globalPosition());
            const bool known = pointers_.count(point.id()) != 0;
            switch (point.state()) {
            case QEventPoint::State::Pressed:
                if (!known)
                    pointerDown(point.id(), position);
                break;
            case QEventPoint::State::Updated:
            case QEventPoint::State::Stationary:
                // Only a point that has really moved counts, so a stationary point, or the same
                // event seen again at a parent, adds nothing.
                if (known && pointers_[point.id()] != position)
                    moved.emplace_back(point.id(), position);
                break;
            case QEventPoint::State::Released:
                if (known)
                    released.emplace_back(point.id(), position);
                break;
            default:
                break;
            }
        }
        if (!moved.empty())
            pointersMoved(moved);
        // Releases are sent after the moves, one pointer at a time.
        for (const auto& [id, position] : released)
            pointerUp(id, position);
    }

    // A wheel event that nobody takes is delivered again, as a copy, to each parent in turn; the
    // copies carry the original's time, place, turn and keys.
    void wheel(QWheelEvent* event)
    {
        const WheelKey key{event->timestamp(), event->globalPosition(), event->angleDelta(), event->modifiers()};
        // Drops an event whose time, place, turn and modifiers all equal the last one seen.
        if (lastWheel_ && *lastWheel_ == key)
            return;
        lastWheel_ = key;
        const QPointF position = local(event->globalPosition());
        forEachRecognizer([&](UIGestureRecognizer& r) { r.wheelTurned(position, event->angleDelta(), event->modifiers()); });
    }

    template <class Fn>
    void forEachRecognizer(Fn fn)
    {
        // Iterates over a copy, so an action that adds recognisers does not disturb the loop;
        // disabled and deleted recognisers are skipped.
        const auto recognizers = recognizers_;
        for (const auto& r : recognizers)
            if (r && r->isEnabled())
                fn(*r);
    }

    void pointerDown(int id, QPointF position)
    {
        // The first pointer into an empty table starts a new sequence and clears the continuous
        // mark.
        if (pointers_.empty())
            continuousRecognised_ = false; // a new touch sequence
        pointers_[id] = position;
        forEachRecognizer([&](UIGestureRecognizer& r) {
            // Stored before pointerDown runs, so the recogniser already finds the new pointer in
            // its own table.
            r.pointers_[id] = position;
            r.pointerDown(id, position);
        });
    }
    void pointerMoved(int id, QPointF position) { pointersMoved({{id, position}}); }
    // Each recogniser updates only the pointers it holds and then gets a single pointerMoved call,
    // for the first of those in the list. For example, a pinch that moves ids 3 and 5 calls
    // pointerMoved(3, …) once, with both new positions already stored.
    void pointersMoved(const std::vector<std::pair<int, QPointF>>& moved)
    {
        for (const auto& [id, position] : moved)
            pointers_[id] = position;
        forEachRecognizer([&](UIGestureRecognizer& r) {
            const std::pair<int, QPointF>* first = nullptr;
            for (const auto& entry : moved)
                if (r.pointers_.count(entry.first)) {
                    r.pointers_[entry.first] = entry.second;
                    first = first ? first : &entry;
                }
            if (first)
                r.pointerMoved(first->first, first->second);
        });
    }
    void pointerUp(int id, QPointF position)
    {
        // Only recognisers that held the pointer are told, and afterwards each falls back to
        // possible if it has finished and holds no pointers.
        pointers_.erase(id);
        forEachRecognizer([&](UIGestureRecognizer& r) {
            if (!r.pointers_.erase(id))
                return;
            r.pointerUp(id, position);
            r.returnToPossibleWhenIdle();
        });
    }
    void cancelTouches()
    {
        for (auto it = pointers_.begin(); it != pointers_.end();)
            it = it->first == kMousePointer ? std::next(it) : pointers_.erase(it);
        // Every recogniser's table is emptied, the mouse pointer included, although the observer
        // keeps its own mouse entry.
        forEachRecognizer([&](UIGestureRecognizer& r) {
            r.pointers_ = {};
            r.pointersCancelled();
            r.returnToPossibleWhenIdle();
        });
    }

    QWidget* view_;
    std::vector<QPointer<UIGestureRecognizer>> recognizers_;
    // Live pointers in view coordinates, keyed by touch id or kMousePointer; they decide which
    // events are repeats.
    std::map<int, QPointF> pointers_;
    // Touch points seen at TouchBegin that have not been pressed yet.
    std::map<int, QPointF> pendingTouches_;
    // Set once a continuous recogniser begins in the current sequence.
    bool continuousRecognised_ = false;
    struct WheelKey {
        quint64 timestamp;
        QPointF globalPosition;
        QPoint angleDelta;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const WheelKey&) const = default;
    };
    std::optional<WheelKey> lastWheel_;
};

UIGestureRecognizer::UIGestureRecognizer(Action action)
{
    // An empty action is dropped.
    if (action)
        actions_.push_back(std::move(action));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(Action action)
{
    if (action)
        actions_.push_back(std::move(action));
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    // A recogniser under way is cancelled before the flag flips, so its actions run with
    // cancelled. The pointer table is then cleared either way, so pointers that went down before
    // enabling are not tracked.
    if (!enabled && isUnderWay())
        setState(State::cancelled);
    enabled_ = enabled;
    pointers_.clear();
    if (!enabled_) {
        state_ = State::possible;
        reset();
    }
}

QPointF UIGestureRecognizer::location(QWidget* widget) const
{
    // location_ is in view coordinates. Another widget's point goes through global coordinates;
    // without a view, or for the view itself, location_ is returned unchanged.
    if (!widget || !view_ || widget == view_)
        return location_;
    return widget->mapFromGlobal(view_->mapToGlobal(location_));
}

void UIGestureRecognizer::pointersCancelled()
{
    // A recogniser under way becomes cancelled and a possible one becomes failed; any other state
    // stays as it is.
    if (isUnderWay())
        setState(State::cancelled);
    else if (state_ == State::possible)
        setState(State::failed);
}

void UIGestureRecognizer::wheelTurned(QPointF, QPoint, Qt::KeyboardModifiers) {}

void UIGestureRecognizer::setState(State state)
{
    state_ = state;
    // Actions run for every state except possible and failed, over a copy so that an action may
    // add targets.
    if (state != State::possible && state != State::failed) {
        const auto actions = actions_;
        for (const auto& action : actions)
            action(*this);
    }
    returnToPossibleWhenIdle();
}

void UIGestureRecognizer::returnToPossibleWhenIdle()
{
    // ended, cancelled and failed count as finished. A gesture that ends while a finger is still
    // down stays ended until the last lift.
    const bool finished = state_ == State::ended || state_ == State::cancelled || state_ == State::failed;
    if (finished && pointers_.empty()) {
        state_ = State::possible;
        reset();
    }
}

// A recogniser that was never added to a view has no observer and never begins.
bool UIGestureRecognizer::mayBegin() { return observer_ && observer_->mayBegin(this); }

QPointF UIGestureRecognizer::centroid() const
{
    QPointF sum;
    for (const auto& [id, position] : pointers_)
        sum += position;
    // The mean of the held pointers, or (0,0) when there are none. For example, (0,0) and (10,20)
    // give (5,10).
    return pointers_.empty() ? sum : sum / double(pointers_.size());
}

void addGestureRecognizer(QWidget* view, UIGestureRecognizer* recognizer)
{
    // A null view or a null recogniser is ignored.
    if (!view || !recognizer)
        return;
    UIGestureObserver::of(view)->add(recognizer);
}

} // namespace platform
