/*
 * Builds paths that refuse non-finite numbers. Every builder passes its numbers through accept(),
 * which marks the path undrawable on the first NaN or infinity and skips that step.
 * hasCurrentPoint_ records whether the path has a real start, which tells addArc() whether to move
 * or draw a line. Arcs come from arcSweep() and are built from cubic pieces computed here.
 */
#include "src/interface/drawing/BezierPath.h"

#include <cmath>
#include <numbers>

namespace drawing {

namespace {
constexpr double fullTurn = 2 * std::numbers::pi;
} // namespace

double arcSweep(double startAngle, double endAngle, bool clockwise)
{
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle))
        return 0;
    double difference = clockwise ? endAngle - startAngle : startAngle - endAngle;
    // Any request of a full turn or more is capped at exactly one circle.
    if (difference >= fullTurn) {
        difference = fullTurn;
    } else if (difference < 0) {
        // Wraps a negative difference into 0..2pi. Example: clockwise from 1 to 0.5 gives -0.5,
        // floor(-0.5 / 2pi) is -1, so the difference becomes about 5.78, the rest of the circle.
        difference -= std::floor(difference / fullTurn) * fullTurn;
        if (difference >= fullTurn) // rounding of a tiny negative difference
            difference = 0;
    }
    // The counterclockwise difference was taken as start minus end, so negating it gives
    // decreasing angles.
    return clockwise ? difference : -difference;
}

BezierPath::BezierPath()
{
    // Winding fill is set so that filling and contains() both use the non-zero rule.
    path_.setFillRule(Qt::WindingFill);
}

// Every number is checked, and finite_ never turns back to true. After one bad number, every later
// step is ignored, even one with finite arguments.
bool BezierPath::accept(std::initializer_list<double> numbers)
{
    for (double number : numbers)
        if (!std::isfinite(number))
            finite_ = false;
    return finite_;
}

BezierPath BezierPath::rect(const QRectF& rect)
{
    BezierPath path;
    if (path.accept({rect.x(), rect.y(), rect.width(), rect.height()})) {
        // Normalizing makes a rectangle with a negative width or height give the same shape as its
        // positive form.
        path.path_.addRect(rect.normalized());
        path.hasCurrentPoint_ = true;
    }
    return path;
}

BezierPath BezierPath::roundedRect(const QRectF& rect, double cornerRadius)
{
    BezierPath path;
    if (path.accept({rect.x(), rect.y(), rect.width(), rect.height(), cornerRadius})) {
        const QRectF area = rect.normalized();
        // The platform limits the corners to half the shorter side.
        const double radius = std::max(0.0, std::min(cornerRadius, std::min(area.width(), area.height()) / 2));
        path.path_.addRoundedRect(area, radius, radius);
        path.hasCurrentPoint_ = true;
    }
    return path;
}

BezierPath BezierPath::ovalIn(const QRectF& rect)
{
    BezierPath path;
    if (path.accept({rect.x(), rect.y(), rect.width(), rect.height()})) {
        path.path_.addEllipse(rect.normalized());
        path.hasCurrentPoint_ = true;
    }
    return path;
}

BezierPath BezierPath::arc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise)
{
    BezierPath path;
    // The path starts empty, so addArc() moves to the arc's start rather than drawing a line from
    // the origin.
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    return path;
}

void BezierPath::move(QPointF point)
{
    if (accept({point.x(), point.y()})) {
        path_.moveTo(point);
        hasCurrentPoint_ = true;
    }
}

void BezierPath::addLine(QPointF point)
{
    if (accept({point.x(), point.y()}))
        path_.lineTo(point);
}

void BezierPath::addCurve(QPointF to, QPointF controlPoint1, QPointF controlPoint2)
{
    if (accept({to.x(), to.y(), controlPoint1.x(), controlPoint1.y(), controlPoint2.x(), controlPoint2.y()}))
        path_.cubicTo(controlPoint1, controlPoint2, to);
}

void BezierPath::addArc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise)
{
    if (!accept({center.x(), center.y(), radius, startAngle, endAngle}))
        return;
    const QPointF start(center.x() + radius * std::cos(startAngle), center.y() + radius * std::sin(startAngle));
    // The arc's start is reached by a move on an empty path and by a straight line otherwise.
    if (!hasCurrentPoint_)
        move(start);
    else
        path_.lineTo(start);
    const double sweep = arcSweep(startAngle, endAngle, clockwise);
    // A zero sweep leaves only that move or line.
    if (sweep == 0)
        return;
    // Cubic pieces of at most a quarter turn each, with the usual handle length 4/3 tan(a/4) x r,
    // so that every piece starts and ends exactly on the circle (Qt's own arcTo lands a few
    // thousandths of a point off).
    const int pieces = static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9));
    const double step = sweep / pieces;
    const double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
    double angle = startAngle;
    for (int piece = 0; piece < pieces; ++piece) {
        // The last piece ends at startAngle + sweep itself, so summed steps cannot drift off the
        // requested end.
        const double next = piece + 1 == pieces ? startAngle + sweep : angle + step;
        const QPointF from(center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle));
        const QPointF to(center.x() + radius * std::cos(next), center.y() + radius * std::sin(next));
        // The handles run along the tangent (-sin, cos). A negative step makes the handle
        // negative, so they point backwards for counterclockwise arcs.
        const QPointF control1 = from + handle * QPointF(-std::sin(angle), std::cos(angle));
        const QPointF control2 = to - handle * QPointF(-std::sin(next), std::cos(next));
        path_.cubicTo(control1, control2, to);
        angle = next;
    }
}

void BezierPath::close()
{
    path_.closeSubpath();
}

void BezierPath::apply(const QTransform& transform)
{
    // A transform with a non-finite entry is not applied and leaves the path undrawable.
    if (accept({transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(), transform.dy()}))
        path_ = transform.map(path_);
    // The fill rule is set again after the path is replaced by its mapped copy.
    path_.setFillRule(Qt::WindingFill);
}

bool BezierPath::contains(QPointF point) const
{
    // An undrawable path, or a point with a non-finite coordinate, contains nothing.
    return finite_ && std::isfinite(point.x()) && std::isfinite(point.y()) && path_.contains(point);
}

} // namespace drawing
