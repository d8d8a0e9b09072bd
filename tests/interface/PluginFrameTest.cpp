// The plug-in frame: one grey plate, inset two points from its frame, never scaled.

#include "src/interface/PluginFrameBaseEx.h"
#include "src/interface/PluginFrameEx.h"
#include "tests/interface/RenderProbe.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>

using drawing::Color;
using drawing::DrawingContext;
using orv::test::colourAt;
using orv::test::inkBounds;
using orv::test::sameColour;

TEST(PluginFrame, ThePlateFillsTheFrameInsideItsMargins)
{
    struct Case {
        QRectF frame;
        ResizingBehavior resizing;
        QRectF plate;
    };
    const Case cases[] = {
        {{0, 0, 200, 100}, ResizingBehavior::aspectFit, {2, 2, 196, 96}},
        {{10, 20, 100, 50}, ResizingBehavior::aspectFit, {12, 22, 96, 46}},
        {{10, 20, 100, 50}, ResizingBehavior::aspectFill, {12, 22, 96, 46}},
        {{10, 20, 100, 50}, ResizingBehavior::center, {12, 22, 96, 46}},
        {{10, 20, 100, 50}, ResizingBehavior::stretch, {12, 22, 96, 46}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "frame at (" << item.frame.x() << ", " << item.frame.y() << ") mode "
                                        << item.resizing.rawValue());
        PluginFrameBaseEx plate;
        plate.contrast = 0.15;
        plate.viewScale = QSizeF(5, 5);
        const QImage image = orv::test::renderCanvas({220, 120}, 2, [&](DrawingContext& context) {
            plate.draw(context, item.frame, item.resizing);
            EXPECT_EQ(context.savedStateCount(), 0);
        });
        EXPECT_TRUE(isSameRect(inkBounds(image, 2, {}, 0.5), item.plate));
        EXPECT_TRUE(sameColour(colourAt(image, 2, item.plate.center()), Color::grey(0.15)));
        // The corners are rounded: the plate's own corner pixel stays clear.
        EXPECT_TRUE(sameColour(colourAt(image, 2, item.plate.topLeft() + QPointF(0.25, 0.25)), Color{0, 0, 0, 0}));
        EXPECT_EQ(plate.viewScale, QSizeF(1, 1));
        EXPECT_EQ(plate.getScalingFactor(), 1.0f);
    }
}

TEST(PluginFrame, GreyFollowsContrastAndNotTheMainColour)
{
    for (double grey : {0.0, 0.5, 1.0}) {
        PluginFrameBaseEx plate;
        plate.contrast = grey;
        plate.mainColor = Color{1, 0, 0, 1};
        const QImage image = orv::test::renderCanvas(
            {100, 100}, 1, [&](DrawingContext& context) { plate.draw(context, QRectF(0, 0, 100, 100)); });
        EXPECT_TRUE(sameColour(colourAt(image, 1, {50, 50}), Color::grey(grey))) << grey;
    }
}

TEST(PluginFrame, AFrameWithoutRoomForAPlateDrawsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QRectF frames[] = {{0, 0, 0, 0}, {10, 10, 0, 50}, {10, 10, 50, -20}, {10, 10, 4, 40}, {0, 0, nan, 40}};
    for (const QRectF& frame : frames) {
        PluginFrameBaseEx plate;
        plate.viewScale = QSizeF(3, 3);
        const QImage image = orv::test::renderCanvas({100, 100}, 1, [&](DrawingContext& context) {
            plate.draw(context, frame);
            EXPECT_EQ(context.savedStateCount(), 0);
        });
        EXPECT_TRUE(inkBounds(image, 1).isEmpty());
        EXPECT_EQ(plate.viewScale, QSizeF(3, 3));
    }
}

TEST(PluginFrame, TheWidgetPaintsItsWholePlateEvenForAPartialRepaint)
{
    PluginFrameEx frame;
    frame.resize(200, 100);
    EXPECT_EQ(frame.contrast, 0.15f);
    EXPECT_EQ(frame.baseClass().contrast, 0.25); // until the first paint hands over the view's grey

    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only a small region is repainted; what lies in it must be the frame's plate, not a small
    // plate of its own with margins inside the region.
    // (render places the region's corner at the target offset.)
    frame.render(&image, QPoint(60, 30), QRegion(60, 30, 20, 20), QWidget::RenderFlags());
    const QColor inside = image.pixelColor(60, 30);
    EXPECT_NEAR(inside.redF(), 0.15, 0.01);
    EXPECT_NEAR(inside.alphaF(), 1, 0.01);
    EXPECT_EQ(image.pixelColor(59, 30).alpha(), 0); // outside the region nothing was painted
    // The view's single-precision grey arrives widened, not rounded to a double 0.15.
    EXPECT_EQ(frame.baseClass().contrast, static_cast<double>(0.15f));

    image.fill(Qt::transparent);
    frame.contrast = 0.75f;
    frame.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(1, 50).alpha(), 0); // the margin
    EXPECT_NEAR(image.pixelColor(100, 50).redF(), 0.75, 0.01);
}
