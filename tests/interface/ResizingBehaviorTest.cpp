/*
 * Tests the resizing modes that map a canvas rectangle into a target rectangle: the rectangle each
 * mode returns, the scale and top-left offset it writes into an object passed as a third argument,
 * the early return for equal or zero-size targets, and conversion to and from raw integers.
 * Recorder carries only the viewScale and viewOffset members that apply writes. The last test
 * checks that the panel model receives the same writes through its own mode type.
 */
#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/ResizingBehavior.h"

#include <gtest/gtest.h>

#include <QSizeF>

#include <optional>

namespace {

// Starts at scale 1 and offset 0, the values a view at its design size records.
struct Recorder {
    QSizeF viewScale{1, 1};
    QPointF viewOffset{0, 0};
};

// Rectangles are compared as text so a failure prints all four values; std::to_string keeps six
// decimals, so smaller differences compare equal.
std::string describe(const QRectF& rect)
{
    return "(" + std::to_string(rect.x()) + ", " + std::to_string(rect.y()) + ", " + std::to_string(rect.width())
         + ", " + std::to_string(rect.height()) + ")";
}

} // namespace

TEST(ResizingBehavior, MapsTheCanvasIntoTheTargetAndRecordsTheScale)
{
    const QRectF panel(0, 0, 512, 384);
    struct Case {
        ResizingBehavior mode;
        QRectF canvas;
        QRectF target;
        QRectF result;
        QSizeF scale;
    };
    // Worked cases: aspectFit of 512 x 384 into 1024 x 1024 uses min(2, 2.67) = 2, giving 1024 x
    // 768 centred at y = (1024 - 768) / 2 = 128. aspectFill into 1024 x 576 uses max(2, 1.5) = 2,
    // so y = (576 - 768) / 2 = -96. center keeps 512 x 384 at ((1024 - 512) / 2, (1024 - 384) / 2)
    // = (256, 320).
    const Case cases[] = {
        {ResizingBehavior::aspectFit, panel, {0, 0, 1024, 1024}, {0, 128, 1024, 768}, {2, 2}},
        {ResizingBehavior::aspectFit, panel, {0, 0, 1024, 576}, {128, 0, 768, 576}, {1.5, 1.5}},
        {ResizingBehavior::aspectFit, panel, {0, 0, 1024, 384}, {256, 0, 512, 384}, {1, 1}},
        {ResizingBehavior::aspectFit, panel, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {2, 2}},
        {ResizingBehavior::aspectFit, {0, 0, 512, 64}, {0, 0, 1024, 256}, {0, 64, 1024, 128}, {2, 2}},
        {ResizingBehavior::aspectFill, panel, {0, 0, 1024, 576}, {0, -96, 1024, 768}, {2, 2}},
        {ResizingBehavior::aspectFill, panel, {0, 0, 1024, 384}, {0, -192, 1024, 768}, {2, 2}},
        {ResizingBehavior::stretch, panel, {10, 20, 256, 768}, {10, 20, 256, 768}, {0.5, 2}},
        {ResizingBehavior::stretch, panel, {10, 20, 300, 100}, {10, 20, 300, 100}, {300.0 / 512, 100.0 / 384}},
        {ResizingBehavior::center, panel, {0, 0, 1024, 1024}, {256, 320, 512, 384}, {1, 1}},
        {ResizingBehavior::center, panel, {0, 0, 1024, 768}, {256, 192, 512, 384}, {1, 1}},
        // Negative sizes: the factors are positive and the result is centred on the area covered.
        {ResizingBehavior::aspectFit, panel, {100, 0, -256, 192}, {-156, 0, 256, 192}, {0.5, 0.5}},
        {ResizingBehavior::stretch, panel, {0, 100, 256, -192}, {0, -92, 256, 192}, {0.5, 0.5}},
        {ResizingBehavior::aspectFit, {512, 384, -512, -384}, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode.rawValue()) + " into " + describe(c.target));
        // The two-argument and recording overloads must return the same rectangle, and the
        // recorded offset must be that rectangle's top-left corner.
        EXPECT_EQ(describe(c.mode.apply(c.canvas, c.target)), describe(c.result));
        Recorder recorder;
        const QRectF recorded = c.mode.apply(c.canvas, c.target, recorder);
        EXPECT_EQ(describe(recorded), describe(c.result));
        EXPECT_DOUBLE_EQ(recorder.viewScale.width(), c.scale.width());
        EXPECT_DOUBLE_EQ(recorder.viewScale.height(), c.scale.height());
        EXPECT_EQ(recorder.viewOffset, c.result.topLeft());
    }
}

TEST(ResizingBehavior, EqualAndZeroTargetsGiveBackTheCanvas)
{
    const QRectF panel(0, 0, 512, 384);
    for (ResizingBehavior mode : {ResizingBehavior::aspectFit, ResizingBehavior::aspectFill,
                                  ResizingBehavior::stretch, ResizingBehavior::center}) {
        EXPECT_EQ(describe(mode.apply(panel, panel)), describe(panel));
        EXPECT_EQ(describe(mode.apply(panel, QRectF(0, 0, 0, 0))), describe(panel));

        // After a pass at another size, a view back at its design size records scale 1 again, so
        // touches are not mapped with the old factor; a view with no area keeps what it had.
        Recorder recorder;
        // Stretching into 1024 x 768 first records (2, 2), so the following calls show whether
        // each one overwrites the scale.
        ResizingBehavior(ResizingBehavior::stretch).apply(panel, QRectF(0, 0, 1024, 768), recorder);
        ASSERT_NE(recorder.viewScale, QSizeF(1, 1));
        // A zero-size target returns before anything is recorded.
        mode.apply(panel, QRectF(0, 0, 0, 0), recorder);
        EXPECT_NE(recorder.viewScale, QSizeF(1, 1));
        mode.apply(panel, panel, recorder);
        EXPECT_EQ(recorder.viewScale, QSizeF(1, 1));
        EXPECT_EQ(recorder.viewOffset, QPointF(0, 0));
    }
    // Equality is exact: a frame a hair off the canvas is mapped, not returned.
    const QRectF almost(0, 0, 512 + 1e-10, 384);
    ASSERT_TRUE(almost == panel); // QRectF's own comparison would have taken the early return
    // center offsets x by (512 + 1e-10 - 512) / 2, a positive value.
    EXPECT_GT(ResizingBehavior(ResizingBehavior::center).apply(panel, almost).x(), 0);
}

TEST(ResizingBehavior, RawValues)
{
    // Raw values 0 to 3 map to modes and back unchanged; 4 and -1 give no mode, and a
    // default-constructed value is aspectFit.
    for (int raw = 0; raw < 4; ++raw) {
        const std::optional<ResizingBehavior> mode = ResizingBehavior::fromRawValue(raw);
        ASSERT_TRUE(mode.has_value());
        EXPECT_EQ(mode->rawValue(), raw);
    }
    EXPECT_EQ(ResizingBehavior::fromRawValue(ResizingBehavior::stretch)->mode(), ResizingBehavior::stretch);
    EXPECT_FALSE(ResizingBehavior::fromRawValue(4).has_value());
    EXPECT_FALSE(ResizingBehavior::fromRawValue(-1).has_value());
    EXPECT_EQ(ResizingBehavior().mode(), ResizingBehavior::aspectFit);
}

TEST(ResizingBehavior, ThePanelModelRecordsItsScaleAndOffset)
{
    OrvZelkProViewBase model;
    EXPECT_EQ(model.viewScale, QSizeF(1, 1));
    EXPECT_EQ(model.getScalingFactor(), 1.0f);
    OrvZelkProViewBase::ResizingBehavior0 mode = OrvZelkProViewBase::ResizingBehavior0::aspectFit;
    // Same mapping as the first aspectFit case, so the model should record scale 2 and offset (0,
    // 128).
    mode.apply(QRectF(0, 0, 512, 384), QRectF(0, 0, 1024, 1024), model);
    EXPECT_EQ(model.viewScale, QSizeF(2, 2));
    EXPECT_EQ(model.viewOffset, QPointF(0, 128));
    // The drag factor follows the width alone.
    OrvZelkProViewBase::ResizingBehavior0(OrvZelkProViewBase::ResizingBehavior0::stretch)
        .apply(QRectF(0, 0, 512, 384), QRectF(0, 0, 1024, 192), model);
    // Stretching into 1024 x 192 gives 1024 / 512 = 2 across and 192 / 384 = 0.5 down.
    EXPECT_EQ(model.viewScale, QSizeF(2, 0.5));
    EXPECT_EQ(model.getScalingFactor(), 2.0f);
}
