// The whole control panel in one pass: outer frame, gain arcs and switch row; the knob section with
// the macro bracket, mode button and current band; the band row; the crossover display with its
// box, the titles, and the touch areas the surface resolves touches against. Each later element
// paints over the earlier ones.

#include "src/interface/OrvZelkProViewBase.h"
#include "src/interface/SymbolDrawing.h"

#include "src/interface/EditorControllerLink.h"

#include <cmath>

using drawing::BezierPath;
using drawing::Font;
using drawing::TextAlignment;
using symbols::radians;
using symbols::useRoundEnds;

namespace {

constexpr auto stretch = ResizingBehavior::stretch;

// Held controls grow about their anchor; at rest they are drawn slightly larger than their box.
constexpr double restingScale = 1.1;
constexpr double heldScale = 1.5;
double activeScale(bool isActive) { return isActive ? heldScale : restingScale; }

bool hasArea(const QRectF& frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height()) && frame.width() > 0 && frame.height() > 0;
}

} // namespace

std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> OrvZelkProViewBase::audioUnit() const
{
    if (viewController == nullptr)
        return nullptr;
    return viewController->audioUnit();
}

std::array<double, 4> OrvZelkProViewBase::handlePositions() const
{
    const double frequencyAxisWidth = eventsWidth + valueScaling * (canvasWidth - eventsWidth);
    // 440 here is the display's fixed width, not eventsWidth (which happens to hold the same).
    const double frequencyAxisOffset = (440 - frequencyAxisWidth) * valueOffset;
    return {10 + (frequencyAxisWidth * valueFrequency1 + frequencyAxisOffset),
            10 + (frequencyAxisWidth * valueFrequency2 + frequencyAxisOffset),
            10 + (frequencyAxisWidth * valueFrequency3 + frequencyAxisOffset),
            10 + (frequencyAxisWidth * valueFrequency4 + frequencyAxisOffset)};
}

QString OrvZelkProViewBase::modeLabel(double valueMode)
{
    // Comparing before converting keeps NaN and huge numbers away from the integer conversion.
    const int mode = valueMode > -1 && valueMode < 4 ? static_cast<int>(valueMode) : 0;
    switch (mode) {
    case 1: return QStringLiteral("stereo/link");
    case 2: return QStringLiteral("mid-side/dual");
    case 3: return QStringLiteral("mid-side/link");
    default: return QStringLiteral("stereo/dual");
    }
}

QString OrvZelkProViewBase::bandName(std::int64_t band)
{
    switch (band) {
    case 1: return QStringLiteral("LP");
    case 2: return QStringLiteral("LBP");
    case 3: return QStringLiteral("MBP");
    case 4: return QStringLiteral("HBP");
    case 5: return QStringLiteral("HP");
    default: return QString();
    }
}

void OrvZelkProViewBase::drawMain(DrawingContext& context, QRectF frame, ResizingBehavior0 resizing)
{
    // A view without area shows nothing and can receive no touch; mapping onto it would record a
    // zero scale that every later touch is divided by.
    if (!hasArea(frame))
        return;

    context.beginCanvas(panelCanvas, resizing.apply(panelCanvas, frame, *this));

    const PanelPass pass{colorEmphasize.withAlphaComponent(0.7), colorEmphasize.withAlphaComponent(0.4),
                         colorContrast.withAlphaComponent(0.8), handlePositions()};
    drawFrameArcsAndSwitches(context, pass);
    drawKnobSection(context, pass);
    drawBandRow(context);
    drawFrequencyBoxTitlesAndHandles(context, pass);

    context.restoreGState();
}

void OrvZelkProViewBase::drawFrameArcsAndSwitches(DrawingContext& context, const PanelPass& pass)
{
    if (isFrameVisible) {
        BezierPath outerFrame = BezierPath::roundedRect(QRectF(8.25, 8, 496, 368), 5);
        outerFrame.lineWidth = 2;
        context.stroke(outerFrame, pass.accentFrame);
    }

    // Each gain arc starts at the left end of the upper half of its ellipse and sweeps clockwise,
    // over the top, by gain x 180 degrees. Band 1's centre sits half a point lower than the rest.
    const struct {
        QPointF centre;
        double gain;
    } arcs[] = {{{80.5, 99}, valueMeter1Gain},
                {{168.5, 98.5}, valueMeter2Gain},
                {{256.5, 98.5}, valueMeter3Gain},
                {{344.5, 98.5}, valueMeter4Gain},
                {{432.5, 98.5}, valueMeter5Gain}};
    for (const auto& arc : arcs) {
        context.saveGState();
        context.translateBy(arc.centre.x(), arc.centre.y());
        const QRectF oval(-38, -39, 76, 78);
        const double angle = (1 - arc.gain) * 180;
        BezierPath path = BezierPath::arc(QPointF(0, 0), oval.width() / 2, radians(-180), radians(-angle), true);
        path.apply(QTransform::fromScale(1, oval.height() / oval.width())
                   * QTransform::fromTranslate(oval.center().x(), oval.center().y()));
        useRoundEnds(path, 3);
        context.stroke(path, pass.accentArcs);
        context.restoreGState();
    }

    // "LIMITER" stands left of "FREQS ON" but is drawn after it.
    const struct {
        const char* label;
        double x;
        bool isActive;
    } switches[] = {{"BYPASS", 49, isBypassActive},
                    {"METERS ON", 195, isMetersActive},
                    {"FREQS ON", 315, isFreqsActive},
                    {"LIMITER", 255, isLimiterActive},
                    {"AUDITION", 464, isAuditionActive}};
    for (const auto& item : switches)
        placeSymbol(context, QPointF(item.x, 359), 1, QRectF(-25, -9, 50, 18), [&](const QRectF& symbolFrame) {
            drawSymbolButton(context, symbolFrame, stretch, item.isActive, QString::fromLatin1(item.label));
        });
}

void OrvZelkProViewBase::drawKnobSection(DrawingContext& context, const PanelPass& pass)
{
    BezierPath knobBox = BezierPath::roundedRect(QRectF(24.25, 249.75, 464, 92), 5);
    useRoundEnds(knobBox, 0.5);
    context.stroke(knobBox, pass.contrastMuted);

    enum class Symbol { bipolar, unipolar };
    const QRectF outerKnob(-35, -38, 70, 70), innerKnob(-30, -32.5, 60, 60);
    const struct {
        Symbol symbol;
        QPointF anchor;
        QRectF local;
        bool isActive;
        bool isEmphasized;
        double value;
        const char* label;
    } knobs[] = {{Symbol::bipolar, {71.5, 298.25}, outerKnob, isGainActive, true, valueGain, "gain"},
                 {Symbol::unipolar, {137, 303.5}, innerKnob, isAttackActive, false, valueAttack, "attack"},
                 {Symbol::unipolar, {197, 303.5}, innerKnob, isReleaseActive, false, valueRelease, "release"},
                 {Symbol::unipolar, {257, 303.5}, innerKnob, isThresholdActive, false, valueThreshold, "threshold"},
                 {Symbol::unipolar, {317, 303.5}, innerKnob, isRatioActive, false, valueRatio, "ratio"},
                 {Symbol::unipolar, {385.5, 298.25}, outerKnob, isMixActive, true, valueMix, "mix"}};
    for (const auto& knob : knobs)
        placeSymbol(context, knob.anchor, activeScale(knob.isActive), knob.local, [&](const QRectF& symbolFrame) {
            const QString label = QString::fromLatin1(knob.label);
            if (knob.symbol == Symbol::bipolar)
                drawSymbolKnobBiDi(context, symbolFrame, stretch, knob.isActive, knob.isEmphasized, knob.value, label);
            else
                drawSymbolKnobUni(context, symbolFrame, stretch, knob.isActive, knob.isEmphasized, knob.value, label);
        });

    placeSymbol(context, QPointF(227.5, 259.55), activeScale(isMacroActive), QRectF(-140, -3, 280, 19),
                [&](const QRectF& symbolFrame) { drawSymbolMacro(context, symbolFrame, stretch, isMacro); });

    const QString mode = modeLabel(valueMode);
    placeSymbol(context, QPointF(448.5, 274.1), activeScale(isModeActive), QRectF(-25, -9, 50, 18),
                [&](const QRectF& symbolFrame) { drawSymbolButton2(context, symbolFrame, stretch, mode); });

    // "current" goes on last, so it lies over the band name where the glyphs meet.
    const drawing::Color captionGrey = drawing::Color::lightGray();
    context.drawText(QStringLiteral("band"), QRectF(435, 323, 25, 10), Font::system(5), captionGrey,
                     TextAlignment::center);
    context.drawText(bandName(selected), QRectF(425, 289, 47, 45), Font::helveticaNeueCondensedBold(24), colorEmphasize,
                     TextAlignment::center);
    context.drawText(QStringLiteral("current"), QRectF(435, 289, 25, 10), Font::system(5), captionGrey,
                     TextAlignment::center);
}

void OrvZelkProViewBase::drawBandRow(DrawingContext& context)
{
    const bool isProcessing[] = {isProcessing1, isProcessing2, isProcessing3, isProcessing4, isProcessing5};
    const drawing::Color captionGrey = drawing::Color::lightGray();
    for (int band = 1; band <= 5; ++band) {
        const double captionsLeft = 44 + 88 * (band - 1);
        const double centre = 80 + 88 * (band - 1);
        context.drawText(QStringLiteral("select"), QRectF(captionsLeft, 233, 22, 9), Font::system(5), captionGrey,
                         TextAlignment::left);
        context.drawText(QStringLiteral("solo"), QRectF(captionsLeft + 25, 233, 22, 9), Font::system(5), captionGrey,
                         TextAlignment::center);
        context.drawText(QStringLiteral("active"), QRectF(captionsLeft + 50, 233, 22, 9), Font::system(5), captionGrey,
                         TextAlignment::right);
        // The selector's solo mark follows `solo`, the band the surface soloed, not the isSolo flags.
        placeSymbol(context, QPointF(centre, 220), 1, QRectF(-44, -11, 88, 22), [&](const QRectF& symbolFrame) {
            drawSymbolSelctor(context, symbolFrame, stretch, selected == band, bandName(band), isProcessing[band - 1],
                              solo == band);
        });
    }
}

void OrvZelkProViewBase::drawFrequencyBoxTitlesAndHandles(DrawingContext& context, const PanelPass& pass)
{
    BezierPath frequencyBox = BezierPath::roundedRect(QRectF(24, 44, 464, 154), 5);
    useRoundEnds(frequencyBox, 0.5);
    context.stroke(frequencyBox, colorContrast);

    // The display's clip reaches below the box so its lower connectors run down to the band row.
    placeSymbol(context, QRectF(frequencyDisplayOrigin, QSizeF(460, 176)),
                [&](const QRectF& symbolFrame) { drawFrequencySymbol(context, symbolFrame, stretch); });

    context.drawText(QStringLiteral("ORV DYNAMICS SERIES"), QRectF(36, 18, 225, 18),
                     Font::helveticaNeueCondensedBold(16), colorContrast, TextAlignment::left);
    context.drawText(QString::fromLatin1(panelSubtitle), QRectF(255, 24, 105, 9), Font::helveticaNeueCondensedBold(8),
                     pass.contrastMuted, TextAlignment::right);
    context.drawText(QStringLiteral("[ ORV ] ZELK PRO"), QRectF(348, 18, 128, 18), Font::helveticaNeueCondensedBold(16),
                     colorEmphasize, TextAlignment::right);

    placeSymbol(context, panelCanvas,
                [&](const QRectF& symbolFrame) { drawHotspotsSymbol(context, symbolFrame, stretch); });

    // The handle strips follow the crossovers as they stood when this pass began, the same values
    // the display drew its markers from.
    BezierPath* const handleAreas[] = {&hotspotFrequency1Path, &hotspotFrequency2Path, &hotspotFrequency3Path,
                                       &hotspotFrequency4Path};
    for (std::size_t handle = 0; handle < 4; ++handle)
        *handleAreas[handle] =
            BezierPath::rect(QRectF(-10 + (pass.handlePositions[handle] + frequencyDisplayOrigin.x()), 121, 20, 64));
}
