#include "src/interface/PluginViewPlacement.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using State = PluginViewPlacement::State;

// QRectF's == is fuzzy; these frames must be exact.
void expectFrame(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_EQ(actual.x(), x);
    EXPECT_EQ(actual.y(), y);
    EXPECT_EQ(actual.width(), w);
    EXPECT_EQ(actual.height(), h);
}

TEST(PluginViewPlacement, FitsAndCentresAtFourToThree)
{
    struct Case {
        double w, h;
        double x, y, width, height;
    };
    const Case cases[] = {
        {1024, 600, 112, 0, 800, 600},
        {600, 800, 0, 175, 600, 450},
        {800, 800, 0, 100, 800, 600},      // equal sides fit the width
        {1000, 900, -100, 0, 1200, 900},   // fits the height and reaches past both sides
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        PluginViewPlacement placement;
        placement.viewDidLayoutSubviews({c.w, c.h});
        expectFrame(placement.frame(), c.x, c.y, c.width, c.height);
    }
    // With fitting to the height switched off, a wide view fits its width too.
    PluginViewPlacement placement;
    placement.fitToHeight = false;
    placement.centerpluginView({1024, 600});
    expectFrame(placement.frame(), 0, -84, 1024, 768);
    // An inset shrinks the inner area but centring uses the whole root view.
    const QRectF inset = fittedPluginFrame(1024, 600, 10, {1024, 600}, 0.75, true);
    EXPECT_DOUBLE_EQ(inset.x(), 125 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(inset.width(), 773 + 1.0 / 3);
    EXPECT_EQ(inset.y(), 10);
    EXPECT_EQ(inset.height(), 580);
}

class PlacedIn1024x600 : public testing::Test {
protected:
    void SetUp() override
    {
        placement.viewDidLayoutSubviews(bounds);
        expectFrame(placement.frame(), 112, 0, 800, 600);
    }
    void pinch(std::initializer_list<double> scales)
    {
        placement.onPinchGesture(State::began, 1);
        for (const double s : scales)
            placement.onPinchGesture(State::changed, s);
    }
    const QSizeF bounds{1024, 600};
    PluginViewPlacement placement;
};

TEST_F(PlacedIn1024x600, PinchScalesAboutTheCentreWithinTheWidthBounds)
{
    pinch({1.5});
    expectFrame(placement.frame(), -88, -150, 1200, 900);
    EXPECT_TRUE(placement.lockAutoLayout());
    // Too wide and too narrow steps leave the last accepted frame.
    placement.onPinchGesture(State::changed, 3);   // 2400 wide
    expectFrame(placement.frame(), -88, -150, 1200, 900);
    placement.onPinchGesture(State::changed, 0.1); // 80 wide
    expectFrame(placement.frame(), -88, -150, 1200, 900);
    placement.onPinchGesture(State::changed, std::numeric_limits<double>::quiet_NaN());
    placement.onPinchGesture(State::changed, std::numeric_limits<double>::infinity());
    expectFrame(placement.frame(), -88, -150, 1200, 900);
    placement.onPinchGesture(State::ended, 0.1);
    EXPECT_FALSE(placement.lockAutoLayout());
    expectFrame(placement.controlFrame(), -88, -150, 1200, 900);
}

TEST(PluginViewPlacement, PinchBoundsAreInclusive)
{
    // Binary-exact scales of a 1024-wide view land exactly on the bounds.
    struct Case {
        double scale;
        bool accepted;
        double width;
    };
    const Case cases[] = {{0.125, true, 128}, {2.0, true, 2048}, {0.125 - 1.0 / 1024, false, 1024},
                          {2.0 + 1.0 / 1024, false, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        PluginViewPlacement placement;
        placement.setFrame({0, 0, 1024, 768});
        placement.onPinchGesture(State::began, 1);
        placement.onPinchGesture(State::changed, c.scale);
        EXPECT_EQ(placement.frame().width(), c.width);
        EXPECT_EQ(placement.frame().width() != 1024, c.accepted);
    }
}

TEST_F(PlacedIn1024x600, PanMovesAndSurvivesLayoutPassesUntilItEnds)
{
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {50, -20});
    expectFrame(placement.frame(), 162, -20, 800, 600);
    placement.viewDidLayoutSubviews(bounds);
    expectFrame(placement.frame(), 162, -20, 800, 600);
    placement.onPanGesture(State::ended, {50, -20});
    expectFrame(placement.controlFrame(), 162, -20, 800, 600);
    expectFrame(placement.frame(), 162, -20, 800, 600);
    placement.viewDidLayoutSubviews(bounds);
    expectFrame(placement.frame(), 112, 0, 800, 600);
}

TEST_F(PlacedIn1024x600, APanStepNoWidgetCouldTakeIsRefusedAndLaterGesturesStartFromTheViewAsPlaced)
{
    QWidget root;
    root.resize(1024, 600);
    QWidget plugin(&root);
    const QPointF far[] = {{1e300, 0}, {0, -1e300}, {3e8, 3e8}, {-1e20, 1e20}};
    for (const QPointF step : far) {
        SCOPED_TRACE(testing::Message() << step.x() << ", " << step.y());
        placement.centerpluginView(bounds);
        placement.onPanGesture(State::began, {0, 0});
        placement.onPanGesture(State::changed, {40, 30});
        placement.onPanGesture(State::changed, step);
        expectFrame(placement.frame(), 152, 30, 800, 600); // the last step a widget could take
        EXPECT_TRUE(placement.applyTo(&plugin));
        placement.onPanGesture(State::ended, step);
        expectFrame(placement.controlFrame(), 152, 30, 800, 600);

        // The next pan and pinch start from the view as it stands, and are applied.
        placement.onPanGesture(State::began, {0, 0});
        placement.onPanGesture(State::changed, {-40, -30});
        placement.onPanGesture(State::ended, {-40, -30});
        expectFrame(placement.frame(), 112, 0, 800, 600);
        pinch({0.5});
        expectFrame(placement.frame(), 312, 150, 400, 300);
        placement.onPinchGesture(State::ended, 0.5);
        EXPECT_TRUE(placement.applyTo(&plugin));
        EXPECT_EQ(plugin.geometry(), QRect(312, 150, 400, 300));
    }

    // A fit into a size no widget could take is refused the same way.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    placement.resetpluginView({1e300, 1e300});
    placement.resetpluginView({nan, 600});
    placement.resetpluginView(bounds, nan);
    expectFrame(placement.frame(), 312, 150, 400, 300);
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {10, 10});
    expectFrame(placement.frame(), 322, 160, 400, 300);
}

TEST_F(PlacedIn1024x600, FrozenViewIgnoresPanAndPinchButDoubleTapRefits)
{
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {30, 30});
    placement.isSizeable = false;
    placement.onPanGesture(State::changed, {60, 60});
    placement.onPinchGesture(State::began, 1);
    placement.onPinchGesture(State::changed, 1.5);
    expectFrame(placement.frame(), 142, 30, 800, 600);
    // The pan's end while frozen still gives the layout back.
    placement.onPanGesture(State::ended, {60, 60});
    EXPECT_FALSE(placement.lockAutoLayout());
    placement.onDoubleTapGesture(bounds);
    expectFrame(placement.frame(), 112, 0, 800, 600);
}

// Frozen while a pan or pinch runs (the freeze button is on the panel, the pinch may run on the
// wheel): the gesture's end or cancellation still gives the layout back, so later layout passes
// fit the view again once it is free.
TEST_F(PlacedIn1024x600, AGestureEndingWhileFrozenGivesTheLayoutBack)
{
    struct Gesture {
        const char* what;
        std::function<void(PluginViewPlacement&, State)> step; // began, changed or an end
        QRectF during;
    };
    const Gesture gestures[] = {
        {"pan", [](PluginViewPlacement& p, State s) { p.onPanGesture(s, s == State::began ? QPointF() : QPointF(40, 30)); },
         {152, 30, 800, 600}},
        {"pinch", [](PluginViewPlacement& p, State s) { p.onPinchGesture(s, s == State::began ? 1 : 0.5); },
         {312, 150, 400, 300}},
    };
    for (const Gesture& gesture : gestures)
        for (const State end : {State::ended, State::cancelled}) {
            SCOPED_TRACE(testing::Message() << gesture.what << (end == State::ended ? " ended" : " cancelled"));
            PluginViewPlacement p;
            p.viewDidLayoutSubviews(bounds);
            gesture.step(p, State::began);
            gesture.step(p, State::changed);
            EXPECT_EQ(p.frame(), gesture.during);
            p.isSizeable = false;
            gesture.step(p, end);
            EXPECT_FALSE(p.lockAutoLayout());
            EXPECT_EQ(p.frame(), gesture.during);
            p.isSizeable = true;
            p.viewDidLayoutSubviews({640, 480});
            expectFrame(p.frame(), 0, 0, 640, 480);
            p.viewDidLayoutSubviews({2000, 1500});
            expectFrame(p.frame(), 0, 0, 2000, 1500);
        }
}

// A pan or pinch whose start was ignored (the view frozen, or for the pan the touches locked) and
// that is freed while it runs has no start frame of its own: its steps leave the view where the
// layout put it rather than moving or scaling a frame a tap kept from before the root view was
// resized, the layout still follows the root view, and the next gesture starts from the view.
TEST_F(PlacedIn1024x600, AGestureBegunWhileFrozenOrLockedLeavesTheViewAloneWhenFreed)
{
    struct Case {
        const char* what;
        bool PluginViewPlacement::*block;
        bool blocked;
        std::function<void(PluginViewPlacement&, State)> step; // began, changed or an end
        QRectF next; // the frame after a later gesture's first step in a 800 x 600 root view
    };
    const auto pan = [](PluginViewPlacement& p, State s) {
        p.onPanGesture(s, s == State::began ? QPointF() : QPointF(40, 30));
    };
    const auto pinch = [](PluginViewPlacement& p, State s) { p.onPinchGesture(s, s == State::began ? 1 : 0.5); };
    const Case cases[] = {
        {"pan begun frozen", &PluginViewPlacement::isSizeable, false, pan, {40, 30, 800, 600}},
        {"pan begun locked", &PluginViewPlacement::touchesLocked, true, pan, {40, 30, 800, 600}},
        {"pinch begun frozen", &PluginViewPlacement::isSizeable, false, pinch, {200, 150, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginViewPlacement p;
        p.viewDidLayoutSubviews(bounds);
        p.onTapGesture();
        p.viewDidLayoutSubviews({640, 480});
        p.*c.block = c.blocked;
        c.step(p, State::began);
        c.step(p, State::changed);
        p.*c.block = !c.blocked;
        c.step(p, State::changed);
        expectFrame(p.frame(), 0, 0, 640, 480);
        EXPECT_FALSE(p.lockAutoLayout());
        p.viewDidLayoutSubviews({800, 600});
        expectFrame(p.frame(), 0, 0, 800, 600);
        c.step(p, State::ended);

        c.step(p, State::began);
        c.step(p, State::changed);
        expectFrame(p.frame(), c.next.x(), c.next.y(), c.next.width(), c.next.height());
        EXPECT_TRUE(p.lockAutoLayout());
        c.step(p, State::ended);
    }
}

TEST_F(PlacedIn1024x600, LockedTouchesBlockThePanUntilAPinchClearsThem)
{
    placement.touchesLocked = true; // the brightness slider was just moved
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {50, -20});
    expectFrame(placement.frame(), 112, 0, 800, 600);
    EXPECT_FALSE(placement.lockAutoLayout());

    placement.onPinchGesture(State::began, 1);
    EXPECT_FALSE(placement.touchesLocked);
    placement.onPinchGesture(State::ended, 1);
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {50, -20});
    expectFrame(placement.frame(), 162, -20, 800, 600);
}

TEST_F(PlacedIn1024x600, PanEndingWhileLockedReleasesTheLayout)
{
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {50, -20});
    placement.touchesLocked = true; // a control took the touches mid-pan
    placement.onPanGesture(State::cancelled, {50, -20});
    EXPECT_FALSE(placement.lockAutoLayout());
    EXPECT_TRUE(placement.touchesLocked);
    placement.viewDidLayoutSubviews(bounds);
    expectFrame(placement.frame(), 112, 0, 800, 600);
}

TEST_F(PlacedIn1024x600, CancelledPinchKeepsTheLastAppliedFrameAndItsStartFrame)
{
    pinch({1.25, 1.5});
    placement.onPinchGesture(State::cancelled, 1.5);
    EXPECT_FALSE(placement.lockAutoLayout());
    expectFrame(placement.frame(), -88, -150, 1200, 900);
    expectFrame(placement.controlFrame(), 112, 0, 800, 600);
}

TEST_F(PlacedIn1024x600, TapsClearTheLockAndTheSingleTapTakesTheFrame)
{
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {10, 10});
    placement.touchesLocked = true;
    placement.onTapGesture();
    EXPECT_FALSE(placement.touchesLocked);
    expectFrame(placement.controlFrame(), 122, 10, 800, 600);
    placement.touchesLocked = true;
    placement.onDoubleTapGesture(bounds);
    EXPECT_FALSE(placement.touchesLocked);
    EXPECT_TRUE(placement.lockAutoLayout()); // the double tap leaves the gesture's hold alone
    expectFrame(placement.frame(), 112, 0, 800, 600);
}

TEST(PluginViewPlacement, NonFiniteFramesNeverReachWidgetGeometry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(widgetGeometry({nan, 0, 10, 10}));
    EXPECT_FALSE(widgetGeometry({0, 0, inf, 10}));
    EXPECT_FALSE(widgetGeometry({0, 0, 10, 1e12}));
    EXPECT_EQ(widgetGeometry({-88, -150, 1200, 900}), QRect(-88, -150, 1200, 900));
    EXPECT_EQ(widgetGeometry({0.4, 0.6, 100.4, 100.2}), QRect(0, 1, 101, 100)); // edges rounded
    EXPECT_EQ(widgetGeometry({125 + 1.0 / 3, 10, 773 + 1.0 / 3, 580}), QRect(125, 10, 774, 580));

    PluginViewPlacement placement;
    placement.viewDidLayoutSubviews({1024, 600});
    placement.onPanGesture(State::began, {0, 0});
    placement.onPanGesture(State::changed, {nan, 5});
    expectFrame(placement.frame(), 112, 0, 800, 600);

    QWidget root;
    root.resize(1024, 600);
    QWidget plugin(&root);
    placement.setFrame({nan, 0, 1, 1});
    EXPECT_FALSE(placement.applyTo(&plugin));
    placement.centerpluginView({1024, 600});
    EXPECT_TRUE(placement.applyTo(&plugin));
    EXPECT_EQ(plugin.geometry(), QRect(112, 0, 800, 600));
}

TEST(PluginViewPlacement, DirectTransformsMoveAndScaleWithinTheirOwnBounds)
{
    QWidget root;
    QWidget view(&root);
    EXPECT_TRUE(doTranslationTransform(&view, {112, 0, 800, 600}, {50, -20}));
    EXPECT_EQ(view.geometry(), QRect(162, -20, 800, 600));
    struct Case {
        double scaling;
        bool applied;
    };
    // Width 1024 scaled: 0.25 gives 256 and 2 gives 2048, both accepted; 128 is not, unlike the pinch.
    for (const Case c : {Case{0.25, true}, Case{2.0, true}, Case{0.125, false}, Case{2.0 + 1.0 / 1024, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), false}}) {
        view.setGeometry(0, 0, 1, 1);
        EXPECT_EQ(doScalingTransform(&view, {0, 0, 1024, 768}, c.scaling), c.applied) << c.scaling;
        if (c.applied)
            EXPECT_EQ(view.width(), int(1024 * c.scaling));
        else
            EXPECT_EQ(view.geometry(), QRect(0, 0, 1, 1));
    }
}

} // namespace
