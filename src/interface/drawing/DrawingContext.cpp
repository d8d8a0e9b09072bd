#include "src/interface/drawing/DrawingContext.h"

#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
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
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

DrawingContext::~DrawingContext()
{
    while (savedStateCount() > 0)
        restoreGState();
}

void DrawingContext::saveGState()
{
    states_.push_back(state());
    painter_.save();
}

void DrawingContext::restoreGState()
{
    if (savedStateCount() <= 0)
        return;
    states_.pop_back();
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
