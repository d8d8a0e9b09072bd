// The touch areas a panel pass leaves behind, resolved the way the control surface resolves a
// touch: the view point mapped back through the pass's scale and offset, then the paths tested in
// the surface's order, the first hit winning, the crossover display's band ranges with the
// display's origin taken off.

#include "src/interface/AudioUnitViewController.h"
#include "src/interface/OrvZelkProViewBase.h"
#include "tests/interface/RenderProbe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using drawing::DrawingContext;

namespace {

using Member = drawing::BezierPath OrvZelkProViewBase::*;

// One row of the surface's order of tests: the name hitAt returns, a pointer to the path member on
// the model, and whether the point is first moved into the crossover display's coordinates.
struct HitRow {
    const char* name;
    Member path;
    bool inDisplay = false; // tested with the crossover display's origin taken off
};

// The surface's order of tests.
const std::vector<HitRow>& hitOrder()
{
    using M = OrvZelkProViewBase;
    // Built once on first call and shared by every test. The order matters because hitAt returns
    // the first path that contains the point: the solo badges come before the selectors they sit
    // on, and the band ranges come before the meters.
    static const std::vector<HitRow> rows{
        {"bypass", &M::hotspotBypassPath},
        {"limiter", &M::hotspotLimiterPath},
        {"meters", &M::hotspotMetersOnOffPath},
        {"audition", &M::hotspotAuditionPath},
        {"freqs", &M::hotspotFrequencyOnOffPath},
        {"caption1", &M::hotspotCaption1Path},
        {"caption2", &M::hotspotCaption2Path},
        {"frequency1", &M::hotspotFrequency1Path},
        {"frequency2", &M::hotspotFrequency2Path},
        {"frequency3", &M::hotspotFrequency3Path},
        {"frequency4", &M::hotspotFrequency4Path},
        {"gain", &M::hotspotGainPath},
        {"attack", &M::hotspotAttackPath},
        {"release", &M::hotspotReleasePath},
        {"threshold", &M::hotspotThresholdPath},
        {"ratio", &M::hotspotRatioPath},
        {"mix", &M::hotspotMixPath},
        {"mode", &M::hotspotModePath},
        {"macro", &M::hotspotMacroPath},
        {"solo1", &M::hotspotSolo1Path},
        {"solo2", &M::hotspotSolo2Path},
        {"solo3", &M::hotspotSolo3Path},
        {"solo4", &M::hotspotSolo4Path},
        {"solo5", &M::hotspotSolo5Path},
        {"active1", &M::hotspotActive1Path},
        {"active2", &M::hotspotActive2Path},
        {"active3", &M::hotspotActive3Path},
        {"active4", &M::hotspotActive4Path},
        {"active5", &M::hotspotActive5Path},
        {"select1", &M::hotspotSelect1Path},
        {"select2", &M::hotspotSelect2Path},
        {"select3", &M::hotspotSelect3Path},
        {"select4", &M::hotspotSelect4Path},
        {"select5", &M::hotspotSelect5Path},
        {"range1", &M::range1Path, true},
        {"range2", &M::range2Path, true},
        {"range3", &M::range3Path, true},
        {"range4", &M::range4Path, true},
        {"range5", &M::range5Path, true},
        {"meter1", &M::hotspotMeter1Path},
        {"meter2", &M::hotspotMeter2Path},
        {"meter3", &M::hotspotMeter3Path},
        {"meter4", &M::hotspotMeter4Path},
        {"meter5", &M::hotspotMeter5Path},
        {"current", &M::hotspotLabelCurrentPath},
    };
    // Returned by reference, so callers can compare its member pointers against the fixed-area
    // table.
    return rows;
}

// Maps one panel point to a control name by walking hitOrder and returning the first row whose
// path contains the point. If no path contains it, the result is an empty QString; a model that
// has had no pass has empty paths and always gives that result.
QString hitAt(const OrvZelkProViewBase& model, QPointF panelPoint)
{
    for (const HitRow& row : hitOrder()) {
        // Only the five range rows are shifted. Every other path is stored in panel points.
        const QPointF point = row.inDisplay ? panelPoint - OrvZelkProViewBase::frequencyDisplayOrigin : panelPoint;
        if ((model.*row.path).contains(point))
            return QString::fromLatin1(row.name);
    }
    // An empty name means the point lies on no area. The tests compare against QString() for both
    // misses and models that have not been drawn.
    return QString();
}

// A view point mapped back to the panel, as touch handling does.
QPointF panelPointOf(const OrvZelkProViewBase& model, QPointF viewPoint)
{
    // The inverse of viewPointOf, using the offset and per-axis scale the last pass recorded. For
    // example, after a 1024 x 576 pass (scale 1.5, offset (128, 0)), the view point (203, 150)
    // maps back to panel point (50, 100).
    return {(viewPoint.x() - model.viewOffset.x()) / model.viewScale.width(),
            (viewPoint.y() - model.viewOffset.y()) / model.viewScale.height()};
}

// Where a panel point lands in a view of `size` with the panel fitted and centred, worked out
// independently of the model's record.
QPointF viewPointOf(QSizeF size, QPointF panelPoint)
{
    // The fit scale is the smaller of the two axis ratios. For example, 1024 x 512 gives min(2,
    // 1.333) = 1.333, so the panel is 682.67 wide and centred with an origin of (170.67, 0):
    // letterboxed left and right.
    const double scale = std::min(size.width() / 512, size.height() / 384);
    const QPointF origin((size.width() - 512 * scale) / 2, (size.height() - 384 * scale) / 2);
    return origin + panelPoint * scale;
}

// A full drawMain pass whose image is thrown away. It is run only to make the model record its
// view scale, offset and touch-area paths, none of which exist before a pass.
void drawPanel(OrvZelkProViewBase& model, QSizeF size)
{
    orv::test::renderCanvas(size, 1, [&](DrawingContext& context) {
        model.drawMain(context, QRectF(QPointF(0, 0), size));
        // Every save the pass makes must be matched by a restore, or later drawing on the same
        // context would inherit its transform.
        EXPECT_EQ(context.savedStateCount(), 0);
    });
}

// One point on each control's visible centre; band selectors are probed on their band name, as
// their centre lies under the solo badge.
struct Probe {
    const char* name;
    // In panel points on the 512 x 384 design canvas. For ranges this is before the display origin
    // is taken off.
    QPointF point;
};
// There is one probe for each of the 45 rows of hitOrder, and each is expected to resolve to its
// own name. Range probes sit at y 153, below the handle strips that end at y 185 only where no
// handle is near.
const Probe probes[] = {
    {"bypass", {49, 359}},       {"meters", {195, 359}},     {"freqs", {315, 359}},        {"limiter", {255, 359}},
    {"audition", {464, 359}},    {"caption2", {109.5, 26}},  {"caption1", {422.5, 26}},    {"frequency1", {80, 145}},
    {"frequency2", {168, 145}},  {"frequency3", {256, 145}}, {"frequency4", {344, 145}},   {"gain", {71.5, 298.45}},
    {"attack", {137, 303.75}},   {"release", {197, 303.75}}, {"threshold", {257, 303.75}}, {"ratio", {317, 303.75}},
    {"mix", {385.5, 298.45}},    {"mode", {448.5, 274.1}},   {"macro", {227.5, 260.1}},    {"solo1", {80.5, 220}},
    {"solo2", {168.5, 220}},     {"solo3", {256.5, 220}},    {"solo4", {344.5, 220}},      {"solo5", {432.5, 220}},
    {"active1", {111.1, 220}},   {"active2", {199.1, 220}},  {"active3", {287.1, 220}},    {"active4", {375.1, 220}},
    {"active5", {463.1, 220}},   {"select1", {50, 220}},     {"select2", {138, 220}},      {"select3", {226, 220}},
    {"select4", {314, 220}},     {"select5", {402, 220}},    {"range1", {58, 153}},        {"range2", {124, 153}},
    {"range3", {212, 153}},      {"range4", {300, 153}},     {"range5", {410, 153}},       {"meter1", {80.5, 99}},
    {"meter2", {168.5, 98.5}},   {"meter3", {256.5, 98.5}},  {"meter4", {344.5, 98.5}},    {"meter5", {432.5, 98.5}},
    {"current", {448.5, 311.5}},
};

} // namespace

TEST(PanelHitTest, EveryControlResolvesAfterOnePassAtEverySize)
{
    // Keeps the probe table and hitOrder the same size, so a control added to one without the
    // other fails here.
    ASSERT_EQ(std::size(probes), 45u);
    struct Case {
        const char* name;
        std::vector<QSizeF> passes; // drawn in order; the last one is the view touched
    };
    // The resize cases check that a pass overwrites what an earlier pass at another size recorded,
    // rather than keeping a stale scale or offset.
    const Case cases[] = {
        {"512 x 384", {{512, 384}}},
        {"768 x 576", {{768, 576}}},
        {"1024 x 768", {{1024, 768}}},
        {"1024 x 512, letterboxed", {{1024, 512}}},
        {"resized from 1024 x 768 to 512 x 384", {{1024, 768}, {512, 384}}},
        {"resized from 512 x 384 to 1024 x 512", {{512, 384}, {1024, 512}}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        OrvZelkProViewBase model;
        for (QSizeF size : item.passes)
            drawPanel(model, size);
        // Only the last pass's view is touched; earlier passes just leave state for it to replace.
        const QSizeF view = item.passes.back();
        for (const Probe& probe : probes) {
            // The panel point is carried forward with the independent fit maths, then back with
            // the model's recorded values. The round trip must land on the same control.
            const QPointF viewPoint = viewPointOf(view, probe.point);
            EXPECT_EQ(hitAt(model, panelPointOf(model, viewPoint)), QString::fromLatin1(probe.name))
                << "at panel point (" << probe.point.x() << ", " << probe.point.y() << ")";
        }
    }
}

TEST(PanelHitTest, NothingIsHitBeforeTheFirstPass)
{
    // No pass is drawn, so probe points are used as panel points directly and every path is still
    // empty.
    const OrvZelkProViewBase model;
    for (const Probe& probe : probes)
        EXPECT_EQ(hitAt(model, probe.point), QString()) << probe.name;
}

TEST(PanelHitTest, TheExamplePointsResolveAsDescribed)
{
    OrvZelkProViewBase model;
    // At the design size the recorded scale is 1 and the offset is 0, so view and panel points
    // coincide and the examples need no mapping.
    drawPanel(model, {512, 384});
    const Probe examples[] = {
        {"gain", {50, 300}},  {"bypass", {49, 359}},     {"freqs", {315, 359}}, {"current", {450, 300}},
        {"mode", {440, 270}}, {"select1", {50, 215}},    {"solo1", {80, 215}},  {"active1", {110, 240}},
        {"", {300, 100}},     {"frequency1", {85, 150}}, {"range1", {60, 150}}, {"", {60, 110}},
    };
    for (const Probe& example : examples)
        EXPECT_EQ(hitAt(model, example.point), QString::fromLatin1(example.name))
            << "at (" << example.point.x() << ", " << example.point.y() << ")";

    // The solo badge lies on the selector: both contain the point, the badge is tested first.
    EXPECT_TRUE(model.hotspotSelect1Path.contains({80, 215}));
    // (50, 300) lies on the gain knob's area and on no other.
    int areasHit = 0;
    // Counts every row whose path contains the point. Display rows get their own point in display
    // coordinates, because hitAt would shift the point for those rows.
    for (const HitRow& row : hitOrder())
        areasHit += (model.*row.path).contains(row.inDisplay ? QPointF(24, 253) : QPointF(50, 300)) ? 1 : 0;
    // Exactly one area, so the gain result above does not depend on the order of the rows.
    EXPECT_EQ(areasHit, 1);
}

TEST(PanelHitTest, HandleStripsFollowTheCrossoversOfTheirPass)
{
    struct Case {
        std::array<double, 4> crossovers;
        std::array<double, 4> stripLeft; // each strip is (x, 121, 20, 64)
    };
    // The strip's left edge is 26 + 440 × crossover. For example, 0.1 gives 70 and 0.75 gives 356;
    // the strip is 20 wide, with its middle at 36 + 440 × crossover.
    const Case cases[] = {
        {{0.1, 0.3, 0.5, 0.7}, {70, 158, 246, 334}},
        {{0, 0.25, 0.75, 1}, {26, 136, 356, 466}},
        {{0.2, 0.4, 0.6, 0.8}, {114, 202, 290, 378}},
    };
    for (const Case& item : cases) {
        OrvZelkProViewBase model;
        // Sets all four crossovers in one statement before the pass that turns them into strips.
        std::tie(model.valueFrequency1, model.valueFrequency2, model.valueFrequency3, model.valueFrequency4) =
            std::tuple(item.crossovers[0], item.crossovers[1], item.crossovers[2], item.crossovers[3]);
        // Strips are kept in panel points, so drawing at twice the design size does not change the
        // expected rectangles.
        drawPanel(model, {1024, 768});
        const drawing::BezierPath* strips[] = {&model.hotspotFrequency1Path, &model.hotspotFrequency2Path,
                                               &model.hotspotFrequency3Path, &model.hotspotFrequency4Path};
        for (std::size_t n = 0; n < 4; ++n) {
            SCOPED_TRACE(testing::Message() << "handle " << n + 1 << " at " << item.crossovers[n]);
            EXPECT_TRUE(isSameRect(strips[n]->bounds(), QRectF(item.stripLeft[n], 121, 20, 64)));
            // The marker the display drew for this handle is under the strip's middle.
            EXPECT_EQ(hitAt(model, QPointF(item.stripLeft[n] + 10, 145)), QString("frequency%1").arg(n + 1));
        }

        // Moving a crossover changes nothing until the next pass.
        model.valueFrequency1 = 0.9;
        // Strips are captured during a pass. A changed value leaves the old strip in place until
        // drawMain runs again.
        EXPECT_TRUE(isSameRect(model.hotspotFrequency1Path.bounds(), QRectF(item.stripLeft[0], 121, 20, 64)));
    }

    // Handles closer than a strip's width: the overlap belongs to the lower-numbered handle.
    OrvZelkProViewBase model;
    // 0.30 and 0.31 give strips starting at 158 and 162.4, which overlap from 162.4 to 178.
    model.valueFrequency1 = 0.30;
    model.valueFrequency2 = 0.31;
    drawPanel(model, {512, 384});
    // x = 170 lies in both strips, and frequency1 comes first in hitOrder, so it wins.
    EXPECT_EQ(hitAt(model, {170, 150}), "frequency1");
    // x = 180 lies past the first strip's end at 178, so only the second strip contains it.
    EXPECT_EQ(hitAt(model, {180, 150}), "frequency2"); // strips 158..178 and 162.4..182.4
}

namespace {

// One expected touch area: the name, the model's path member and its exact rectangle.
struct FixedArea {
    const char* name;
    Member path;
    QRectF area; // panel points
};

// The thirty-six fixed touch areas as the panel's layout gives them: the knob row, the mode button
// and current-band label, the switch row and the titles one by one; the band families at the band
// pitch of 88 points from their first member.
std::vector<FixedArea> fixedAreas()
{
    using M = OrvZelkProViewBase;
    // Sixteen single areas. The loop below adds four band families of five, giving 36 in total.
    std::vector<FixedArea> areas{
        {"gain", &M::hotspotGainPath, {37, 258, 68, 76}},
        {"attack", &M::hotspotAttackPath, {107, 267, 60, 67}},
        {"release", &M::hotspotReleasePath, {167, 267, 60, 67}},
        {"threshold", &M::hotspotThresholdPath, {227, 267, 60, 67}},
        {"ratio", &M::hotspotRatioPath, {287, 267, 62, 67}},
        {"mix", &M::hotspotMixPath, {351, 258, 68, 76}},
        {"mode", &M::hotspotModePath, {421, 264, 55, 20}},
        {"current", &M::hotspotLabelCurrentPath, {423, 284, 52, 50}},
        {"bypass", &M::hotspotBypassPath, {24, 350, 50, 18}},
        {"meters", &M::hotspotMetersOnOffPath, {170, 350, 50, 18}},
        {"limiter", &M::hotspotLimiterPath, {230, 350, 50, 18}},
        {"freqs", &M::hotspotFrequencyOnOffPath, {290, 350, 50, 18}},
        {"audition", &M::hotspotAuditionPath, {439, 350, 50, 18}},
        {"caption2", &M::hotspotCaption2Path, {32, 17, 155, 18}},
        {"caption1", &M::hotspotCaption1Path, {367, 17, 111, 18}},
        {"macro", &M::hotspotMacroPath, {207, 249, 40, 18}},
    };
    // Indexed by band minus one, in step with the name table below.
    const Member select[] = {&M::hotspotSelect1Path, &M::hotspotSelect2Path, &M::hotspotSelect3Path,
                             &M::hotspotSelect4Path, &M::hotspotSelect5Path};
    const Member meter[] = {&M::hotspotMeter1Path, &M::hotspotMeter2Path, &M::hotspotMeter3Path,
                            &M::hotspotMeter4Path, &M::hotspotMeter5Path};
    const Member solo[] = {&M::hotspotSolo1Path, &M::hotspotSolo2Path, &M::hotspotSolo3Path, &M::hotspotSolo4Path,
                           &M::hotspotSolo5Path};
    const Member active[] = {&M::hotspotActive1Path, &M::hotspotActive2Path, &M::hotspotActive3Path,
                             &M::hotspotActive4Path, &M::hotspotActive5Path};
    // The first index picks the family (select, meter, solo, active) and the second picks the
    // band.
    static const char* const names[4][5] = {{"select1", "select2", "select3", "select4", "select5"},
                                            {"meter1", "meter2", "meter3", "meter4", "meter5"},
                                            {"solo1", "solo2", "solo3", "solo4", "solo5"},
                                            {"active1", "active2", "active3", "active4", "active5"}};
    for (int n = 0; n < 5; ++n) {
        // Each band's areas sit 88 points right of the previous band's. For example, band 3 (n =
        // 2) puts its selector at x = 36 + 176 = 212 and its meter at x = 40 + 176 = 216.
        const double step = 88.0 * n;
        areas.push_back({names[0][n], select[n], {36 + step, 209, 88, 22}});
        areas.push_back({names[1][n], meter[n], {40 + step, 60, 80, 41}});
        areas.push_back({names[2][n], solo[n], {73 + step, 209, 16, 40}});
        areas.push_back({names[3][n], active[n], {104 + step, 209, 16, 40}});
    }
    return areas;
}

// True when `path` is exactly the plain rectangle `area`: its bounds, and nothing but the four
// corners as its outline.
testing::AssertionResult isRectangle(const drawing::BezierPath& path, const QRectF& area)
{
    // Exact comparison, with no tolerance, because the areas are expected to be whole panel-point
    // rectangles.
    if (path.bounds() != area)
        return testing::AssertionFailure() << "bounds " << path.bounds().x() << ", " << path.bounds().y() << ", "
                                           << path.bounds().width() << ", " << path.bounds().height();
    // Converted to a polygon so the test can check for a plain rectangle rather than some other
    // path with the same bounds.
    const QPolygonF outline = path.qtPath().toFillPolygon();
    const QPolygonF corners(area);
    // A closed rectangle polygon has five points, the first repeated at the end. contains here is
    // list membership, an exact point match, not a geometric test.
    if (outline.size() != 5
        || !std::all_of(outline.begin(), outline.end(), [&](QPointF p) { return corners.contains(p); }))
        return testing::AssertionFailure() << "not a plain rectangle: " << outline.size() << " points";
    return testing::AssertionSuccess();
}

} // namespace

TEST(PanelHitTest, TheHotspotLayerStoresTheLayoutsFixedAreasWhateverItsFrame)
{
    const std::vector<FixedArea> areas = fixedAreas();
    // 16 single areas plus 4 families × 5 bands.
    ASSERT_EQ(areas.size(), 36u);
    // The table names each fixed row of the surface's order once: every row but the four handle
    // strips and the five band ranges.
    for (const HitRow& row : hitOrder()) {
        const QString name = QString::fromLatin1(row.name);
        const bool fixed = !row.inDisplay && !name.startsWith("frequency");
        EXPECT_EQ(std::count_if(areas.begin(), areas.end(),
                                [&](const FixedArea& a) { return a.path == row.path && name == a.name; }),
                  fixed ? 1 : 0)
            << row.name;
    }

    struct Case {
        const char* name;
        QRectF frame;
        ResizingBehavior resizing;
    };
    // Frames of different origin, size and resizing mode. The areas below must come out the same
    // for all of them.
    const Case cases[] = {
        {"the panel canvas, stretched", {0, 0, 512, 384}, ResizingBehavior::stretch},
        {"a quarter, filled", {100, 100, 256, 192}, ResizingBehavior::aspectFill},
        {"doubled, fitted", {0, 0, 1024, 768}, ResizingBehavior::aspectFit},
        {"off-shape, centred", {30, 10, 300, 390}, ResizingBehavior::center},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        OrvZelkProViewBase model;
        model.viewScale = QSizeF(3, 4);
        orv::test::renderCanvas({1100, 800}, 1, [&](DrawingContext& context) {
            const QTransform before = context.painter().worldTransform();
            model.drawHotspotsSymbol(context, item.frame, item.resizing);
            EXPECT_EQ(context.savedStateCount(), 0);
            // The layer must restore the painter's transform as well as balancing saves.
            EXPECT_EQ(context.painter().worldTransform(), before);
        });
        for (const FixedArea& fixed : areas)
            EXPECT_TRUE(isRectangle(model.*fixed.path, fixed.area)) << fixed.name;
        // The handle strips and band ranges are someone else's.
        for (const HitRow& row : hitOrder()) {
            // Drawing only the hotspot layer leaves these paths empty. They are filled by the full
            // pass, as the handle-strip test shows.
            if (row.inDisplay || QString::fromLatin1(row.name).startsWith("frequency")) {
                EXPECT_TRUE((model.*row.path).isEmpty()) << row.name;
            }
        }
        EXPECT_EQ(model.viewScale, QSizeF(3, 4)); // the layer records no scale
    }

    // A whole panel pass at any size leaves the same areas, and a second pass changes none.
    OrvZelkProViewBase model;
    // Two passes at different sizes; the fixed areas must be identical after each pass.
    drawPanel(model, {1024, 576});
    drawPanel(model, {400, 300});
    for (const FixedArea& fixed : areas)
        EXPECT_TRUE(isRectangle(model.*fixed.path, fixed.area)) << fixed.name << " after two passes";
}

TEST(PanelHitTest, APassRecordsTheScaleAndOffsetOfItsView)
{
    struct Case {
        QRectF frame;
        QSizeF scale;
        QPointF offset;
    };
    // Fit scales worked through: 1024 x 1024 gives min(2, 2.667) = 2, leaving (1024 − 768) / 2 =
    // 128 above. 1024 x 576 gives min(2, 1.5) = 1.5, leaving (1024 − 768) / 2 = 128 at the left. A
    // frame origin adds to the offset.
    const Case cases[] = {
        {{0, 0, 1024, 1024}, {2, 2}, {0, 128}},
        {{0, 0, 1024, 576}, {1.5, 1.5}, {128, 0}},
        {{0, 0, 512, 384}, {1, 1}, {0, 0}}, // the design size itself: no stale scale is kept
        {{10, 20, 512, 384}, {1, 1}, {10, 20}},
    };
    for (const Case& item : cases) {
        OrvZelkProViewBase model;
        // Values no case expects, so a pass that failed to overwrite them would be caught.
        model.viewScale = QSizeF(7, 7);
        model.viewOffset = QPointF(7, 7);
        orv::test::renderCanvas({1100, 1100}, 1, [&](DrawingContext& context) { model.drawMain(context, item.frame); });
        EXPECT_EQ(model.viewScale, item.scale);
        EXPECT_EQ(model.viewOffset, item.offset);
        // The scaling factor reported is the horizontal scale as a float.
        EXPECT_EQ(model.getScalingFactor(), static_cast<float>(item.scale.width()));
    }
}

TEST(PanelHitTest, AFrameWithoutAreaDrawsAndRecordsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN sizes: each must leave the canvas blank and the model exactly as set
    // up.
    const QRectF frames[] = {{0, 0, 0, 0},      {0, 0, 0, 384},   {0, 0, 512, 0},
                             {0, 0, -512, 384}, {10, 10, -5, -5}, {0, 0, nan, 384}};
    for (const QRectF& frame : frames) {
        OrvZelkProViewBase model;
        model.viewScale = QSizeF(2, 2);
        model.viewOffset = QPointF(5, 6);
        const QImage image = orv::test::renderCanvas({600, 400}, 1, [&](DrawingContext& context) {
            model.drawMain(context, frame);
            EXPECT_EQ(context.savedStateCount(), 0);
        });
        EXPECT_TRUE(orv::test::inkBounds(image, 1).isEmpty());
        // The old scale and offset survive, so touches keep mapping as they did before the empty
        // pass.
        EXPECT_EQ(model.viewScale, QSizeF(2, 2));
        EXPECT_EQ(model.viewOffset, QPointF(5, 6));
        EXPECT_TRUE(model.hotspotGainPath.isEmpty());
        EXPECT_TRUE(model.hotspotFrequency1Path.isEmpty());
    }
}

TEST(PanelHitTest, NonFiniteValuesAreNotDrawnAndHitNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    OrvZelkProViewBase model;
    model.valueFrequency1 = nan;
    model.valueFrequency3 = infinity;
    model.valueMeter2Gain = nan;
    model.valueGain = infinity;
    model.valueMode = nan;
    drawPanel(model, {1024, 768});
    // Handles 1 and 3 have non-finite values and draw no strip. Their default spots may still fall
    // on some other area, so only a frequency result is ruled out.
    for (const QPointF point : {QPointF(80, 145), QPointF(256, 145)})
        EXPECT_NE(hitAt(model, point).left(9), "frequency");
    // Handles with finite values on either side are still drawn and still hit.
    EXPECT_EQ(hitAt(model, {168, 145}), "frequency2");
    EXPECT_EQ(hitAt(model, {344, 145}), "frequency4");
    // The gain area is a fixed rectangle, so an infinite gain value does not remove it.
    EXPECT_EQ(hitAt(model, {71.5, 298.45}), "gain");
}

TEST(PanelModelLinks, TheAudioUnitComesThroughTheController)
{
    OrvZelkProViewBase model;
    // With no controller there is no unit. With a controller that has made none, the result is
    // still null.
    EXPECT_EQ(model.audioUnit(), nullptr);
    AudioUnitViewController controller;
    model.viewController = &controller;
    EXPECT_EQ(model.audioUnit(), nullptr); // the controller has made no unit yet
}
