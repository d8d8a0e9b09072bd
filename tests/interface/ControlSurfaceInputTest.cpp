// Gestures on a shown control surface through Qt's own mouse and touch simulation, at a size that
// fills the view and at one that letterboxes the panel.

#include "tests/interface/ControlSurfaceFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>

#include <memory>
#include <ostream>

using orv::test::CallLog;
using orv::test::ControlSurface;

namespace {

QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

struct ViewSize {
    QSize size;
    double scale; // view points per panel unit
    QPointF offset; // where the panel's origin lands
};

void PrintTo(const ViewSize& size, std::ostream* out) { *out << size.size.width() << " x " << size.size.height(); }

class Gestures : public ControlSurface, public ::testing::WithParamInterface<ViewSize> {
protected:
    void SetUp() override
    {
        view.resize(GetParam().size);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        (void)view.grab(); // one drawing pass records the panel's mapping and its touch areas
        ASSERT_EQ(model.viewScale, QSizeF(GetParam().scale, GetParam().scale));
        ASSERT_EQ(model.viewOffset, GetParam().offset);
        log.clear();
    }

    // The view point over a panel point. Events carry whole pixels, so the points used lie on the
    // pixel grid at both sizes.
    QPoint at(QPointF canvas) const { return (GetParam().offset + canvas * GetParam().scale).toPoint(); }

    // The log with its redraw requests dropped: what leaves the view.
    CallLog sent()
    {
        CallLog out;
        for (std::string& line : takeLog())
            if (line != "redraw")
                out.push_back(std::move(line));
        return out;
    }
};

const CallLog gainDrag{"event 1", "parameter 1005 0.56", "event 4096", "parameter 1005 0.6", "event 4096", "event 64"};

TEST_P(Gestures, AMouseDragTurnsAKnob)
{
    QTest::mousePress(&view, Qt::LeftButton, {}, at({72, 300}));
    EXPECT_TRUE(controller.touchesLocked);
    QTest::mouseMove(&view, at({84, 300}));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at({92, 300}));
    EXPECT_EQ(sent(), gainDrag);
    EXPECT_FALSE(controller.touchesLocked);
    EXPECT_FALSE(model.isGainActive);
}

TEST_P(Gestures, AHeldKnobIsWrittenOutAsAPicture)
{
    QTest::mousePress(&view, Qt::LeftButton, {}, at({72, 300}));
    QTest::mouseMove(&view, at({92, 300}));
    const QImage shot = view.grab().toImage();
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at({92, 300}));
    const std::string name = GetParam().offset.isNull() ? "filled" : "letterboxed";
    EXPECT_TRUE(shot.save(QString::fromStdString(ORV_BUILD_DIR "/control_surface_" + name + ".png")));
}

TEST_P(Gestures, ATouchDragTurnsAKnobOnce)
{
    QTest::touchEvent(&view, touchScreen()).press(0, at({72, 300}));
    QTest::touchEvent(&view, touchScreen()).move(0, at({84, 300}));
    QTest::touchEvent(&view, touchScreen()).release(0, at({92, 300}));
    QCoreApplication::processEvents();
    // No second run from mouse events made up from the same touch.
    EXPECT_EQ(sent(), gainDrag);
}

TEST_P(Gestures, ATapHitsTheControlUnderTheFinger)
{
    QTest::touchEvent(&view, touchScreen()).press(0, at({49, 359}));
    QTest::touchEvent(&view, touchScreen()).release(0, at({49, 359}));
    QTest::mouseClick(&view, Qt::LeftButton, {}, at({464, 359}));
    EXPECT_TRUE(model.isBypassActive);
    EXPECT_TRUE(model.isAuditionActive);
    EXPECT_EQ(delegate.parameters, (std::vector<std::pair<std::int64_t, float>>{{0, 1.0f}, {1, 1.0f}}));
}

TEST_P(Gestures, OnlyTheFirstFingerAndOneGestureAtATime)
{
    QTest::touchEvent(&view, touchScreen()).press(0, at({72, 300}));
    // A second finger on the bypass switch and a mouse press on the audition switch change nothing.
    QTest::touchEvent(&view, touchScreen()).stationary(0).press(1, at({49, 359}));
    QTest::mousePress(&view, Qt::LeftButton, {}, at({464, 359}));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at({464, 359}));
    QTest::touchEvent(&view, touchScreen()).move(0, at({84, 300})).release(1, at({49, 359}));
    QTest::touchEvent(&view, touchScreen()).release(0, at({92, 300}));
    EXPECT_EQ(sent(), gainDrag);
    EXPECT_FALSE(model.isBypassActive);
    EXPECT_FALSE(model.isAuditionActive);
}

TEST_P(Gestures, OtherButtonsAndMadeUpMouseEventsAreIgnored)
{
    QTest::mouseClick(&view, Qt::RightButton, {}, at({49, 359}));
    const QPointF point = at({49, 359});
    QMouseEvent fromTouch(QEvent::MouseButtonPress, point, view.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, touchScreen());
    QCoreApplication::sendEvent(&view, &fromTouch);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(model.isBypassActive);
}

TEST_P(Gestures, TouchCancelEndsTheGesture)
{
    QTest::touchEvent(&view, touchScreen()).press(0, at({72, 300}));
    QTest::touchEvent(&view, touchScreen()).move(0, at({84, 300}));
    QTouchEvent cancel(QEvent::TouchCancel, touchScreen());
    QCoreApplication::sendEvent(&view, &cancel);
    EXPECT_EQ(sent(), (CallLog{"event 1", "parameter 1005 0.56", "event 4096", "event 256"}));
    EXPECT_FALSE(controller.touchesLocked);
    EXPECT_FALSE(model.isGainActive);
    // A new gesture starts afresh.
    QTest::mouseClick(&view, Qt::LeftButton, {}, at({49, 359}));
    EXPECT_TRUE(model.isBypassActive);
}

TEST_P(Gestures, HidingTheViewDuringAPressCancels)
{
    QTest::mousePress(&view, Qt::LeftButton, {}, at({72, 300}));
    view.hide();
    EXPECT_EQ(sent(), (CallLog{"event 1", "event 256"}));
    EXPECT_FALSE(controller.touchesLocked);
    EXPECT_FALSE(model.isGainActive);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Gestures,
                         ::testing::Values(ViewSize{{1024, 768}, 2, {0, 0}}, ViewSize{{1000, 480}, 1.25, {180, 0}}),
                         [](const auto& info) { return info.index == 0 ? "Filled" : "Letterboxed"; });

} // namespace

namespace {

// Draws the view through its drawing entry into an image of its size.
void drawView(OrvZelkProView& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawing::DrawingContext context(painter);
    view.draw(context);
}

TEST_F(ControlSurface, AHiddenViewDrawsNothingAndAShownOneRecordsItsMapping)
{
    view.resize(1024, 768);
    ASSERT_TRUE(view.isHidden());
    drawView(view);
    EXPECT_EQ(model.viewScale, QSizeF(1, 1));

    view.show();
    drawView(view);
    EXPECT_EQ(model.viewScale, QSizeF(2, 2));
    EXPECT_EQ(model.viewOffset, QPointF(0, 0));
    // Back at the panel's own size the mapping is 1 again.
    view.resize(512, 384);
    drawView(view);
    EXPECT_EQ(model.viewScale, QSizeF(1, 1));
}

} // namespace
