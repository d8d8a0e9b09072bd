#include "src/interface/PluginFrameBaseEx.h"

#include "src/interface/drawing/BezierPath.h"

#include <cmath>

void PluginFrameBaseEx::draw(drawing::DrawingContext& context, QRectF frame, ResizingBehavior resizing)
{
    // The canvas is the frame's size, so a frame without area would be divided by below; a frame
    // of four points or less leaves no plate inside the margins.
    const bool finite = std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
    if (!finite || frame.width() <= 4 || frame.height() <= 4)
        return;

    const QRectF canvas(0, 0, frame.width(), frame.height());
    context.beginCanvas(canvas, resizing.apply(canvas, frame, *this));
    const drawing::BezierPath plate =
        drawing::BezierPath::roundedRect(QRectF(2, 2, frame.width() - 4, frame.height() - 4), 4);
    context.fill(plate, drawing::Color::grey(contrast));
    context.restoreGState();
}
