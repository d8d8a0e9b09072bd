// The band selector: a plate with the band's name and its solo ("S") and active ("A") badges.

#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/SymbolDrawing.h"

using drawing::BezierPath;
using drawing::Font;
using drawing::TextAlignment;
using symbols::useRoundEnds;

void OrvZelkProViewBase::drawSymbolSelctor(DrawingContext& context, QRectF frame, ResizingBehavior resizing,
                                           bool isSelected, const QString& labelSelector, bool isProcessing,
                                           bool isSolo)
{
    // The canvas is 92 by 22. The plate is inset 2 on each side, to 88 by 18, leaving room for its
    // 1-point outline.
    beginCanvas(context, QRectF(0, 0, 92, 22), frame, resizing);
    const Color mutedContrast = colorContrast.withAlphaComponent(0.8);
    const Color faintContrast = colorContrast.withAlphaComponent(0.2);
    // Selection colours the plate's outline and the name. Processing and solo each colour only
    // their own badge letter.
    const Color selectionColor = isSelected ? colorEmphasize : mutedContrast;
    const Color activeLetterColor = isProcessing ? colorEmphasize : colorContrast;
    const Color soloLetterColor = isSolo ? colorEmphasize : colorContrast;

    const QRectF plateRect(2, 2, 88, 18);
    BezierPath plate = BezierPath::roundedRect(plateRect, 3);
    useRoundEnds(plate, 1);
    context.fill(plate, faintContrast);
    context.stroke(plate, selectionColor);
    // The name is left-aligned and inset 8 from each end of the plate.
    context.drawText(labelSelector, plateRect.adjusted(8, 0, -8, 0), Font::helveticaNeueCondensedBold(8),
                     selectionColor, TextAlignment::left);

    // The badges come after the name, so they lie over a name long enough to reach them.
    const QRectF soloBadge(41, 6, 11, 10);
    // The badges are filled only, with the plate's 0.2-alpha contrast laid over the plate's own
    // fill, so they stand out as stronger patches. Solo sits at x 41 and active at 73, both 11
    // wide.
    context.fill(BezierPath::roundedRect(soloBadge, 2), faintContrast);
    context.drawText(QStringLiteral("S"), soloBadge, Font::helveticaNeueCondensedBold(9), soloLetterColor,
                     TextAlignment::center);

    const QRectF activeBadge(73, 6, 11, 10);
    context.fill(BezierPath::roundedRect(activeBadge, 2), faintContrast);
    context.drawText(QStringLiteral("A"), activeBadge, Font::helveticaNeueCondensedBold(9), activeLetterColor,
                     TextAlignment::center);

    // This closes the state opened by beginCanvas.
    context.restoreGState();
}
