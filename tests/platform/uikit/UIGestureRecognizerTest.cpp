/*
 * Tests the gesture recognizers against real Qt widgets. The GestureRig fixture builds a 400x300
 * root with a Knob child at (100,100) that accepts its own mouse and touch events, and attaches
 * recognizers to the root. Tests send synthesized mouse, touch and Ctrl+wheel events straight to
 * widgets with QApplication::sendEvent. Each test compares the states a recognizer logs against
 * what the Knob received, checking that recognizers watch input without taking it. Timed behaviour
 * runs through wait, so recognizer timers can fire.
 */
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace platform;
using State = UIGestureRecognizerState;

namespace {

// Stands in for the control surface: takes its own presses and drags, and its own touches.
class Knob : public QWidget {
public:
    using QWidget::QWidget;
    // Event types in arrival order; tests compare this to the full sequence they sent to show no
    // recognizer swallowed any of them.
    std::vector<QEvent::Type> received;

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            received.push_back(e->type());
            // Accepting and returning true stops dispatch here, so these events never propagate to
            // the root the ordinary way.
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

void wait(int ms)
{
    // A nested loop keeps processing events and timers for the given time, which a plain sleep
    // would block.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class GestureRig : public testing::Test {
protected:
    GestureRig()
    {
        root.resize(400, 300);
        knob = new Knob(&root);
        // Knob-local points are offset by (100,100) in root coordinates; for example, knob (50,50)
        // is root (150,150).
        knob->setGeometry(100, 100, 100, 100);
        knob->setAttribute(Qt::WA_AcceptTouchEvents);
        root.show();
    }

    template <class R>
    R* add(std::vector<State>& log)
    {
        // The log is captured by reference, so it must be declared before add and outlive every
        // state change the recognizer reports.
        auto* r = new R([&log](UIGestureRecognizer& sender) { log.push_back(sender.state()); });
        addGestureRecognizer(&root, r);
        return r;
    }

    void mouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButtons buttons = Qt::LeftButton,
               const QPointingDevice* device = QPointingDevice::primaryPointingDevice())
    {
        // Qt gives a move no triggering button; buttons carries what is held, which is why release
        // passes NoButton as the held set.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier, device);
        QApplication::sendEvent(target, &e);
    }
    void press(QWidget* t, QPointF p) { mouse(t, QEvent::MouseButtonPress, p); }
    void move(QWidget* t, QPointF p) { mouse(t, QEvent::MouseMove, p); }
    void release(QWidget* t, QPointF p) { mouse(t, QEvent::MouseButtonRelease, p, Qt::NoButton); }

    void touch(QWidget* target, QEvent::Type type, std::vector<std::pair<QEventPoint::State, QPointF>> points)
    {
        QList<QEventPoint> list;
        // Ids follow list position, so a finger keeps its identity across events only if it stays
        // at the same index.
        int id = 0;
        for (const auto& [state, local] : points)
            list.append(QEventPoint(id++, state, local, target->mapToGlobal(local)));
        QTouchEvent e(type, &touchScreen, Qt::NoModifier, list);
        QApplication::sendEvent(target, &e);
    }

    void ctrlWheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        const QPointF local(50, 50);
        QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        // Each turn gets a larger timestamp, so separate turns can be told apart from one turn
        // seen twice.
        e.setTimestamp(++wheelTime);
        QApplication::sendEvent(target, &e);
    }

    // A fixture member, so the device outlives every touch event that points to it.
    QPointingDevice touchScreen{"touch", 4242, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0};
    QWidget root;
    Knob* knob;
    quint64 wheelTime = 1000;
};

TEST_F(GestureRig, PanObservesAKnobDragWithoutTakingIt)
{
    std::vector<State> log;
    auto* pan = add<UIPanGestureRecognizer>(log);
    std::vector<QPointF> translations;
    pan->addTarget([&](UIGestureRecognizer&) { translations.push_back(pan->translation()); });

    press(knob, {10, 10});
    move(knob, {15, 12});  // within the hysteresis
    move(knob, {40, 30});
    move(knob, {60, -20}); // out of the knob: still the same drag
    release(knob, {60, -20});

    // The move to (15,12) is only (5,2) from the press and starts nothing. Began comes at (40,30)
    // with translation (30,20), changed at (60,-20) with (50,-30), and then ended.
    EXPECT_EQ(log, (std::vector<State>{State::began, State::changed, State::ended}));
    ASSERT_EQ(translations.size(), 3u);
    EXPECT_EQ(translations[0], QPointF(30, 20));
    EXPECT_EQ(translations[1], QPointF(50, -30));
    // After ending, the recognizer is back in possible, ready for the next drag.
    EXPECT_EQ(pan->state(), State::possible);
    EXPECT_EQ(knob->received, (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseMove,
                                                         QEvent::MouseMove, QEvent::MouseMove,
                                                         QEvent::MouseButtonRelease}));
}

TEST_F(GestureRig, TapsAndDoubleTapsFromMouseClicks)
{
    std::vector<State> single, twice;
    auto* tap = add<UITapGestureRecognizer>(single);
    auto* doubleTap = add<UITapGestureRecognizer>(twice);
    doubleTap->numberOfTapsRequired = 2;

    // Qt's double click: press, release, double-click, release; it reaches the root through a
    // child that ignores it, passing the filter twice.
    auto* label = new QWidget(&root);
    // A plain QWidget ignores mouse events, so they go on to the root; tap location (255,25) is
    // the label's origin (250,20) plus (5,5).
    label->setGeometry(250, 20, 50, 50);
    label->show();
    press(label, {5, 5});
    release(label, {5, 5});
    EXPECT_EQ(single, std::vector<State>{State::ended});
    EXPECT_EQ(tap->location(), QPointF(255, 25));
    // The double-click event counts as the second press: the single-tap recognizer fires again and
    // the double-tap recognizer completes.
    mouse(label, QEvent::MouseButtonDblClick, {6, 5});
    release(label, {6, 5});
    EXPECT_EQ(single, (std::vector<State>{State::ended, State::ended}));
    EXPECT_EQ(twice, std::vector<State>{State::ended});

    // A press that moves too far is no tap.
    press(&root, {10, 10});
    // A 20-pixel move between press and release disqualifies the tap, so single stays at two.
    move(&root, {30, 10});
    release(&root, {30, 10});
    EXPECT_EQ(single.size(), 2u);
    // The double tap's window closes: a later single click does not complete it.
    doubleTap->maximumTapInterval = 0.02;
    press(&root, {10, 10});
    release(&root, {10, 10});
    // Sixty milliseconds exceeds the 20 ms interval, so the second click starts a new sequence;
    // each click alone is still a single tap.
    wait(60);
    press(&root, {10, 10});
    release(&root, {10, 10});
    EXPECT_EQ(twice.size(), 1u);
    EXPECT_EQ(single.size(), 4u);
}

TEST_F(GestureRig, LongPressBeginsAfterItsDurationAndExcludesPanAndTap)
{
    std::vector<State> held, panned, tapped;
    auto* longPress = add<UILongPressGestureRecognizer>(held);
    EXPECT_EQ(longPress->minimumPressDuration, 0.5);
    // Thirty milliseconds against the 80 ms wait leaves a clear margin for the timer.
    longPress->minimumPressDuration = 0.03;
    add<UIPanGestureRecognizer>(panned);
    add<UITapGestureRecognizer>(tapped);

    press(knob, {20, 20});
    wait(80);
    // Began is reported by the timer while the button is still held, before any move.
    EXPECT_EQ(held, std::vector<State>{State::began});
    move(knob, {80, 80});
    release(knob, {80, 80});
    EXPECT_EQ(held, (std::vector<State>{State::began, State::changed, State::ended}));
    // The 60-pixel move would otherwise be a pan, and the press a tap; the active long press
    // suppresses both.
    EXPECT_TRUE(panned.empty());
    EXPECT_TRUE(tapped.empty());

    // Released early: no long press, a tap instead.
    press(knob, {20, 20});
    release(knob, {20, 20});
    // Waiting past the duration shows the timer does not fire after an early release.
    wait(80);
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(tapped, std::vector<State>{State::ended});
}

TEST_F(GestureRig, TwoTouchPinchOnTheKnob)
{
    std::vector<State> log;
    auto* pinch = add<UIPinchGestureRecognizer>(log);
    std::vector<double> scales;
    pinch->addTarget([&](UIGestureRecognizer&) { scales.push_back(pinch->scale()); });

    using P = QEventPoint::State;
    touch(knob, QEvent::TouchBegin, {{P::Pressed, {40, 50}}, {P::Pressed, {60, 50}}});
    touch(knob, QEvent::TouchUpdate, {{P::Updated, {30, 50}}, {P::Updated, {70, 50}}});
    touch(knob, QEvent::TouchUpdate, {{P::Updated, {20, 50}}, {P::Updated, {80, 50}}});
    touch(knob, QEvent::TouchEnd, {{P::Released, {20, 50}}, {P::Released, {80, 50}}});

    EXPECT_EQ(log, (std::vector<State>{State::began, State::changed, State::ended}));
    // The finger distance grows from 20 to 40 to 60, giving scales 2 and 3; ended repeats 3
    // because the release points did not move.
    EXPECT_EQ(scales, (std::vector<double>{2.0, 3.0, 3.0}));
    // The midpoint (50,50) in knob coordinates, mapped to the root.
    EXPECT_EQ(pinch->location(), QPointF(150, 150));
    EXPECT_EQ(knob->received.front(), QEvent::TouchBegin); // the knob still has its touches
}

TEST_F(GestureRig, CtrlWheelPinchesForMouseUsers)
{
    std::vector<State> log, other;
    auto* pinch = add<UIPinchGestureRecognizer>(log);
    // Twenty milliseconds of quiet ends the gesture, and the 60 ms wait passes it.
    pinch->wheelEndDelay = 0.02;
    add<UIPanGestureRecognizer>(other);
    std::vector<double> scales;
    pinch->addTarget([&](UIGestureRecognizer&) { scales.push_back(pinch->scale()); });

    ctrlWheel(knob, 120, Qt::NoModifier); // plain scrolling is not a pinch
    EXPECT_TRUE(log.empty());
    ctrlWheel(knob, 120); // passes the filter on the knob and again on the root
    ctrlWheel(knob, -240);
    wait(60);
    // The first turn reports began at scale 1.0 and then changed, and each later turn adds one
    // changed. Ended comes from the delay expiring.
    EXPECT_EQ(log, (std::vector<State>{State::began, State::changed, State::changed, State::ended}));
    ASSERT_EQ(scales.size(), 4u);
    EXPECT_EQ(scales[0], 1.0);
    EXPECT_DOUBLE_EQ(scales[1], 1.1);
    // Each 120 units multiplies the scale by 1.1, so -240 divides it by 1.1 squared: 1.1 / 1.21.
    EXPECT_DOUBLE_EQ(scales[2], 1.1 / 1.21);
    EXPECT_EQ(pinch->state(), State::possible);
}

TEST_F(GestureRig, CtrlWheelTurnsOfAnySizeKeepTheScaleAFinitePositiveNumber)
{
    std::vector<State> log;
    auto* pinch = add<UIPinchGestureRecognizer>(log);
    pinch->wheelEndDelay = 10; // one gesture throughout
    std::vector<double> scales;
    pinch->addTarget([&](UIGestureRecognizer&) { scales.push_back(pinch->scale()); });
    // The extreme deltas would overflow to infinity or underflow to zero without clamping.
    const int biggest = std::numeric_limits<int>::max();
    const int lowest = std::numeric_limits<int>::min();
    for (const int delta : {biggest, 120, lowest, -120, lowest, biggest, biggest, lowest, 120})
        ctrlWheel(knob, delta);
    // Nine turns plus began. No ended is logged, since the test never waits out the 10 s delay.
    ASSERT_EQ(scales.size(), 10u); // began, then one change a turn
    for (const double scale : scales) {
        EXPECT_TRUE(std::isfinite(scale)) << scale;
        EXPECT_GT(scale, 0.0);
    }
    EXPECT_EQ(scales[1], std::numeric_limits<double>::max()) << "held at the largest number";
    EXPECT_EQ(scales[3], std::numeric_limits<double>::min()) << "held at the smallest positive number";
    // The final 120 after a lowest turn multiplies the clamped minimum by 1.1.
    EXPECT_EQ(scales.back(), std::numeric_limits<double>::min() * 1.1) << "later turns act on it";
}

TEST_F(GestureRig, WidgetsAddedLaterAreObservedAndCancelledTouchesCancel)
{
    std::vector<State> log;
    add<UIPanGestureRecognizer>(log);
    // Both widgets are created after the recognizer was attached and nested two levels deep, yet
    // their input is still seen.
    auto* late = new Knob(&root);
    auto* inner = new Knob(late);
    late->setGeometry(0, 200, 100, 100);
    inner->setGeometry(0, 0, 50, 50);
    inner->setAttribute(Qt::WA_AcceptTouchEvents);
    late->show();

    press(inner, {5, 5});
    move(inner, {45, 5});
    release(inner, {45, 5});
    // No changed is logged because there is only one move, and it is the one that begins the pan.
    EXPECT_EQ(log, (std::vector<State>{State::began, State::ended}));

    log.clear();
    using P = QEventPoint::State;
    touch(inner, QEvent::TouchBegin, {{P::Pressed, {5, 5}}});
    touch(inner, QEvent::TouchUpdate, {{P::Updated, {40, 5}}});
    // A cancel with no points still ends the tracked touch as cancelled rather than ended.
    touch(inner, QEvent::TouchCancel, {});
    EXPECT_EQ(log, (std::vector<State>{State::began, State::cancelled}));
}

TEST_F(GestureRig, UntakenTouchArrivesAsMouseAndIsFollowedOnce)
{
    std::vector<State> log;
    add<UIPanGestureRecognizer>(log);
    // The touch begins on the root, nobody accepts it, and Qt sends mouse events made from it.
    using P = QEventPoint::State;
    touch(&root, QEvent::TouchBegin, {{P::Pressed, {300, 250}}});
    mouse(&root, QEvent::MouseButtonPress, {300, 250}, Qt::LeftButton, &touchScreen);
    mouse(&root, QEvent::MouseMove, {300, 200}, Qt::LeftButton, &touchScreen);
    mouse(&root, QEvent::MouseButtonRelease, {300, 200}, Qt::NoButton, &touchScreen);
    // A single began/ended pair shows the press is not tracked once as touch and again as the
    // mouse events made from it.
    EXPECT_EQ(log, (std::vector<State>{State::began, State::ended}));
}

} // namespace
