// The crossover display: five band boxes along the frequency axis, their connectors to the band
// row below and the frame above, their Hz captions, and a marker on each crossover handle.

#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/SymbolDrawing.h"

#include <array>
#include <charconv>
#include <cmath>

using drawing::BezierPath;
using drawing::Font;
using drawing::TextAlignment;
using symbols::radians;
using symbols::useRoundEnds;

namespace {

// Fixed x spans where one band's connectors meet the rest of the panel: the lower pair joins the
// bottom of the band's box and the upper pair joins its top. The name heads the band's caption.
struct BandLayout {
    double lowerFrom, lowerTo; // fixed span at y 173, over the band's selector
    double upperFrom, upperTo; // fixed span at y 54
    const char* name;
};

constexpr std::array<BandLayout, 5> bandLayouts{{
    {14, 98, 12, 98, "LoPass"},
    {98, 186, 98, 186, "Lo Bandpass"},
    {186, 274, 186, 274, "Mid Bandpass"},
    {274, 362, 274, 362, "Hi Bandpass"},
    {362, 445, 362, 448, "HiPass"},
}};

// A floating-point caption in its shortest exact decimal form, always with a fraction: 0 is "0.0".
QString decimalText(double value)
{
    // Without a format, std::to_chars gives the shortest text that reads back as the same double,
    // so 2400 comes out as "2400" and then becomes "2400.0".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<int>(end - buffer));
    // The finiteness test keeps "inf" and "nan" from gaining the suffix. Text in exponent form
    // also keeps its form.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Builds a closed quadrilateral that runs along the span, then back along the two box edges. The
// outline does not cross itself as long as edgeFrom lies left of edgeTo.
BezierPath connector(QPointF spanFrom, QPointF spanTo, QPointF edgeTo, QPointF edgeFrom)
{
    BezierPath path;
    path.move(spanFrom);
    path.addLine(spanTo);
    path.addLine(edgeTo);
    path.addLine(edgeFrom);
    path.close();
    useRoundEnds(path, 2);
    return path;
}

} // namespace

void OrvZelkProViewBase::drawFrequencySymbol(DrawingContext& context, QRectF frame, ResizingBehavior resizing)
{
    beginCanvas(context, QRectF(0, 0, 460, 176), frame, resizing);

    // With the declared constants (valueScaling 0, valueOffset 0), the axis is 440 wide and
    // unshifted, so edge n is 10 + 440 x position. Crossover 0.1 sits at x 54, and the ends of the
    // scale sit at 10 and 450, inside the 460-wide canvas.
    const double axisWidth = eventsWidth + valueScaling * (canvasWidth - eventsWidth);
    const double axisOffset = (440 - axisWidth) * valueOffset;
    // Positions 0 and 5 are the fixed ends of the scale, so edge[n] and edge[n + 1] are the sides
    // of band n + 1.
    const std::array<double, 6> positions{valueFrequency0, valueFrequency1, valueFrequency2,
                                          valueFrequency3, valueFrequency4, valueFrequency5};
    std::array<double, 6> edge{};
    for (std::size_t n = 0; n < edge.size(); ++n)
        edge[n] = 10 + axisWidth * positions[n] + axisOffset;

    const Color faintEmphasis = colorEmphasize.withAlphaComponent(0.1);
    const Color strongEmphasis = colorEmphasize.withAlphaComponent(0.3);
    const Color mutedContrast = colorContrast.withAlphaComponent(0.8);
    const std::array<bool, 5> active{isProcessing1, isProcessing2, isProcessing3, isProcessing4, isProcessing5};
    // A selected, processing band is filled at alpha 0.3 and other processing bands at 0.1. A band
    // that is not processing gets no fill, but its outline is still stroked.
    std::array<Color, 5> bandFill{};
    for (std::size_t band = 0; band < 5; ++band) {
        const Color bandColor = selected == static_cast<std::int64_t>(band + 1) ? strongEmphasis : faintEmphasis;
        bandFill[band] = active[band] ? bandColor : colorTransparent;
    }

    // The lower connectors run from the selector spans at y 173 up to just under the bottom of the
    // box at 138, which is the top 74 plus the height 64.
    for (std::size_t band = 0; band < 5; ++band) {
        const BandLayout& layout = bandLayouts[band];
        const BezierPath path = connector(QPointF(layout.lowerFrom, 173), QPointF(layout.lowerTo, 173),
                                          QPointF(edge[band + 1], 138.5), QPointF(edge[band], 138.5));
        context.fill(path, bandFill[band]);
        context.stroke(path, faintEmphasis);
    }

    const std::array<BezierPath*, 5> ranges{&range1Path, &range2Path, &range3Path, &range4Path, &range5Path};
    const std::array<QString, 6> edgeText{decimalText(valueFrequencyReal0),     QString::number(valueFrequencyReal1),
                                          QString::number(valueFrequencyReal2), QString::number(valueFrequencyReal3),
                                          QString::number(valueFrequencyReal4), QString::number(valueFrequencyReal5)};
    for (std::size_t band = 0; band < 5; ++band) {
        // Crossovers out of order give a negative width; the box is then drawn between the two
        // edges the other way round and its caption, which has no width to lay out in, is left out.
        const QRectF box(edge[band], 74, edge[band + 1] - edge[band], 64);
        *ranges[band] = BezierPath::roundedRect(box, 3);
        // The path that is drawn is the same one left in range1Path to range5Path, and each pass
        // replaces it.
        BezierPath& stored = *ranges[band];
        useRoundEnds(stored, 1);
        context.fill(stored, bandFill[band]);
        context.stroke(stored, colorEmphasize);

        // For band 1 with the defaults, this reads "LoPass", "0.0hz - " and "2400hz" on three
        // lines, centred in the box.
        const QString caption = QString::fromLatin1(bandLayouts[band].name) + QStringLiteral("\n") + edgeText[band]
                              + QStringLiteral("hz - ") + QStringLiteral("\n") + edgeText[band + 1]
                              + QStringLiteral("hz");
        context.drawText(caption, box, Font::helveticaNeue(6), colorContrast, TextAlignment::center);
    }

    // Drawn after the boxes, these connectors join the spans at y 54 to the top of each box at 74.
    for (std::size_t band = 0; band < 5; ++band) {
        const BandLayout& layout = bandLayouts[band];
        const BezierPath path = connector(QPointF(layout.upperFrom, 54), QPointF(layout.upperTo, 54),
                                          QPointF(edge[band + 1], 74), QPointF(edge[band], 74));
        context.fill(path, bandFill[band]);
        context.stroke(path, faintEmphasis);
    }

    const std::array<bool, 4> held{isHandle1Active, isHandle2Active, isHandle3Active, isHandle4Active};
    // Handle n + 1 stands on edge n + 1, the side shared by bands n + 1 and n + 2. The box at (-8,
    // -8) centres its 16-point marker on that x at y 98, above the boxes.
    for (std::size_t handle = 0; handle < 4; ++handle) {
        // A held handle's marker grows about the edge.
        placeSymbol(context, QPointF(edge[handle + 1], 98), held[handle] ? 1.5 : 1.1, QRectF(-8, -8, 16, 16),
                    [&](const QRectF& markerFrame) { drawSymbolMarker(context, markerFrame, ResizingBehavior::stretch); });
    }

    // The info text is drawn last, so it lies over the boxes and markers it crosses.
    context.drawText(displayInfoTextContent, QRectF(48, 112, 390, 20),
                     Font::helveticaNeueCondensedBold(Font::smallSystemFontSize), mutedContrast, TextAlignment::right);
    // This restore balances the save made by beginCanvas, so the caller gets its own state back.
    context.restoreGState();
}

void OrvZelkProViewBase::drawSymbolMarker(DrawingContext& context, QRectF frame, ResizingBehavior resizing)
{
    beginCanvas(context, QRectF(0, 0, 16, 16), frame, resizing);
    const Color discColor = colorEmphasize.withAlphaComponent(0.7);
    const Color arrowColor = colorContrast.withAlphaComponent(0.8);

    // The disc's own save and restore undo its move to the centre, because the arrows below are
    // placed from the canvas origin.
    context.saveGState();
    context.translateBy(8, 8);
    BezierPath disc = BezierPath::ovalIn(QRectF(-7, -7, 14, 14));
    useRoundEnds(disc, 1.5);
    context.fill(disc, discColor);
    context.stroke(disc, discColor);
    context.restoreGState();

    // Two triangles pointing out to the left and to the right of the disc's centre.
    const auto drawArrow = [&](double x, double turn, double leftX, double rightX) {
        context.saveGState();
        context.translateBy(x, 8);
        context.rotate(radians(turn));
        BezierPath arrow;
        arrow.move(QPointF(0, -2));
        arrow.addLine(QPointF(leftX, 1));
        arrow.addLine(QPointF(rightX, 1));
        arrow.close();
        useRoundEnds(arrow, 1.5);
        context.fill(arrow, arrowColor);
        context.stroke(arrow, arrowColor);
        context.restoreGState();
    };
    // The two calls mirror each other: x 5 and 11 lie 3 points either side of the centre at 8, the
    // turns are opposite, and the base corners swap sides.
    drawArrow(5, -90, 3.03, -3.03);
    drawArrow(11, 90, -3.03, 3.03);

    context.restoreGState();
}
