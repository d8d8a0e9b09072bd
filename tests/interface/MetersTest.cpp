// The five band meters: their geometry at four pixels a canvas point against closed forms, the
// clip of each meter, the view's change test and contrast.

#include "src/interface/AudioUnitViewController.h"
#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvBixMetersViewBase.h"
#include "tests/interface/RenderProbe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

using drawing::Color;
using drawing::DrawingContext;
using orv::test::colourAt;
using orv::test::sameColour;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double scale = 4; // device pixels per canvas point
constexpr std::array<double, 5> centreX{80, 168, 256, 344, 432};

const Color clear{0, 0, 0, 0};
const Color channel1{0.76, 0.29, 0.29, 0.6};
const Color channel2{0.234, 0.561, 0.172, 0.6};
const Color thresholdGrey{0.78, 0.78, 0.78, 0.2};
const Color contrastGrey{0.78, 0.78, 0.78, 1};

// A point of meter `band`'s 206 x 106 symbol on the 512 x 384 canvas: the symbol is stretched onto
// 88 x 45, flipped upside down, scaled by 0.9 and centred on (centre x, 80.5).
QPointF onCanvas(int band, QPointF symbol)
{
    const double x = symbol.x() * 88.0 / 206.0 - 44;
    const double y = 22.5 - symbol.y() * 45.0 / 106.0;
    return {centreX[band - 1] + 0.9 * x, 80.5 + 0.9 * y};
}

// A point (x0, y0) of an element that turns about `pivot` to show `value`: a value of 0.5 leaves
// it pointing down the symbol (up on screen); 0 turns it a quarter turn, 1 the other way.
QPointF turned(QPointF pivot, double value, QPointF point)
{
    const double angle = (2 * value - 1) * -90 * std::numbers::pi / 180;
    return {pivot.x() + point.x() * std::cos(angle) - point.y() * std::sin(angle),
            pivot.y() + point.x() * std::sin(angle) + point.y() * std::cos(angle)};
}

QImage drawMeters(OrvBixMetersViewBase& model, QSizeF view = {512 * scale, 384 * scale})
{
    return orv::test::renderCanvas(view, 1, [&](DrawingContext& context) {
        model.drawMain(context, QRectF(QPointF(0, 0), view), ResizingBehavior::aspectFit);
        EXPECT_EQ(context.savedStateCount(), 0);
    });
}

void setBand(OrvBixMetersViewBase& model, int band, double threshold, double meter1, double meter2, double meter3,
             double meter4)
{
    const auto& fields = OrvBixMetersViewBase::bandFields(band);
    model.*fields.threshold = threshold;
    model.*fields.meter1 = meter1;
    model.*fields.meter2 = meter2;
    model.*fields.meter3 = meter3;
    model.*fields.meter4 = meter4;
}

struct MeterCase {
    int band;
    double threshold, meter1, meter2, meter3, meter4;
};

} // namespace

TEST(MeterDrawing, NeedlesMarksThresholdAndHubLieWhereTheClosedFormsPutThem)
{
    // Angles far enough apart that no two elements share the sampled points.
    const MeterCase cases[] = {
        {1, 0.5, 0.0, 1.0, 0.25, 0.75},
        {2, 0.8, 0.2, 0.65, 0.4, 0.95},
        {3, 0.3, 0.9, 0.1, 0.6, 0.45},
        {4, 0.15, 0.6, 0.35, 0.85, 0.05},
        {5, 0.95, 0.45, 0.75, 0.1, 0.3},
    };
    OrvBixMetersViewBase model;
    for (const MeterCase& c : cases)
        setBand(model, c.band, c.threshold, c.meter1, c.meter2, c.meter3, c.meter4);
    const QImage image = drawMeters(model);
    QDir().mkpath(ORV_BUILD_DIR "/screenshots");
    image.save(ORV_BUILD_DIR "/screenshots/meters.png");
    EXPECT_EQ(model.viewScale, QSizeF(scale, scale));
    EXPECT_FLOAT_EQ(model.getScalingFactor(), float(scale));

    const QPointF needlePivot(103.5, 8.5);
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.band);
        const auto at = [&](QPointF symbol) { return colourAt(image, scale, onCanvas(c.band, symbol)); };
        // Needles: coloured from the middle to just short of the tip (radius 80), clear past the
        // round end.
        for (double radius : {40.0, 76.0}) {
            EXPECT_TRUE(sameColour(at(turned(needlePivot, c.meter1, {0, radius})), channel1, 0.02)) << radius;
            EXPECT_TRUE(sameColour(at(turned(needlePivot, c.meter2, {0, radius})), channel2, 0.02)) << radius;
        }
        EXPECT_LT(at(turned(needlePivot, c.meter1, {0, 86})).alpha, 0.05);
        EXPECT_LT(at(turned(needlePivot, c.meter2, {0, 86})).alpha, 0.05);
        // Output marks: dots centred between the needle tips and the rim.
        EXPECT_TRUE(sameColour(at(turned({103, 8.99}, c.meter3, {0.5, 87.01})), channel1, 0.02));
        EXPECT_TRUE(sameColour(at(turned({103, 8.98}, c.meter4, {0.5, 87.02})), channel2, 0.02));
        EXPECT_LT(at(turned({103, 8.99}, c.meter3, {0.5, 75})).alpha, 0.05);
        // Threshold line: faint, out to radius 90.5.
        for (double t : {0.5, 0.95})
            EXPECT_TRUE(sameColour(at(turned(needlePivot, c.threshold, {0.35 * t, 90.5 * t})), thresholdGrey, 0.02));
        // Hub and base line: opaque contrast grey.
        EXPECT_TRUE(sameColour(at({103, 9}), contrastGrey, 0.02));
        EXPECT_TRUE(sameColour(at({40, 3}), contrastGrey, 0.02));
        EXPECT_TRUE(sameColour(at({170, 3}), contrastGrey, 0.02));
    }
}

TEST(MeterDrawing, NothingIsDrawnOutsideTheFiveMeterRectanglesWhateverTheValues)
{
    const double values[] = {0, 0.5, 1, 1.5, 2, -0.5, -3.7, 1e6, -1e300, notANumber,
                             std::numeric_limits<double>::infinity()};
    constexpr double drawScale = 2;
    for (double value : values) {
        SCOPED_TRACE(value);
        OrvBixMetersViewBase model;
        for (int band = 1; band <= 5; ++band)
            setBand(model, band, value, value, value + 0.3 * band, value - 0.7, value * band);
        const QImage image = drawMeters(model, {512 * drawScale, 384 * drawScale});
        int strayPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QPointF canvas((x + 0.5) / drawScale, (y + 0.5) / drawScale);
                bool inside = false;
                for (double cx : centreX)
                    inside = inside
                             || QRectF(cx - 39.6, 60.25, 79.2, 40.5)
                                    .adjusted(-1 / drawScale, -1 / drawScale, 1 / drawScale, 1 / drawScale)
                                    .contains(canvas);
                if (!inside && image.pixelColor(x, y).alpha() != 0)
                    ++strayPixels;
            }
        EXPECT_EQ(strayPixels, 0);
    }
}

TEST(MeterDrawing, AValueThatIsNotANumberLeavesOnlyItsOwnElementUndrawn)
{
    OrvBixMetersViewBase model;
    setBand(model, 3, 0.8, notANumber, 0.25, std::numeric_limits<double>::infinity(), 0.6);
    const QImage image = drawMeters(model);
    const auto at = [&](QPointF symbol) { return colourAt(image, scale, onCanvas(3, symbol)); };
    // No first-channel needle anywhere on its possible circle, and no first-channel mark.
    for (double value = 0; value <= 1; value += 0.125)
        EXPECT_FALSE(sameColour(at(turned({103.5, 8.5}, value, {0, 60})), channel1, 0.1)) << value;
    EXPECT_FALSE(sameColour(at(turned({103, 8.99}, 0.5, {0.5, 87.01})), channel1, 0.1));
    // Everything else still drawn.
    EXPECT_TRUE(sameColour(at(turned({103.5, 8.5}, 0.25, {0, 60})), channel2, 0.02));
    EXPECT_TRUE(sameColour(at(turned({103, 8.98}, 0.6, {0.5, 87.02})), channel2, 0.02));
    EXPECT_TRUE(sameColour(at(turned({103.5, 8.5}, 0.8, {0.3, 80})), thresholdGrey, 0.02));
    EXPECT_TRUE(sameColour(at({103, 9}), contrastGrey, 0.02));
}

TEST(MeterDrawing, OutlinesDrawnFromKeptImagesMatchOutlinesDrawnInPlace)
{
    // View sizes that put the meters on whole and on fractional pixels, drawn twice to use the images.
    const QSizeF views[] = {{1024, 768}, {777, 500}, {300.5, 1000}};
    for (const QSizeF& view : views) {
        SCOPED_TRACE(view.width());
        OrvBixMetersViewBase direct, kept;
        direct.cachesOutline = false;
        direct.colorContrast = kept.colorContrast = Color{0.9, 0.4, 0.1, 0.8};
        const QImage expected = drawMeters(direct, view);
        drawMeters(kept, view);
        const QImage actual = drawMeters(kept, view);
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QColor a = expected.pixelColor(x, y), b = actual.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) > 1 || std::abs(a.green() - b.green()) > 1
                    || std::abs(a.blue() - b.blue()) > 1 || std::abs(a.alpha() - b.alpha()) > 1)
                    ++differing;
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(MeterDrawing, NeedlesStrokedInPiecesGiveThePixelsOfWholeStrokes)
{
    // Sizes with the meters on whole and on fractional pixels; every angle of a half turn and
    // beyond; the window's pixel format and the tests' deeper one.
    const QSizeF views[] = {{1024, 768}, {777, 500}, {300.5, 1000}};
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64_Premultiplied};
    for (const QSizeF& view : views)
        for (QImage::Format format : formats)
            for (double value = -0.25; value <= 1.25; value += 1.0 / 16) {
                SCOPED_TRACE(testing::Message() << view.width() << " format " << format << " value " << value);
                const auto draw = [&](bool inPieces) {
                    OrvBixMetersViewBase model;
                    model.strokesInPieces = inPieces;
                    for (int band = 1; band <= 5; ++band)
                        setBand(model, band, value + 0.01 * band, value + 0.003 * band, 1 - value, value, value + 0.1);
                    QImage image(view.toSize(), format);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    DrawingContext context(painter);
                    model.drawMain(context, QRectF(QPointF(0, 0), view), ResizingBehavior::aspectFit);
                    return image;
                };
                EXPECT_TRUE(draw(true) == draw(false));
            }
}

TEST(MeterView, RedrawsOnlyWhenAShownValueChanges)
{
    OrvBixMetersView view;
    auto& model = view.baseClass();
    int expected = 0;
    const auto redrew = [&](bool redraw) {
        expected += redraw ? 1 : 0;
        return view.redrawRequests() == expected;
    };

    view.setComprssionValues3(0.7, 0.7);
    EXPECT_TRUE(redrew(true));
    EXPECT_EQ(model.value3Meter1, 0.7);
    EXPECT_EQ(model.value3Meter2, 0.7);
    view.setComprssionValues3(0.7, 0.7);
    EXPECT_TRUE(redrew(false));
    view.setCompressionValues(3, 0.7, 0.7); // the correctly spelt name is the same operation
    EXPECT_TRUE(redrew(false));

    view.setPeakValues1(model.value1Meter3, 0.2); // one of the two differs
    EXPECT_TRUE(redrew(true));
    EXPECT_EQ(model.value1Meter4, 0.2);
    view.setPeakValues5(0.5, 0.5); // the values a new model shows
    EXPECT_TRUE(redrew(false));

    view.setComprssionValues2(notANumber, 0.5); // a stuck NaN redraws once, not on every tick
    EXPECT_TRUE(redrew(true));
    EXPECT_TRUE(std::isnan(model.value2Meter1));
    view.setComprssionValues2(notANumber, 0.5);
    EXPECT_TRUE(redrew(false));
    view.setComprssionValues2(0.4, 0.5);
    EXPECT_TRUE(redrew(true));

    view.setThreshold(2, 0.5); // the threshold redraws although unchanged
    EXPECT_TRUE(redrew(true));
    for (std::int64_t index : {0, 6, -1}) {
        view.setThreshold(index, 0.2);
        view.setCompressionValues(index, 0.1, 0.1);
        view.setPeakValues(index, 0.1, 0.1);
        EXPECT_TRUE(redrew(false)) << index;
    }
    for (int band = 1; band <= 5; ++band)
        EXPECT_EQ(model.*OrvBixMetersViewBase::bandFields(band).threshold, 0.5);

    // Each numbered setter reaches its own band only.
    view.setComprssionValues1(0.11, 0.12);
    view.setComprssionValues4(0.41, 0.42);
    view.setComprssionValues5(0.51, 0.52);
    view.setPeakValues2(0.23, 0.24);
    view.setPeakValues3(0.33, 0.34);
    view.setPeakValues4(0.43, 0.44);
    expected += 5;
    EXPECT_TRUE(redrew(true));
    EXPECT_EQ(model.value1Meter1 + model.value1Meter2, 0.11 + 0.12);
    EXPECT_EQ(model.value4Meter1 + model.value4Meter2, 0.41 + 0.42);
    EXPECT_EQ(model.value5Meter1 + model.value5Meter2, 0.51 + 0.52);
    EXPECT_EQ(model.value2Meter3 + model.value2Meter4, 0.23 + 0.24);
    EXPECT_EQ(model.value3Meter3 + model.value3Meter4, 0.33 + 0.34);
    EXPECT_EQ(model.value4Meter3 + model.value4Meter4, 0.43 + 0.44);
    EXPECT_EQ(model.value2Meter2, 0.5);
    EXPECT_EQ(model.value5Meter3, 0.5);
}

TEST(MeterView, ContrastSetsBothGreysAndTheDrawnOutline)
{
    OrvBixMetersView view;
    view.resize(512, 384);
    view.setContrast(0.25);
    EXPECT_EQ(view.baseClass().colorContrast, Color::grey(0.75));
    EXPECT_EQ(view.baseClass().colorContrastInverted, Color::grey(0.25));
    EXPECT_EQ(view.redrawRequests(), 1);

    const QImage image = orv::test::renderCanvas(QSizeF(512, 384), 1, [&](DrawingContext& context) {
        view.draw(context.painter());
    });
    EXPECT_TRUE(sameColour(colourAt(image, 1, onCanvas(1, {103, 9})), Color::grey(0.75), 0.02));
}

TEST(MeterView, DrawsNothingWhileHiddenAndPassesItsControllerOn)
{
    OrvBixMetersView view;
    view.resize(512, 384);
    view.hide();
    const QImage image = orv::test::renderCanvas(QSizeF(512, 384), 1, [&](DrawingContext& context) {
        view.draw(context.painter());
    });
    EXPECT_EQ(orv::test::inkBounds(image, 1, {}, 0), QRectF());

    AudioUnitViewController controller;
    view.setViewController(&controller);
    EXPECT_EQ(view.baseClass().viewController, &controller);
    EXPECT_EQ(view.audioUnit(), nullptr); // no unit made yet
    view.setViewController(nullptr);
    EXPECT_EQ(view.baseClass().viewController, nullptr);
}
