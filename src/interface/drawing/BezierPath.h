#pragma once
// A path with its own line attributes, like the platform's bezier path: the shapes the editor
// draws and the areas its touches are tested against.
//
// Angles are in radians, measured from +x towards +y; y grows downwards, so -pi/2 points straight
// up and a clockwise arc (on screen) runs through increasing angles.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace drawing {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// The signed sweep, in radians, of an arc from `startAngle` to `endAngle` in the given direction
// (positive: increasing angles, clockwise on screen). Equal angles sweep nothing; an end that lies
// behind the start in the arc's direction sweeps the rest of the circle; a difference of a full
// turn or more sweeps one full circle. Non-finite angles sweep nothing.
double arcSweep(double startAngle, double endAngle, bool clockwise);

// A value type: copies are independent, and every operation may run on any thread that owns the
// object. [any thread]
class BezierPath {
public:
    BezierPath(); // empty: draws nothing and contains no point

    static BezierPath rect(const QRectF& rect);
    static BezierPath roundedRect(const QRectF& rect, double cornerRadius);
    static BezierPath ovalIn(const QRectF& rect);
    static BezierPath arc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise);

    void move(QPointF point);
    void addLine(QPointF point);
    void addCurve(QPointF to, QPointF controlPoint1, QPointF controlPoint2);
    // Joins the current point to the arc's start with a straight line (on an empty path it moves
    // there instead), then adds the arc.
    void addArc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();
    // Maps every point of the path through `transform`.
    void apply(const QTransform& transform);

    // Hit test under the non-zero winding rule. An empty or undrawable path contains nothing.
    bool contains(QPointF point) const;
    bool isEmpty() const { return path_.isEmpty(); }
    QRectF bounds() const { return path_.boundingRect(); }
    QPointF currentPoint() const { return path_.currentPosition(); }
    // False once any non-finite number was given to the path: such a path is never drawn.
    bool isDrawable() const { return finite_; }
    const QPainterPath& qtPath() const { return path_; }

    // Stroke attributes, with the platform's defaults: butt cap, miter join, miter limit 10 (the
    // ratio of the miter's length to the line width).
    double lineWidth = 1;
    LineCap lineCapStyle = LineCap::butt;
    LineJoin lineJoinStyle = LineJoin::miter;
    double miterLimit = 10;

private:
    bool accept(std::initializer_list<double> numbers);

    QPainterPath path_;
    bool hasCurrentPoint_ = false; // (a QPainterPath always has one, at (0, 0) if nothing else)
    bool finite_ = true;
};

} // namespace drawing
