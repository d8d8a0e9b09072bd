// The 4:3 plug-in area: the frames for tall, wide, square and non-number sizes, and the guard that
// keeps sizes which are not numbers away from integer widget geometry.

#include "src/app/PluginAreaGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FramesCase {
    double w, h;
    QRectF area, editor;
};

void expectNear(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.005);
    EXPECT_NEAR(actual.y(), expected.y(), 0.005);
    EXPECT_NEAR(actual.width(), expected.width(), 0.005);
    EXPECT_NEAR(actual.height(), expected.height(), 0.005);
}

} // namespace

TEST(PluginAreaGeometry, TheLongerSideIsKeptAndTheAreaCentredInTheRootView)
{
    // Through centerPluginView() the request is the root view's own size.
    const FramesCase cases[] = {
        {1000, 600, {0, -75, 1000, 750}, {0, 0, 1000, 750}},
        {600, 1000, {-366.67, 0, 1333.33, 1000}, {0, 0, 1333.33, 1000}},
        {800, 800, {0, 100, 800, 600}, {0, 0, 800, 600}},
        {400, 300, {0, 0, 400, 300}, {0, 0, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const auto frames = pluginAreaFrames(c.w, c.h, QSizeF(c.w, c.h));
        expectNear(frames.pluginArea, c.area);
        expectNear(frames.editor, c.editor);
    }
    // The centring reads the root view, not the request.
    expectNear(pluginAreaFrames(400, 100, QSizeF(1000, 1000)).pluginArea, QRectF(0, 350, 400, 300));
}

TEST(PluginAreaGeometry, SizesThatAreNotNumbersTakeTheWideBranchAndNeverReachIntegers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [w, h] : {std::pair{nan, 600.0}, {nan, nan}, {inf, 600.0}, {600.0, inf}, {1e300, 1.0}}) {
        const auto frames = pluginAreaFrames(w, h, QSizeF(800, 600));
        EXPECT_FALSE(integerGeometry(frames.pluginArea).has_value()) << w << " " << h;
        EXPECT_FALSE(integerGeometry(frames.editor).has_value()) << w << " " << h;
    }
    // NaN compares false with everything: a height that is not a number takes the wide branch,
    // which only uses the width.
    const auto frames = pluginAreaFrames(600, nan, QSizeF(800, 600));
    EXPECT_EQ(integerGeometry(frames.pluginArea), QRect(0, 75, 600, 450));
    EXPECT_EQ(integerGeometry(frames.editor), QRect(0, 0, 600, 450));

    EXPECT_EQ(integerGeometry(QRectF(-366.67, 0.4, 1333.33, 999.6)), QRect(-367, 0, 1333, 1000));
}
