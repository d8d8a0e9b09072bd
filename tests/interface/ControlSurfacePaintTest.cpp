// The control surface keeps its drawn panel as an image and copies it into later paints: the copy
// must give the same pixels as a pass drawn in place, over any backdrop, and the panel is drawn
// again exactly when something changed it.

#include "tests/interface/ControlSurfaceFixture.h"

#include "src/interface/OrvBixMetersView.h"
#include "src/interface/PluginFrameEx.h"
#include "src/interface/drawing/DrawingContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QtTest/QTest>

using orv::test::ControlSurface;

namespace {

// An opaque backdrop whose every pixel differs from its neighbours, as the plate and whatever lies
// under a see-through panel may: rounding differences between copying and drawing would show.
QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * 13 + y * 5) % 256, (x + y * 11) % 256));
    return image;
}

// The panel drawn in place over the backdrop, as the surface drew it before it kept an image.
QImage drawnInPlace(OrvZelkProViewBase& model, QSize size)
{
    QImage image = backdrop(size);
    QPainter painter(&image);
    drawing::DrawingContext context(painter);
    model.drawMain(context, QRectF(QPointF(0, 0), QSizeF(size)), ResizingBehavior::aspectFit);
    return image;
}

// The surface's own paint over the backdrop, limited to `region` (empty: the whole view).
QImage painted(OrvZelkProView& view, const QRegion& region = {})
{
    QImage image = backdrop(view.size());
    view.render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
    return image;
}

// A surface that counts as shown (a hidden one draws nothing) but gets no window of its own, so
// only the paints of the test reach it.
class ShownSurface : public ControlSurface {
protected:
    void SetUp() override
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
    // Panel passes since the last call.
    int newPasses()
    {
        const int passes = view.panelPasses() - countedPasses_;
        countedPasses_ = view.panelPasses();
        return passes;
    }

private:
    int countedPasses_ = 0;
};

class PanelImage : public ShownSurface, public ::testing::WithParamInterface<QSize> {};

TEST_P(PanelImage, CopiesGiveThePixelsOfAPassInPlace)
{
    view.resize(GetParam());
    (void)newPasses();
    view.select(3); // some state that differs from a new panel's
    view.setGain(2, 0.3);
    view.setContrast(0.35);
    const QImage expected = drawnInPlace(model, GetParam());

    EXPECT_EQ(painted(view), expected);
    EXPECT_EQ(newPasses(), 1);
    // Another paint, such as a see-through view over the panel causes, copies the kept image.
    EXPECT_EQ(painted(view), expected);
    EXPECT_EQ(newPasses(), 0);

    // A partial repaint changes only its region, with the same pixels there.
    const QRect part(GetParam().width() / 5, GetParam().height() / 3, 61, 47);
    const QImage partial = painted(view, part);
    EXPECT_EQ(partial.copy(part), expected.copy(part));
    const QRect left(0, 0, part.left(), GetParam().height());
    EXPECT_EQ(partial.copy(left), backdrop(GetParam()).copy(left));
    EXPECT_EQ(newPasses(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelImage, ::testing::Values(QSize(512, 384), QSize(1024, 768), QSize(701, 389)));

// Every way the panel can change draws it again on the next paint, and shows the change.
TEST_F(ShownSurface, ChangesDrawThePanelAgain)
{
    view.resize(512, 384);
    (void)painted(view);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"parameter", [&] { view.setParameter(1005, 0.9f); }},
        {"gain arc", [&] { view.setGain(4, 0.8); }},
        {"colour", [&] { view.setMainColor(0.2, 0.9, 0.4); }},
        {"selection", [&] { view.select(5); }},
        {"solo", [&] { view.solo(2); }},
        {"unsolo", [&] { view.unsolo(2); }},
        {"resize", [&] { view.resize(600, 450); }},
    };
    (void)newPasses();
    for (const auto& item : changes) {
        item.change();
        EXPECT_EQ(painted(view), drawnInPlace(model, view.size())) << item.what;
        EXPECT_EQ(newPasses(), 1) << item.what;
    }
}

// A touch reads the mapping and touch areas of the last pass: a paint that only copies the image
// leaves what the pass recorded in place.
TEST_F(ShownSurface, CopiesKeepTheMappingTheLastPassRecorded)
{
    view.resize(1024, 768);
    (void)painted(view);
    ASSERT_EQ(model.viewScale, QSizeF(2, 2));
    model.viewScale = QSizeF(3, 3); // no pass would leave this
    (void)painted(view);
    EXPECT_EQ(model.viewScale, QSizeF(3, 3));
    view.setContrast(0.4);
    (void)painted(view);
    EXPECT_EQ(model.viewScale, QSizeF(2, 2));
}

// A paint at twice the view's pixel ratio keeps and copies device pixels just the same.
TEST_F(ShownSurface, AnotherPixelRatioGivesTheSamePixels)
{
    view.resize(512, 384);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    image.setDevicePixelRatio(2);
    QImage expected = image;
    {
        QPainter painter(&expected);
        drawing::DrawingContext context(painter);
        model.drawMain(context, QRectF(0, 0, 512, 384), ResizingBehavior::aspectFit);
    }
    (void)newPasses();
    for (int passes : {1, 0}) {
        QImage copy = image;
        view.render(&copy, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(newPasses(), passes);
    }
}

// Something new under the see-through panel (the plate's grey changed) changes the panel's own
// pixels where they are blended with it: the panel is drawn again over it.
TEST_F(ShownSurface, ANewBackdropDrawsThePanelAgain)
{
    view.resize(512, 384);
    (void)painted(view);
    (void)newPasses();
    QImage image(512, 384, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 90, 200));
    QImage expected = image;
    {
        QPainter painter(&expected);
        drawing::DrawingContext context(painter);
        model.drawMain(context, QRectF(0, 0, 512, 384), ResizingBehavior::aspectFit);
    }
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image, expected);
    EXPECT_EQ(newPasses(), 1);
}

// The editor's stack in a shown window: the plate, the surface and the see-through meters over
// both. A meter tick repaints the panel under the meters from what it kept; the window looks as it
// does when every view is drawn anew.
TEST(ControlSurfaceUnderMeters, AMeterTickCopiesThePanel)
{
    QWidget window;
    auto* plate = new PluginFrameEx(&window);
    auto* surface = new OrvZelkProView(&window);
    auto* meters = new OrvBixMetersView(&window);
    window.resize(1024, 768);
    for (QWidget* view : {static_cast<QWidget*>(plate), static_cast<QWidget*>(surface), static_cast<QWidget*>(meters)})
        view->setGeometry(window.rect());
    surface->setGain(3, 0.7);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    meters->repaint();

    const int passes = surface->panelPasses();
    meters->setCompressionValues(2, 0.3, 0.6);
    meters->repaint();
    EXPECT_EQ(surface->panelPasses(), passes);
    // What the window shows, as its backing store holds it.
    const auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    const QImage afterTick = shown();

    surface->setGain(3, 0.7); // the same value, but a request to draw the panel anew
    window.repaint();
    const QImage drawnAnew = shown();
    EXPECT_EQ(surface->panelPasses(), passes + 1);
    ASSERT_FALSE(afterTick.isNull());
    EXPECT_EQ(afterTick, drawnAnew);
}

} // namespace
