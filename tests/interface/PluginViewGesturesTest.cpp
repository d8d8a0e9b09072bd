// The placement driven by real recognisers on a root view, as the editor wires them: a drag on the
// background moves the plug-in view, a knob's drag moves it not (the knob locks the touches, as the
// control surface does) and still reaches the knob, Ctrl+wheel scales it, a double click re-fits it.

#include "src/interface/PluginViewPlacement.h"

#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

using namespace platform;

namespace {

// Locks the touches while pressed, as the control surface does on a hotspot.
class LockingKnob : public QWidget {
public:
    LockingKnob(QWidget* parent, bool& touchesLocked) : QWidget(parent), touchesLocked_(touchesLocked) {}
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { touchesLocked_ = true; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent*) override { touchesLocked_ = false; }

private:
    bool& touchesLocked_;
};

class Editor : public testing::Test {
protected:
    Editor()
    {
        root.resize(1024, 600);
        auto layout = [this] {
            placement.viewDidLayoutSubviews(root.size());
            placement.applyTo(pluginView);
        };
        auto* pan = new UIPanGestureRecognizer([this](UIGestureRecognizer& r) {
            placement.onPanGesture(r.state(), static_cast<UIPanGestureRecognizer&>(r).translation(&root));
            placement.applyTo(pluginView);
        });
        pinch = new UIPinchGestureRecognizer([this](UIGestureRecognizer& r) {
            placement.onPinchGesture(r.state(), static_cast<UIPinchGestureRecognizer&>(r).scale());
            placement.applyTo(pluginView);
        });
        pinch->scalePerWheelStep = 2; // binary-exact steps
        auto* doubleTap = new UITapGestureRecognizer([this](UIGestureRecognizer&) {
            placement.onDoubleTapGesture(root.size());
            placement.applyTo(pluginView);
        });
        doubleTap->numberOfTapsRequired = 2;
        addGestureRecognizer(&root, pan);
        addGestureRecognizer(&root, pinch);
        addGestureRecognizer(&root, doubleTap);
        knob->setGeometry(100, 100, 100, 100);
        root.show();
        layout();
        relayout = layout;
    }

    void mouse(QWidget* target, QEvent::Type type, QPoint rootPoint, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        const QPointF local = target->mapFrom(&root, rootPoint);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, local, root.mapToGlobal(QPointF(rootPoint)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    void drag(QWidget* target, QPoint from, QPoint to)
    {
        mouse(target, QEvent::MouseButtonPress, from);
        mouse(target, QEvent::MouseMove, (from + to) / 2);
        mouse(target, QEvent::MouseMove, to);
        mouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    QWidget root;
    QWidget* pluginView = new QWidget(&root);
    PluginViewPlacement placement;
    LockingKnob* knob = new LockingKnob(pluginView, placement.touchesLocked);
    UIPinchGestureRecognizer* pinch = nullptr;
    std::function<void()> relayout;
};

TEST_F(Editor, DragMovesTheViewButAKnobDragDoesNot)
{
    EXPECT_EQ(pluginView->geometry(), QRect(112, 0, 800, 600));
    drag(pluginView, {600, 400}, {650, 380});
    EXPECT_EQ(pluginView->geometry(), QRect(162, -20, 800, 600));
    relayout();
    EXPECT_EQ(pluginView->geometry(), QRect(112, 0, 800, 600));

    const QPoint knobCentre = knob->mapTo(&root, QPoint(50, 50));
    drag(knob, knobCentre, knobCentre + QPoint(60, 60));
    EXPECT_EQ(pluginView->geometry(), QRect(112, 0, 800, 600));
    EXPECT_EQ(knob->moves, 2);
    EXPECT_FALSE(placement.lockAutoLayout());
}

TEST_F(Editor, CtrlWheelScalesAndDoubleClickRefits)
{
    QWheelEvent e(QPointF(500, 300), root.mapToGlobal(QPointF(500, 300)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    e.setTimestamp(77);
    QApplication::sendEvent(pluginView, &e);
    EXPECT_EQ(pluginView->geometry(), QRect(312, 150, 400, 300)); // half size about the centre
    EXPECT_TRUE(placement.lockAutoLayout());

    mouse(&root, QEvent::MouseButtonPress, {20, 20});
    mouse(&root, QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
    mouse(&root, QEvent::MouseButtonDblClick, {20, 20});
    mouse(&root, QEvent::MouseButtonRelease, {20, 20}, Qt::NoButton);
    EXPECT_EQ(pluginView->geometry(), QRect(112, 0, 800, 600));
}

// The view frozen while a wheel pinch runs, the pinch ended by the wheel's pause, the view freed:
// later layout passes fit it to the root view again.
TEST_F(Editor, AWheelPinchEndingWhileFrozenGivesTheLayoutBack)
{
    pinch->wheelEndDelay = 0.001;
    QWheelEvent e(QPointF(500, 300), root.mapToGlobal(QPointF(500, 300)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pluginView, &e);
    ASSERT_EQ(pluginView->geometry(), QRect(312, 150, 400, 300));
    placement.isSizeable = false; // the freeze button
    // The pause ends the pinch; the bound is only there so that a pinch that never ends fails.
    for (int spins = 0; pinch->state() != UIGestureRecognizer::State::possible && spins < 10000; ++spins)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    ASSERT_EQ(pinch->state(), UIGestureRecognizer::State::possible) << "the wheel's pause never ended the pinch";
    EXPECT_FALSE(placement.lockAutoLayout());
    placement.isSizeable = true; // the freeze button again

    root.resize(640, 480);
    relayout();
    EXPECT_EQ(pluginView->geometry(), QRect(0, 0, 640, 480));
    root.resize(2000, 1500);
    relayout();
    EXPECT_EQ(pluginView->geometry(), QRect(0, 0, 2000, 1500));
}

} // namespace
