// The panel's fixed touch areas. Nothing is drawn: each pass stores one new rectangle path per
// touchable control, in panel points, so the surface always tests the areas of the last pass.

#include "src/interface/OrvZelkProViewBase.h"

void OrvZelkProViewBase::drawHotspotsSymbol(DrawingContext& context, QRectF frame, ResizingBehavior resizing)
{
    // Opens a graphics state that the restore at the end closes. Every pass must reach that
    // restore, or states pile up on the context.
    beginCanvas(context, panelCanvas, frame, resizing);

    // The stored rectangles are plain panel coordinates: the mapping above changes only what would
    // be drawn, and nothing is.
    const struct {
        // A member pointer lets one table name the path field that each rectangle is written to.
        BezierPath OrvZelkProViewBase::*path;
        // Rectangles are x, y, width, height in panel points. The gain area {37, 258, 68, 76}
        // spans x 37 to 105, and attack starts at 107, leaving a two-point gap between them. Each
        // solo and active area sits across a select strip: solo 1 at x 73 to 89 and y 209 to 249
        // overlaps select 1 at x 36 to 124 and y 209 to 231. Which area a touch in the overlap
        // reaches depends on how the surface tests them.
        QRectF area;
    } areas[] = {
        {&OrvZelkProViewBase::hotspotGainPath, {37, 258, 68, 76}},
        {&OrvZelkProViewBase::hotspotAttackPath, {107, 267, 60, 67}},
        {&OrvZelkProViewBase::hotspotReleasePath, {167, 267, 60, 67}},
        {&OrvZelkProViewBase::hotspotThresholdPath, {227, 267, 60, 67}},
        {&OrvZelkProViewBase::hotspotRatioPath, {287, 267, 62, 67}},
        {&OrvZelkProViewBase::hotspotMixPath, {351, 258, 68, 76}},
        {&OrvZelkProViewBase::hotspotModePath, {421, 264, 55, 20}},
        {&OrvZelkProViewBase::hotspotLabelCurrentPath, {423, 284, 52, 50}},
        {&OrvZelkProViewBase::hotspotSelect1Path, {36, 209, 88, 22}},
        {&OrvZelkProViewBase::hotspotSelect2Path, {124, 209, 88, 22}},
        {&OrvZelkProViewBase::hotspotSelect3Path, {212, 209, 88, 22}},
        {&OrvZelkProViewBase::hotspotSelect4Path, {300, 209, 88, 22}},
        {&OrvZelkProViewBase::hotspotSelect5Path, {388, 209, 88, 22}},
        {&OrvZelkProViewBase::hotspotMeter1Path, {40, 60, 80, 41}},
        {&OrvZelkProViewBase::hotspotMeter2Path, {128, 60, 80, 41}},
        {&OrvZelkProViewBase::hotspotMeter3Path, {216, 60, 80, 41}},
        {&OrvZelkProViewBase::hotspotMeter4Path, {304, 60, 80, 41}},
        {&OrvZelkProViewBase::hotspotMeter5Path, {392, 60, 80, 41}},
        {&OrvZelkProViewBase::hotspotBypassPath, {24, 350, 50, 18}},
        {&OrvZelkProViewBase::hotspotMetersOnOffPath, {170, 350, 50, 18}},
        {&OrvZelkProViewBase::hotspotLimiterPath, {230, 350, 50, 18}},
        {&OrvZelkProViewBase::hotspotFrequencyOnOffPath, {290, 350, 50, 18}},
        {&OrvZelkProViewBase::hotspotAuditionPath, {439, 350, 50, 18}},
        {&OrvZelkProViewBase::hotspotCaption2Path, {32, 17, 155, 18}},
        {&OrvZelkProViewBase::hotspotCaption1Path, {367, 17, 111, 18}},
        {&OrvZelkProViewBase::hotspotSolo1Path, {73, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotSolo2Path, {161, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotSolo3Path, {249, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotSolo4Path, {337, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotSolo5Path, {425, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotActive1Path, {104, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotActive2Path, {192, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotActive3Path, {280, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotActive4Path, {368, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotActive5Path, {456, 209, 16, 40}},
        {&OrvZelkProViewBase::hotspotMacroPath, {207, 249, 40, 18}},
    };
    // Each path is replaced outright, so after every pass exactly these rectangles are stored.
    // Adding a control means adding a row here as well as its path member.
    for (const auto& item : areas)
        this->*item.path = BezierPath::rect(item.area);

    // Closes the state beginCanvas opened; nothing drawn here depends on it.
    context.restoreGState();
}
