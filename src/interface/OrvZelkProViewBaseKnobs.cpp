// The rotary knobs: unipolar (value arc from the track's left end) and bipolar (from the top).

#include "src/interface/KnobBody.h"
#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/SymbolDrawing.h"

using drawing::BezierPath;
using drawing::Font;
using drawing::TextAlignment;
using symbols::radians;
using symbols::useRoundEnds;

namespace {

// The knob turns about (55, 60); its track and value arc run at radius 41 from -220 to 40 degrees.
const QPointF knobCentre(55, 60);
// The track runs at radius 41, just outside the pointer's tip, which is drawn 39 from the centre.
constexpr double trackRadius = 41;
// With y pointing down, the sweep runs clockwise through 260 degrees from -220 at lower left to 40
// at lower right; -90, straight up, is its middle.
constexpr double trackStart = -220;
constexpr double trackEnd = 40;

} // namespace

// The value arc grows from the track's left end: at 0 both ends are -220 and it has no length, and
// at 1 it covers the whole track.
void OrvZelkProViewBase::drawSymbolKnobUni(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                           bool isActive, bool isEmphasized, double valueKnob,
                                           const QString& labelKnob)
{
    drawKnob(context, frame, resizing, isActive, isEmphasized, valueKnob, labelKnob, ValueArc::fromTrackStart,
             QRectF(6, 99, 98, 10));
}

// The value arc is measured from the top of the track: at 0.5 none is drawn, and any other value
// lights the stretch between the top and the pointer.
void OrvZelkProViewBase::drawSymbolKnobBiDi(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                            bool isActive, bool isEmphasized, double valueKnob,
                                            const QString& labelKnob)
{
    drawKnob(context, frame, resizing, isActive, isEmphasized, valueKnob, labelKnob, ValueArc::fromTop,
             QRectF(5, 100, 99, 10));
}

// Both knobs share this body. valueArc picks how the lit arc is measured and valueTextBox where
// the value text goes, in a 110 by 110 canvas.
void OrvZelkProViewBase::drawKnob(DrawingContext& context, QRectF frame, ResizingBehavior resizing, bool isActive,
                                  bool isEmphasized, double valueKnob, const QString& labelKnob, ValueArc valueArc,
                                  QRectF valueTextBox)
{
    beginCanvas(context, QRectF(0, 0, 110, 110), frame, resizing);
    const Color emphasis07 = colorEmphasize.withAlphaComponent(0.7);
    const Color contrast08 = colorContrast.withAlphaComponent(0.8);
    const Color contrast02 = colorContrast.withAlphaComponent(0.2);
    const Color stateColor = isActive ? colorEmphasize : colorContrast;
    const double v = valueKnob;
    // The knob group is rotated by -knobAngle = 260v - 130. The pointer is drawn facing -90, so it
    // ends at 260v - 220, which is valueArcEnd; tip and arc end meet. Example: v = 0.25 gives a
    // rotation of -65, and the pointer and arc end both sit at -155.
    const double knobAngle = ((v * 2) - 1) * -130; // 130 at 0, 0 at 0.5, -130 at 1
    const double valueArcEnd = 260 * v - 220;      // where the pointer points

    if (isEmphasized) {
        context.saveGState();
        // The translate and rotate put the halo's centre near (54.9, 59.9), about the knob centre,
        // with radius 36.67; a circle keeps its shape under the rotation.
        context.translateBy(4.9, 46.16);
        context.rotate(radians(-29.64));
        BezierPath halo = BezierPath::ovalIn(QRectF(0, 0, 73.33, 73.33));
        useRoundEnds(halo, 1);
        context.fill(halo, contrast02);
        context.stroke(halo, contrast02);
        context.restoreGState();
    }

    // Everything up to the matching restore turns with the knob. It is drawn pointing straight up,
    // in coordinates centred on knobCentre.
    context.saveGState();
    context.translateBy(knobCentre.x(), knobCentre.y());
    context.rotate(radians(-knobAngle)); // a non-finite value leaves the whole knob group undrawn
    {
        BezierPath ring = BezierPath::ovalIn(QRectF(-30, -30, 60, 60));
        useRoundEnds(ring, 0.5);
        context.stroke(ring, stateColor);

        BezierPath body = makeKnobBodyPath();
        useRoundEnds(body, 1.5);
        context.fill(body, colorContrast);
        context.stroke(body, contrast08);

        BezierPath hub = BezierPath::ovalIn(QRectF(-15.5, -15.5, 31, 31));
        useRoundEnds(hub, 1.5);
        context.stroke(hub, colorContrast);

        // The dot lies on the upward line between the hub (radius 15.5) and the ring (radius 30),
        // so it turns with the pointer.
        context.fill(BezierPath::ovalIn(QRectF(-2, -20.7, 4, 4)), colorEmphasize);

        BezierPath pointer;
        // This is a small triangle whose tip sits 39 above the centre, inside the track.
        pointer.move(QPointF(-0.5, -39));
        pointer.addLine(QPointF(1.67, -35.25));
        pointer.addLine(QPointF(-2.67, -35.25));
        pointer.close();
        useRoundEnds(pointer, 1.5);
        context.fill(pointer, colorEmphasize);
        context.stroke(pointer, colorEmphasize);
    }
    context.restoreGState();

    // The dotted track: dashes of length 0 every 4 points, which the round caps turn into dots.
    context.saveGState();
    context.setLineDash(0, {0, 4});
    BezierPath track = BezierPath::arc(knobCentre, trackRadius, radians(trackStart), radians(trackEnd), true);
    useRoundEnds(track, 2);
    context.stroke(track, contrast08);
    context.restoreGState();

    // The arc is clockwise from -220 to valueArcEnd. At v = 0.5 it ends at -90, straight up.
    if (valueArc == ValueArc::fromTrackStart) {
        BezierPath arc = BezierPath::arc(knobCentre, trackRadius, radians(trackStart), radians(valueArcEnd), true);
        useRoundEnds(arc, 2);
        context.stroke(arc, emphasis07);
    } else {
        // Always clockwise from the smaller angle to the larger: the stretch between top and pointer.
        if (v > 0.5) {
            // For v = 0.75, valueArcEnd is -25 and the lit stretch runs from -90 to -25.
            BezierPath arc = BezierPath::arc(knobCentre, trackRadius, radians(-90), radians(valueArcEnd), true);
            useRoundEnds(arc, 2);
            context.stroke(arc, emphasis07);
        }
        // For v = 0.25, valueArcEnd is -155 and the lit stretch runs from -155 to -90. At exactly
        // 0.5 neither branch draws.
        if (v < 0.5) {
            BezierPath arc = BezierPath::arc(knobCentre, trackRadius, radians(valueArcEnd), radians(-90), true);
            useRoundEnds(arc, 2);
            context.stroke(arc, emphasis07);
        }
    }

    // Value and label both take stateColor, so a held knob's texts turn to the emphasis colour
    // with its ring.
    context.drawText(knobValueText(v), valueTextBox, Font::helveticaNeue(8.5), stateColor, TextAlignment::center);
    context.drawText(labelKnob, QRectF(6, 1, 98, 12), Font::helveticaNeue(10), stateColor, TextAlignment::center);
    // Each save above has its own restore, so this one balances the state opened by beginCanvas.
    context.restoreGState();
}
