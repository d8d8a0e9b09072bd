#include "src/interface/KnobBody.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Contour {
    QPointF start;
    int curves = 0;
    int lines = 0;
    std::vector<QPointF> points; // end and control points
    QPolygonF outline;           // flattened
};

std::vector<Contour> contoursOf(const QPainterPath& path)
{
    std::vector<Contour> contours;
    for (int index = 0; index < path.elementCount(); ++index) {
        const QPainterPath::Element element = path.elementAt(index);
        if (element.isMoveTo()) {
            contours.push_back({QPointF(element), 0, 0, {QPointF(element)}, {}});
        } else if (element.isLineTo()) {
            ++contours.back().lines;
            contours.back().points.emplace_back(element);
        } else if (element.isCurveTo()) {
            ++contours.back().curves;
            for (int part = 0; part < 3; ++part)
                contours.back().points.emplace_back(path.elementAt(index + part));
            index += 2;
        }
    }
    // Flattened at a thousand times the size, for many points, then brought back.
    const QList<QPolygonF> outlines = path.toSubpathPolygons(QTransform::fromScale(1000, 1000));
    for (std::size_t index = 0; index < contours.size() && index < std::size_t(outlines.size()); ++index)
        contours[index].outline = QTransform::fromScale(0.001, 0.001).map(outlines[static_cast<qsizetype>(index)]);
    return contours;
}

// Positive when the outline runs clockwise on screen (y growing downwards).
double signedArea(const QPolygonF& outline)
{
    double sum = 0;
    for (qsizetype index = 0; index < outline.size(); ++index) {
        const QPointF a = outline[index], b = outline[(index + 1) % outline.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

} // namespace

TEST(KnobBody, TwoOppositeContoursWithinTheirBounds)
{
    const drawing::BezierPath body = makeKnobBodyPath();
    const std::vector<Contour> contours = contoursOf(body.qtPath());
    ASSERT_EQ(contours.size(), 2u);

    const Contour& outer = contours[0];
    EXPECT_EQ(outer.start, QPointF(-0.15, -23.72));
    EXPECT_EQ(outer.curves, 23);
    EXPECT_EQ(outer.lines, 1);
    EXPECT_GT(signedArea(outer.outline), 0);
    const Contour& inner = contours[1];
    EXPECT_EQ(inner.start, QPointF(-0.14, -23.18));
    EXPECT_EQ(inner.curves, 23);
    EXPECT_EQ(inner.lines, 7);
    EXPECT_LT(signedArea(inner.outline), 0);

    struct Bounds {
        double left, right, top, bottom;
    };
    const auto within = [](const Contour& contour, Bounds bounds) {
        for (const QPointF& point : contour.points) {
            EXPECT_GE(point.x(), bounds.left) << point.x() << ", " << point.y();
            EXPECT_LE(point.x(), bounds.right) << point.x() << ", " << point.y();
            EXPECT_GE(point.y(), bounds.top) << point.x() << ", " << point.y();
            EXPECT_LE(point.y(), bounds.bottom) << point.x() << ", " << point.y();
        }
    };
    within(outer, {-24.03, 23.73, -23.72, 22.97});
    within(inner, {-23.48, 23.17, -23.18, 22.35});

    // The two contours run about half a point apart, so a fill paints a narrow band only.
    EXPECT_TRUE(body.contains(QPointF(0, -23.45)));
    EXPECT_FALSE(body.contains(QPointF(0, 0)));
    EXPECT_FALSE(body.contains(QPointF(0, -22.9)));
}

TEST(KnobBody, SevenLobesWithNotchesWhereTheyBelong)
{
    const std::vector<Contour> contours = contoursOf(makeKnobBodyPath().qtPath());
    ASSERT_FALSE(contours.empty());
    // Radius of the outer contour by angle, one sample a degree (from -180 to 179).
    std::vector<double> radius(360, 0);
    const QPolygonF& outline = contours[0].outline;
    const double toDegrees = 180 / std::numbers::pi;
    for (qsizetype index = 0; index + 1 < outline.size(); ++index) {
        // Every whole degree that this short piece of the outline crosses takes its radius there.
        const QPointF a = outline[index], b = outline[index + 1];
        const double from = std::atan2(a.y(), a.x()) * toDegrees;
        double to = std::atan2(b.y(), b.x()) * toDegrees;
        if (to < from - 180)
            to += 360;
        for (double degree = std::ceil(from); degree <= to; ++degree) {
            const double t = to > from ? (degree - from) / (to - from) : 0;
            const QPointF point = a + t * (b - a);
            radius[static_cast<std::size_t>((static_cast<int>(degree) + 180 + 720) % 360)] = std::hypot(point.x(), point.y());
        }
    }
    for (double r : radius)
        ASSERT_GT(r, 0); // every degree has a sample
    const auto at = [&](int degree) { return radius[static_cast<std::size_t>((degree + 180 + 720) % 360)]; };
    // Each notch is the deepest point within 20 degrees of where it belongs; between two notches the
    // outline rises to a lobe.
    const int expected[] = {-168, -116, -66, -14, 38, 92, 142, 192};
    for (std::size_t index = 0; index < 7; ++index) {
        int deepest = expected[index];
        for (int degree = expected[index] - 20; degree <= expected[index] + 20; ++degree)
            if (at(degree) < at(deepest))
                deepest = degree;
        EXPECT_NEAR(deepest, expected[index], 5);
        EXPECT_GE(at(deepest), 19.6);
        EXPECT_LE(at(deepest), 20.7);
        const int lobe = (expected[index] + expected[index + 1]) / 2;
        EXPECT_GE(at(lobe), 23.5) << "lobe at " << lobe;
    }
    // The pointer's direction lies on a lobe.
    EXPECT_GE(radius[90], 23.6);
    for (double r : radius)
        EXPECT_LE(r, 24.03);
}
