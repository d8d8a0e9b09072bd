#include "src/interface/drawing/DrawingContext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace drawing {

namespace {

Qt::PenCapStyle qtCap(LineCap cap)
{
    switch (cap) {
    case LineCap::butt: return Qt::FlatCap;
    case LineCap::round: return Qt::RoundCap;
    case LineCap::square: return Qt::SquareCap;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle qtJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::miter: return Qt::MiterJoin;
    case LineJoin::round: return Qt::RoundJoin;
    case LineJoin::bevel: return Qt::BevelJoin;
    }
    return Qt::MiterJoin;
}

Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::left: return Qt::AlignLeft;
    case TextAlignment::center: return Qt::AlignHCenter;
    case TextAlignment::right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// Qt leaves zero-length dashes out entirely, where the platform still draws their caps; a dash
// this short (in pen widths) draws the same dot without moving the pattern measurably.
constexpr double shortestDash = 1e-4;

// Lays `text` out for a box `width` units wide, line under line with the given metrics (or the
// face's own); returns the block's height.
double layOut(QTextLayout& layout, double width, const LineMetrics& metrics, TextAlignment alignment = TextAlignment::left)
{
    QTextOption option(qtAlignment(alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    const bool ownMetrics = metrics.ascent > 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (ownMetrics) {
            line.setPosition(QPointF(0, height + metrics.ascent - line.ascent())); // baseline at ascent
            height += metrics.ascent + metrics.descent;
        } else {
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
    }
    layout.endLayout();
    return height;
}

// Spans a band of rows may hold and stay on the painting thread (Qt hands over from about 96),
// and the most rows a band takes.
constexpr double spansABand = 80;
constexpr int largestBand = 16;
// Rows of an upright line's piece: such a line makes three spans a row (two edges and the inside).
constexpr double rowsAnUprightPiece = 24;
// Strokes larger than this (a view of many thousand pixels) are stroked whole.
constexpr double largestBandedStroke = 4096;
// Coordinates beyond this are no pixels of a view.
constexpr double largestPixelCoordinate = 1 << 28;

QString withLineSeparators(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

DrawingContext::DrawingContext(QPainter& painter, FontBook* fonts)
    : painter_(painter), fonts_(fonts != nullptr ? fonts : &FontBook::shared()), states_(1)
{
    // A painter that is not painting has nothing to draw on: draw nothing rather than have Qt warn
    // on every call.
    states_.front().suppressed = !painter_.isActive();
    if (painter_.isActive()) {
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setRenderHint(QPainter::TextAntialiasing, true);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
}

DrawingContext::~DrawingContext()
{
    while (savedStateCount() > 0)
        restoreGState();
}

void DrawingContext::saveGState()
{
    states_.push_back(state());
    // An inactive painter keeps no state (Qt warns on every save and restore): only this
    // context's own state is kept then, and its restore asks nothing of the painter.
    states_.back().painterSaved = painter_.isActive();
    if (states_.back().painterSaved)
        painter_.save();
}

void DrawingContext::restoreGState()
{
    if (savedStateCount() <= 0)
        return;
    const bool painterSaved = states_.back().painterSaved;
    states_.pop_back();
    if (painterSaved && painter_.isActive())
        painter_.restore();
}

bool DrawingContext::accept(std::initializer_list<double> numbers)
{
    for (double number : numbers)
        if (!std::isfinite(number))
            state().suppressed = true;
    return !state().suppressed;
}

bool DrawingContext::isDrawing() const
{
    return !states_.back().suppressed && painter_.worldTransform().isInvertible();
}

void DrawingContext::translateBy(double tx, double ty)
{
    if (accept({tx, ty}))
        painter_.translate(tx, ty);
}

void DrawingContext::scaleBy(double sx, double sy)
{
    if (accept({sx, sy}))
        painter_.scale(sx, sy);
}

void DrawingContext::rotate(double radians)
{
    if (accept({radians}))
        painter_.rotate(radians * 180 / std::numbers::pi);
}

void DrawingContext::clip(const QRectF& rect)
{
    if (accept({rect.x(), rect.y(), rect.width(), rect.height()}))
        painter_.setClipRect(rect.normalized(), Qt::IntersectClip);
}

void DrawingContext::setLineDash(double phase, std::vector<double> lengths)
{
    state().dashPhase = phase;
    state().dashLengths = std::move(lengths);
}

void DrawingContext::beginCanvas(const QRectF& canvas, const QRectF& mapped)
{
    saveGState();
    translateBy(mapped.left(), mapped.top());
    scaleBy(mapped.width() / canvas.width(), mapped.height() / canvas.height());
}

QRect DrawingContext::pixelsTouched(const QRectF& area)
{
    for (double coordinate : {area.left(), area.top(), area.right(), area.bottom()})
        if (!(std::abs(coordinate) < largestPixelCoordinate))
            return {};
    return QRect(QPoint(static_cast<int>(std::floor(area.left())) - 1, static_cast<int>(std::floor(area.top())) - 1),
                 QPoint(static_cast<int>(std::ceil(area.right())), static_cast<int>(std::ceil(area.bottom()))));
}

void DrawingContext::fill(const BezierPath& path, const Color& color)
{
    if (!isDrawing() || !path.isDrawable() || path.isEmpty())
        return;
    painter_.fillPath(path.qtPath(), color.toQColor());
}

void DrawingContext::stroke(const BezierPath& path, const Color& color)
{
    if (!isDrawing() || !path.isDrawable() || path.isEmpty() || !std::isfinite(path.lineWidth))
        return;
    const double width = std::max(0.0, path.lineWidth);
    QPen pen(QBrush(color.toQColor()), width, Qt::SolidLine, qtCap(path.lineCapStyle), qtJoin(path.lineJoinStyle));
    // Qt measures the miter from the join point in pen widths; the platform measures the whole
    // miter length against the line width.
    pen.setMiterLimit(std::isfinite(path.miterLimit) ? path.miterLimit / 2 : 5);

    const State& current = state();
    bool dashed = false;
    QList<qreal> pattern;
    for (double length : current.dashLengths)
        if (std::isfinite(length) && length > 0)
            dashed = true;
    if (dashed) {
        // Qt's dash lengths are in pen widths, the platform's in user units.
        const double unit = width > 0 ? width : 1;
        for (double length : current.dashLengths)
            pattern.append((std::isfinite(length) ? std::max(0.0, length) : 0) / unit);
        if (pattern.size() % 2 == 1) // an odd list repeats with on and off exchanged
            pattern.append(pattern);
        // A dash too short to show is lengthened and the gap after it shortened by as much, so
        // the pattern keeps its period and the last dot of a line still lands on its end.
        for (qsizetype index = 0; index + 1 < pattern.size(); index += 2)
            if (pattern[index] < shortestDash) {
                const double added = shortestDash - pattern[index];
                pattern[index] = shortestDash;
                pattern[index + 1] = std::max(shortestDash, pattern[index + 1] - added);
            }
        pen.setDashPattern(pattern);
        if (std::isfinite(current.dashPhase))
            pen.setDashOffset(current.dashPhase / unit);
    }
    painter_.strokePath(path.qtPath(), pen);
}

void DrawingContext::strokeInRowBands(const BezierPath& path, const Color& color)
{
    if (!isDrawing() || !path.isDrawable() || path.isEmpty() || !std::isfinite(path.lineWidth)) {
        stroke(path, color);
        return;
    }
    const QTransform world = painter_.worldTransform();
    const QTransform device = painter_.deviceTransform();
    const double reach = std::max(0.0, path.lineWidth);
    const QRectF bounds = device.mapRect(path.qtPath().boundingRect().adjusted(-reach, -reach, reach, reach));
    if (!(bounds.width() <= largestBandedStroke && bounds.height() <= largestBandedStroke)) {
        stroke(path, color);
        return;
    }
    const QPainterPath& line = path.qtPath();
    const QPointF start = line.elementAt(0);
    const QPointF end = line.elementAt(line.elementCount() - 1);
    const QPointF direction = device.map(end) - device.map(start);
    const bool straight = line.elementCount() == 2;
    const bool upright = std::abs(direction.x()) < 1e-9;

    // An upright straight line with butt ends is cut into pieces of itself that meet on whole
    // device rows: the same pixels, without a clip to set for each. (Dashes would start again in
    // every piece.)
    if (straight && upright && path.lineCapStyle == LineCap::butt && state().dashLengths.empty()) {
        strokeUprightInPieces(path, color);
        return;
    }

    // Qt fills the outline of one straight piece without round ends as a convex polygon, through a
    // scan converter whose slanted edges come out differently when the rows are clipped: such a
    // line is cut only when it runs straight down or across the device.
    if (straight && path.lineCapStyle != LineCap::round && !(upright || std::abs(direction.y()) < 1e-9)) {
        stroke(path, color);
        return;
    }
    // What lies between the world and the device (a widget's place in its window) must be a
    // whole-pixel shift for a band to be clipped to whole pixels; worked out through the world's
    // inverse it comes out only nearly so.
    const QTransform rest = world.inverted() * device;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    const double shiftX = std::round(rest.dx());
    const double shiftY = std::round(rest.dy());
    if (!(near(rest.m11(), 1) && near(rest.m22(), 1) && near(rest.m12(), 0) && near(rest.m21(), 0)
          && near(rest.m13(), 0) && near(rest.m23(), 0) && near(rest.m33(), 1) && near(rest.dx(), shiftX)
          && near(rest.dy(), shiftY))) {
        stroke(path, color);
        return;
    }
    // Spans a row: both edges, each as many pixels as it runs across a row, and the inside.
    const QRect pixels = pixelsTouched(bounds);
    const double width = pixels.width();
    const double runPerRow = std::abs(direction.y()) > 1e-9 ? std::abs(direction.x() / direction.y()) : width;
    const double spansARow = 2 * (std::min(runPerRow, width) + 2) + 1;
    const int band = std::clamp(static_cast<int>(spansABand / spansARow), 1, largestBand);
    if (pixels.height() <= band) {
        stroke(path, color);
        return;
    }
    const QTransform toDevice = QTransform::fromTranslate(-shiftX, -shiftY);
    for (int row = pixels.top(); row <= pixels.bottom(); row += band) {
        painter_.save();
        painter_.setWorldTransform(toDevice);
        painter_.setClipRect(QRect(pixels.left(), row, pixels.width(), std::min(band, pixels.bottom() + 1 - row)),
                             Qt::IntersectClip);
        painter_.setWorldTransform(world);
        stroke(path, color);
        painter_.restore();
    }
}

void DrawingContext::strokeUprightInPieces(const BezierPath& path, const Color& color)
{
    const QTransform device = painter_.deviceTransform();
    const QPointF start = path.qtPath().elementAt(0);
    const QPointF end = path.qtPath().elementAt(1);
    const double startRow = device.map(start).y();
    const double endRow = device.map(end).y();
    // The point of the line on device row `row`; a row in between lands on it exactly, or the
    // row it cuts would be covered twice by a hair, or missed by one.
    const auto at = [&](double row) {
        if (row == startRow)
            return start;
        if (row == endRow)
            return end;
        QPointF point = start + (row - startRow) / (endRow - startRow) * (end - start);
        // Nudged along the coordinate the device rows follow, one representable step at a time.
        const bool rowsFollowY = std::abs(device.m22()) >= std::abs(device.m12());
        double& along = rowsFollowY ? point.ry() : point.rx();
        const double rowsGrowWith = rowsFollowY ? device.m22() : device.m12();
        constexpr double infinity = std::numeric_limits<double>::infinity();
        for (int step = 0; step < 64 && device.map(point).y() != row; ++step) {
            const bool below = device.map(point).y() > row;
            along = std::nextafter(along, (below == (rowsGrowWith > 0)) ? -infinity : infinity);
        }
        return point;
    };
    const double bottom = std::max(startRow, endRow);
    for (double from = std::min(startRow, endRow); from < bottom;) {
        double to = std::min(bottom, std::floor(from + rowsAnUprightPiece));
        if (!(to > from))
            to = bottom;
        BezierPath piece;
        piece.lineWidth = path.lineWidth;
        piece.lineCapStyle = path.lineCapStyle;
        piece.lineJoinStyle = path.lineJoinStyle;
        piece.miterLimit = path.miterLimit;
        piece.move(at(from));
        piece.addLine(at(to));
        stroke(piece, color);
        from = to;
    }
}

double DrawingContext::textHeight(const QString& text, double width, const Font& font)
{
    if (text.isEmpty() || !std::isfinite(width) || width <= 0)
        return 0;
    QTextLayout layout(withLineSeparators(text), fonts_->font(font, painter_.device()), painter_.device());
    return layOut(layout, width, fonts_->lineMetrics(font));
}

void DrawingContext::drawText(const QString& text, const QRectF& box, const Font& font, const Color& color,
                              TextAlignment alignment)
{
    if (text.isEmpty() || !isDrawing())
        return;
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width())
        || !std::isfinite(box.height()) || box.width() <= 0 || box.height() <= 0)
        return;
    if (textObserver_)
        textObserver_(text, painter_.worldTransform().mapRect(box));
    QTextLayout layout(withLineSeparators(text), fonts_->font(font, painter_.device()), painter_.device());
    const double height = layOut(layout, box.width(), fonts_->lineMetrics(font), alignment);
    saveGState();
    clip(box);
    painter_.setPen(color.toQColor());
    layout.draw(&painter_, QPointF(box.x(), box.y() + (box.height() - height) / 2));
    restoreGState();
}

} // namespace drawing
