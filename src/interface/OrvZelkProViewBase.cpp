/*
 * Shared helpers of the panel model: the canvas prologue that each drawing routine opens with, the
 * clipped placement of a symbol in a box, and the printed value of a knob.
 */
#include "src/interface/OrvZelkProViewBase.h"

#include <cmath>

void OrvZelkProViewBase::beginCanvas(DrawingContext& context, const QRectF& canvas, const QRectF& frame,
                                     ResizingBehavior resizing)
{
    context.beginCanvas(canvas, resizing.apply(canvas, frame));
}

void OrvZelkProViewBase::placeSymbol(DrawingContext& context, QPointF position, double scale, const QRectF& r,
                                     const SymbolDrawing& drawSymbol)
{
    context.saveGState();
    context.translateBy(position.x(), position.y());
    context.scaleBy(scale, scale);
    // Translating and scaling before r is applied means r is read in unscaled units about
    // position: QRectF(-8, -8, 16, 16) at scale 1.5 covers 24 points centred there.
    placeSymbol(context, r, drawSymbol);
    context.restoreGState();
}

void OrvZelkProViewBase::placeSymbol(DrawingContext& context, const QRectF& r, const SymbolDrawing& drawSymbol)
{
    context.saveGState();
    context.clip(r);
    context.translateBy(r.left(), r.top());
    drawSymbol(QRectF(0, 0, r.width(), r.height()));
    context.restoreGState();
}

QString OrvZelkProViewBase::knobValueText(double valueKnob)
{
    const double percent = valueKnob * 100;
    // Beyond 2^63 there is no whole number to print; NaN and the infinities have none either.
    if (!std::isfinite(percent) || std::abs(percent) >= 9.2233720368547758e18)
        return QString();
    // A value of 0.125 gives 12.5, which prints as 13.
    return QString::number(std::llround(percent));
}
