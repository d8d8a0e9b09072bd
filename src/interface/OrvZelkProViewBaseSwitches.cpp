// The panel's push controls: the on/off switch, the mode button and the macro bracket.

#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/SymbolDrawing.h"

using drawing::BezierPath;
using drawing::Font;
using drawing::TextAlignment;
using symbols::useRoundEnds;

// The on/off switch is a stroked outline and a label with no fill. Both are in the emphasis colour
// when active and in contrast otherwise.
void OrvZelkProViewBase::drawSymbolButton(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                          bool isActive, const QString& labelButton)
{
    beginCanvas(context, QRectF(0, 0, 50, 18), frame, resizing);
    const Color switchColor = isActive ? colorEmphasize : colorContrast;

    // A 1-point stroke centred on a rectangle inset 1 stays inside the 50 by 18 canvas.
    BezierPath outline = BezierPath::roundedRect(QRectF(1, 1, 48, 16), 2);
    outline.lineWidth = 1; // the path's own butt cap and miter join
    context.stroke(outline, switchColor);

    context.drawText(labelButton, QRectF(1, 1, 48, 16), Font::helveticaNeue(6), switchColor, TextAlignment::center);
    context.restoreGState();
}

// The mode button has no outline and no active state. It always shows its label in emphasis over a
// 10% emphasis fill.
void OrvZelkProViewBase::drawSymbolButton2(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                           const QString& labelButton)
{
    beginCanvas(context, QRectF(0, 0, 50, 18), frame, resizing);
    const Color modeFill = colorEmphasize.withAlphaComponent(0.1);

    context.fill(BezierPath::roundedRect(QRectF(1, 1, 48, 16), 2), modeFill);
    context.drawText(labelButton, QRectF(1, 1, 48, 16), Font::helveticaNeue(6), colorEmphasize, TextAlignment::center);
    context.restoreGState();
}

// The macro bracket is a ringed dot at the middle of a 280-wide canvas, with two brackets running
// outward from it and turning down at their ends.
void OrvZelkProViewBase::drawSymbolMacro(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                         bool isOptionOn)
{
    beginCanvas(context, QRectF(0, 0, 280, 19), frame, resizing);
    const Color mutedContrast = colorContrast.withAlphaComponent(0.8);
    const Color faintContrast = colorContrast.withAlphaComponent(0.2);
    // When the option is off, the dot's fill and both brackets fade to 0.2-alpha contrast. The
    // dot's outline and the caption keep 0.8 alpha.
    const Color optionColor = isOptionOn ? colorEmphasize : faintContrast;

    context.saveGState();
    context.translateBy(140, 3.5);
    BezierPath dot = BezierPath::ovalIn(QRectF(-3, -3, 6, 6));
    useRoundEnds(dot, 1);
    context.fill(dot, optionColor);
    context.stroke(dot, mutedContrast);
    context.restoreGState();

    context.drawText(QStringLiteral("macro"), QRectF(129, 10, 22, 9), Font::system(5), mutedContrast,
                     TextAlignment::center);

    // Each bracket starts 8 from the dot's centre at 140, leaving a gap above the caption, which
    // spans 129 to 151.
    BezierPath rightBracket;
    rightBracket.move(QPointF(148, 3.5));
    rightBracket.addLine(QPointF(264.5, 3.5));
    rightBracket.addLine(QPointF(264.5, 10.5));
    useRoundEnds(rightBracket, 1);
    context.stroke(rightBracket, optionColor);

    BezierPath leftBracket;
    leftBracket.move(QPointF(132, 3.5));
    leftBracket.addLine(QPointF(16.5, 3.5));
    leftBracket.addLine(QPointF(16.5, 10.5));
    useRoundEnds(leftBracket, 1);
    context.stroke(leftBracket, optionColor);

    // This closes the state opened by beginCanvas.
    context.restoreGState();
}
