#include "src/interface/drawing/BezierPath.h"

#include <cmath>
#include <numbers>

namespace drawing {

namespace {
constexpr double fullTurn = 2 * std::numbers::pi;
constexpr double degreesPerRadian = 180 / std::numbers::pi;
} // namespace

double arcSweep(double startAngle, double endAngle, bool clockwise)
{
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle))
        return 0;
    double difference = clockwise ? endAngle - startAngle : startAngle - endAngle;
    if (difference >= fullTurn)
        difference = fullTurn;
    else if (difference < 0)
        difference -= std::floor(difference / fullTurn) * fullTurn;
    if (difference >= fullTurn) // rounding of a tiny negative difference
        difference = 0;
    return clockwise ? difference : -difference;
}

BezierPath::BezierPath()
{
    path_.setFillRule(Qt::WindingFill);
}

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
    if (path.accept({rect.x(), rect.y(), rect.width(), rect.height()}))
        path.path_.addRect(rect.normalized());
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
    }
    return path;
}

BezierPath BezierPath::ovalIn(const QRectF& rect)
{
    BezierPath path;
    if (path.accept({rect.x(), rect.y(), rect.width(), rect.height()}))
        path.path_.addEllipse(rect.normalized());
    return path;
}

BezierPath BezierPath::arc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise)
{
    BezierPath path;
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    return path;
}

void BezierPath::move(QPointF point)
{
    if (accept({point.x(), point.y()}))
        path_.moveTo(point);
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
    if (path_.isEmpty())
        path_.moveTo(start);
    else
        path_.lineTo(start);
    const double sweep = arcSweep(startAngle, endAngle, clockwise);
    if (sweep == 0)
        return;
    // Qt counts degrees anticlockwise on screen; ours grow clockwise, hence the signs.
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    path_.arcTo(box, -startAngle * degreesPerRadian, -sweep * degreesPerRadian);
}

void BezierPath::close()
{
    path_.closeSubpath();
}

void BezierPath::apply(const QTransform& transform)
{
    if (accept({transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(), transform.dy()}))
        path_ = transform.map(path_);
    path_.setFillRule(Qt::WindingFill);
}

bool BezierPath::contains(QPointF point) const
{
    return finite_ && std::isfinite(point.x()) && std::isfinite(point.y()) && path_.contains(point);
}

} // namespace drawing
