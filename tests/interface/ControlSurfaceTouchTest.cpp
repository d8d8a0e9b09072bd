// The control surface's touch road, driven through its touch phases with the panel's hit-test areas
// in place: hit testing, touch-down effects, drags and the end of a touch.

#include "tests/interface/ControlSurfaceFixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

using orv::test::CallLog;
using orv::test::ControlSurface;
using orv::test::fillHotspotPaths;
using orv::test::PrintCapture;

namespace {

// Tests the control surface's touch handling end to end through the fixture's view, model,
// controller, delegate and call log. A touch goes through four steps: a hit test names the control
// under the point, touchesBegan applies that control's touch-down effect and locks the controller,
// touchesMoved drags a knob or handle from the value saved at touch-down, and touchesEnded or
// touchesCancelled clear the held flag and unlock. Touches gives every test a 512 x 384 view with
// the hotspot areas already filled, so hit tests work without a drawing pass. Its helpers run one
// hit test or one touch-down and hand back what it produced. Later steps depend on earlier ones: a
// move or release only acts after a touch-down that found a control.
class Touches : public ControlSurface {
protected:
    Touches()
    {
        // The view's size sets the bounds that decide whether a release counts as inside (event
        // 64) or outside (event 128); 512 x 384 matches the panel in canvas units.
        view.resize(512, 384);
        // Fills the model's hit areas from its current values. The test that uses the bare fixture
        // shows that without this call every point misses.
        fillHotspotPaths(model);
    }

    // The hotspot name found at a canvas point, and the line printed for it.
    std::string hotspotAt(QPointF canvasPoint)
    {
        // Collects every line printed while it lives; setHotspotMode must print exactly one line,
        // the name it found, or an empty line on a miss.
        PrintCapture printed;
        view.setHotspotMode(canvasPoint);
        const auto lines = printed.lines();
        EXPECT_EQ(lines.size(), 1u);
        // The printed line and the stored hotspot mode must agree.
        EXPECT_EQ(QString::fromStdString(lines.at(0)), view.hotspotMode());
        return view.hotspotMode().toStdString();
    }

    // One touch down, and the log it produced.
    CallLog tap(QPointF viewPoint)
    {
        // Cleared first so the returned log holds only the calls made by this one touch-down.
        log.clear();
        view.touchesBegan(viewPoint);
        return takeLog();
    }
};

// --- Hit testing ---------------------------------------------------------------------------------

TEST_F(ControlSurface, BeforeTheFirstPassNothingIsHit)
{
    // Uses the bare fixture, so no hotspot path has been filled yet.
    PrintCapture printed;
    for (QPointF point : {QPointF(49, 359), QPointF(450, 300), QPointF(80, 215), QPointF(85, 150)})
        view.setHotspotMode(point);
    // Four misses print four empty lines, one per point.
    EXPECT_EQ(printed.lines(), std::vector<std::string>(4, ""));
    EXPECT_TRUE(view.hotspotMode().isEmpty());
}

// Points of the panel, in canvas units, and the control each lies on with the crossovers at their
// defaults (handles at display x 54, 142, 230 and 318). Where areas overlap, the earlier name in
// the test order wins: badges over selectors, handle strips over band ranges.
std::vector<std::pair<QPointF, std::string>> panelPoints()
{
    // The fixed points come first. (300, 100) lies in the gap above the knobs, (60, 110) lies
    // between a range and the meters, and (5, 5) is a corner outside every control; all three
    // expect an empty name.
    std::vector<std::pair<QPointF, std::string>> points{
        {{49, 359}, "bypass"},
        {{255, 359}, "limiter"},
        {{195, 359}, "meters"},
        {{464, 359}, "audition"},
        {{315, 359}, "freqs"},
        {{400, 25}, "caption1"},
        {{100, 25}, "caption2"},
        {{450, 300}, "current"},
        {{440, 270}, "mode"},
        {{227, 258}, "macro"},
        {{70, 300}, "gain"},
        {{137, 300}, "attack"},
        {{197, 300}, "release"},
        {{257, 300}, "threshold"},
        {{317, 300}, "ratio"},
        {{385, 300}, "mix"},
        {{50, 215}, "select1"},
        {{80, 215}, "solo1"},
        {{110, 240}, "active1"},
        {{300, 100}, ""},
        {{85, 150}, "frequency1"},
        {{60, 150}, "range1"},
        {{60, 110}, ""},
        {{168, 130}, "frequency2"},
        {{256, 180}, "frequency3"},
        {{344, 150}, "frequency4"},
        {{130, 150}, "range2"},
        {{200, 150}, "range3"},
        {{300, 150}, "range4"},
        {{470, 150}, "range5"},
        {{5, 5}, ""},
    };
    // Each band's badges and meter repeat every 88 canvas units. For band 3 the offset is 176,
    // which gives solo (257, 240), active (288, 225), select (236, 225) and meter (256, 70).
    for (int n = 1; n <= 5; ++n) {
        const double x = 88.0 * (n - 1);
        const std::string band = std::to_string(n);
        points.push_back({{81 + x, 240}, "solo" + band});
        points.push_back({{112 + x, 225}, "active" + band});
        points.push_back({{60 + x, 225}, "select" + band});
        points.push_back({{80 + x, 70}, "meter" + band});
    }
    return points;
}

// Going through hotspotAt also checks the single printed line for each point.
TEST_F(Touches, HitTestingFollowsThePanelsOrder)
{
    for (const auto& [point, name] : panelPoints())
        EXPECT_EQ(hotspotAt(point), name) << point.x() << ", " << point.y();
}

// The same points after real drawing passes, touched through the view's mapping: at the panel's
// size, doubled, and letterboxed in a wider view.
TEST_F(ControlSurface, HitTestingAfterADrawingPass)
{
    // The three frames are the panel's own size, double that size, and a 1000 x 480 view. In the
    // last one the scale is 480 / 384 = 1.25, so the panel is 640 wide and is centred with (1000 −
    // 640) / 2 = 180 on each side.
    const std::pair<QSize, QPointF> frames[] = {{{512, 384}, {0, 0}}, {{1024, 768}, {0, 0}}, {{1000, 480}, {180, 0}}};
    for (const auto& [size, offset] : frames) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        drawing::DrawingContext context(painter);
        // Drawing records viewScale and viewOffset, and the view later uses these to map touches
        // back to canvas points.
        model.drawMain(context, QRectF(QPointF(0, 0), QSizeF(size)));
        const double scale = model.viewScale.width();
        // Confirms that the letterboxed frame is centred horizontally only.
        ASSERT_EQ(model.viewOffset, offset);
        for (const auto& [point, name] : panelPoints()) {
            // The view point is offset + canvas point × scale, and canvasPoint inverts this. For
            // example, (49, 359) in the wide frame becomes (241.25, 448.75) and maps back to
            // bypass.
            const QPointF viewPoint = offset + point * scale;
            view.setHotspotMode(view.canvasPoint(viewPoint));
            EXPECT_EQ(view.hotspotMode().toStdString(), name)
                << size.width() << " x " << size.height() << " at " << point.x() << ", " << point.y();
        }
    }
}

TEST_F(Touches, HandleAndRangeAreasMoveWithTheCrossover)
{
    // Handle display x is 10 + 440 × value (0.4 gives 186), and the canvas point sits 26 further
    // right.
    model.valueFrequency2 = 0.4; // handle 2 at display x 186, canvas x 212
    // The areas are built from the crossover values at fill time, so they have to be filled again
    // after the change.
    fillHotspotPaths(model);
    EXPECT_EQ(hotspotAt({212, 150}), "frequency2");
    // With handle 2 moved right, x 168 now falls in the range left of it, and x 225 falls in the
    // next range.
    EXPECT_EQ(hotspotAt({168, 150}), "range2");
    EXPECT_EQ(hotspotAt({225, 150}), "range3");
}

TEST_F(Touches, TheLineForAHitIsTheBareName)
{
    PrintCapture printed;
    view.setHotspotMode({385, 300});
    EXPECT_EQ(printed.lines(), std::vector<std::string>{"mix"});
}

// --- Touch-down ----------------------------------------------------------------------------------

TEST_F(Touches, TouchPointsAreReadThroughTheLastMapping)
{
    // With scale 2, the view point (200, 150) divided by 2 gives canvas (100, 75).
    model.viewScale = QSizeF(2, 2);
    view.touchesBegan({200, 150});
    EXPECT_EQ(view.startLocation(), QPointF(100, 75));
    // The axes scale independently: y 150 / 1.5 gives 100.
    model.viewScale = QSizeF(2, 1.5);
    view.touchesBegan({200, 150});
    EXPECT_EQ(view.startLocation(), QPointF(100, 100));
    // A letterboxed panel: the centring offset comes off before the scale.
    model.viewScale = QSizeF(2, 2);
    // The offset is removed first: (140 − 40) / 2 = 50 and 718 / 2 = 359, which lands on bypass.
    model.viewOffset = QPointF(40, 0);
    view.touchesBegan({140, 718});
    EXPECT_EQ(view.startLocation(), QPointF(50, 359));
    EXPECT_EQ(view.hotspotMode(), "bypass");
}

TEST_F(Touches, WithoutControllerOrDelegateATouchIsIgnored)
{
    // The first pass has no controller and the second has no delegate; either missing one makes
    // begin and move do nothing.
    for (int missing = 0; missing < 2; ++missing) {
        view.setViewController(missing == 0 ? nullptr : &controller);
        view.setDelegate(missing == 1 ? nullptr : &delegate);
        // Locked beforehand, so the test can show that an ignored touch does not unlock it.
        controller.touchesLocked = true;
        PrintCapture printed;
        view.touchesBegan({49, 359});
        view.touchesMoved({99, 359});
        EXPECT_TRUE(printed.lines().empty());
        // The start location keeps its initial zero because the touch was never read.
        EXPECT_EQ(view.startLocation(), QPointF(0, 0));
        EXPECT_TRUE(controller.touchesLocked);
        EXPECT_FALSE(model.isBypassActive);
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(Touches, AMissOnlyUnlocks)
{
    // A touch-down that hits no control still releases the controller's lock, but it sends
    // nothing.
    controller.touchesLocked = true;
    EXPECT_TRUE(tap({300, 100}).empty());
    EXPECT_FALSE(controller.touchesLocked);
    // Its moves do nothing at all.
    view.touchesMoved({350, 50});
    EXPECT_TRUE(log.empty());
}

// One row of the touch-down table: where to touch, how to prepare the model, what to check
// afterwards, and which delegate calls must come out first.
struct TouchDownCase {
    const char* name;
    QPointF point; // canvas point, view at scale 1
    // Runs on the model before the touch, for example to turn a flag on so that the touch turns it
    // off.
    std::function<void(OrvZelkProViewBase&)> before;
    // Runs on the view after the touch.
    std::function<void(const OrvZelkProView&)> check;
    CallLog calls; // before the closing redraw and touch-down event
};

// The no-op setup, used by cases that touch the model in its default state.
const auto none = [](OrvZelkProViewBase&) {};
// The no-op check, used by cases whose only effect is the call log.
const auto nothingToCheck = [](const OrvZelkProView&) {};

// Switches flip their flag and send it as parameter 0 to 4, and freqs also passes option 4. Knobs
// and handles only arm, saving their current value as the drag base. Mode steps forward and wraps.
// Captions, meters and current only hold the touch.
const TouchDownCase touchDownCases[] = {
    {"bypass on", {49, 359}, none, [](auto& v) { EXPECT_TRUE(v.baseClass().isBypassActive); }, {"parameter 0 1"}},
    {"bypass off",
     {49, 359},
     [](auto& m) { m.isBypassActive = true; },
     [](auto& v) { EXPECT_FALSE(v.baseClass().isBypassActive); },
     {"parameter 0 0"}},
    {"audition", {464, 359}, none, [](auto& v) { EXPECT_TRUE(v.baseClass().isAuditionActive); }, {"parameter 1 1"}},
    {"limiter off",
     {255, 359},
     [](auto& m) { m.isLimiterActive = true; },
     [](auto& v) { EXPECT_FALSE(v.baseClass().isLimiterActive); },
     {"parameter 2 0"}},
    {"meters", {195, 359}, none, [](auto& v) { EXPECT_TRUE(v.baseClass().isMetersActive); }, {"parameter 3 1"}},
    {"freqs passes option 4",
     {315, 359},
     none,
     [](auto& v) { EXPECT_TRUE(v.baseClass().isFreqsActive); },
     {"parameter 4 1", "option 4 1"}},
    {"handle 3 arms",
     {256, 150},
     none,
     [](auto& v) {
         // The handle's default crossover, 0.5, becomes the drag base.
         EXPECT_TRUE(v.baseClass().isHandle3Active);
         EXPECT_EQ(v.savedValue(), 0.5);
     },
     {}},
    {"ratio arms",
     {317, 300},
     none,
     [](auto& v) {
         EXPECT_TRUE(v.baseClass().isRatioActive);
         // The ratio knob's default is 0.75.
         EXPECT_EQ(v.savedValue(), 0.75);
     },
     {}},
    {"gain arms",
     {70, 300},
     [](auto& m) { m.valueGain = 0.25; },
     [](auto& v) {
         EXPECT_TRUE(v.baseClass().isGainActive);
         // The saved value follows the model: gain was set to 0.25 just before the touch.
         EXPECT_EQ(v.savedValue(), 0.25);
     },
     {}},
    {"mode steps past 3 to 0",
     {440, 270},
     [](auto& m) { m.valueMode = 3; },
     [](auto& v) {
         // Mode wraps from 3 to 0 and is sent at 1000 × band + 7 for the selected band: band 1
         // gives 1007, and band 3 gives 3007 in the next case.
         EXPECT_EQ(v.baseClass().valueMode, 0);
         EXPECT_TRUE(v.baseClass().isModeActive);
     },
     {"parameter 1007 0"}},
    {"mode 4 from the unit steps to 0",
     {440, 270},
     [](auto& m) { m.valueMode = 4, m.selected = 3; },
     [](auto& v) { EXPECT_EQ(v.baseClass().valueMode, 0); },
     {"parameter 3007 0"}},
    {"mode in macro mode goes to all bands",
     {440, 270},
     [](auto& m) { m.valueMode = 1, m.isMacro = true; },
     [](auto& v) { EXPECT_EQ(v.baseClass().valueMode, 2); },
     {"parameter 1007 2", "parameter 2007 2", "parameter 3007 2", "parameter 4007 2", "parameter 5007 2"}},
    {"macro on",
     {227, 258},
     none,
     [](auto& v) {
         // Macro toggles locally with no delegate call; its held flag is set as well.
         EXPECT_TRUE(v.baseClass().isMacro);
         EXPECT_TRUE(v.baseClass().isMacroActive);
     },
     {}},
    {"macro off",
     {227, 258},
     [](auto& m) { m.isMacro = true; },
     [](auto& v) { EXPECT_FALSE(v.baseClass().isMacro); },
     {}},
    {"active2 off", {198, 240}, none, [](auto& v) { EXPECT_FALSE(v.baseClass().isProcessing2); }, {"parameter 10 0"}},
    {"active badge saves the flags it sets",
     {462, 220},
     [](auto& m) { m.isProcessing5 = false; },
     [](auto& v) {
         // The badge's new flag is written to both the model and the saved state, so a later
         // unsolo does not undo it.
         EXPECT_TRUE(v.baseClass().isProcessing5);
         EXPECT_TRUE(v.savedState().isProcessing5);
     },
     {"parameter 13 1"}},
    {"select4", {310, 215}, none, [](auto& v) { EXPECT_EQ(v.getSelected(), 4); }, {"option 10004 1"}},
    {"range4 selects like select4",
     {300, 150},
     none,
     [](auto& v) { EXPECT_EQ(v.getSelected(), 4); },
     {"option 10004 1"}},
    {"solo badge on",
     {169, 220},
     none,
     [](auto& v) {
         // The solo badge's own flag goes on and band 2 becomes the solo. The selection option
         // 10002 is sent before solo option 20002.
         EXPECT_TRUE(v.baseClass().isSolo2);
         EXPECT_EQ(v.getSolo(), 2);
     },
     {"option 10002 1", "option 20002 1"}},
    {"caption1 only holds", {400, 25}, none, nothingToCheck, {}},
    {"meter3 only holds", {260, 80}, none, nothingToCheck, {}},
    {"current only holds", {450, 300}, none, nothingToCheck, {}},
};

class TouchDown : public Touches, public ::testing::WithParamInterface<TouchDownCase> {};

TEST_P(TouchDown, Effect)
{
    const TouchDownCase& c = GetParam();
    c.before(model);
    // Unlocked first, so the check after the tap proves that the touch-down itself set the lock.
    controller.touchesLocked = false;
    CallLog expected = c.calls;
    // Every touch-down that hits a control ends with a redraw and event 1 after its own calls.
    expected.push_back("redraw");
    expected.push_back("event 1");
    EXPECT_EQ(tap(c.point), expected);
    EXPECT_TRUE(controller.touchesLocked);
    c.check(view);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// turning "freqs passes option 4" into "freqs_passes_option_4".
INSTANTIATE_TEST_SUITE_P(Table, TouchDown, ::testing::ValuesIn(touchDownCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST_F(Touches, SoloBadgesKeepTheirOwnToggles)
{
    const QPointF solo1{80, 220}, solo2{169, 220};
    view.touchesBegan(solo1);
    // Touching badge 2 moves the solo but leaves badge 1's own flag on.
    view.touchesBegan(solo2); // band 2 soloed; badge 1 still on
    EXPECT_TRUE(model.isSolo1);
    EXPECT_EQ(view.getSolo(), 2);
    log.clear();
    // Badge 1 was still on, so this touch turns it off and ends the solo: band 1 is selected
    // (10001 1) and solo is sent as 0.
    view.touchesBegan(solo1); // turns badge 1 off: ends the solo
    EXPECT_EQ(view.getSolo(), 0);
    EXPECT_EQ(log, (CallLog{"option 10001 1", "option 20001 0", "redraw", "event 1"}));
    log.clear();
    // A further touch turns badge 1 on again and makes band 1 the solo.
    view.touchesBegan(solo1);
    EXPECT_EQ(view.getSolo(), 1);
    EXPECT_EQ(log, (CallLog{"option 10001 1", "option 20001 1", "redraw", "event 1"}));
}

// --- Drag ----------------------------------------------------------------------------------------

// Expected values are the closed form (savedValue - (dy - dx) / 200, clamped), within the
// single-precision step of the computation.
constexpr double tolerance = 1e-6;

// Each move is measured from the touch-down point, not from the previous move. (20, 0) gives 0.5 +
// 20/200 = 0.6, (20, −20) gives 0.5 + 40/200 = 0.7, and (−20, 20) gives 0.3.
TEST_F(Touches, DragValuesAreAbsolute)
{
    model.valueRatio = 0.5;
    // A ratio knob touch at canvas (317, 300); moves relative to it.
    const QPointF down{317, 300};
    view.touchesBegan(down);
    const std::pair<QPointF, double> moves[] = {
        {{20, 0}, 0.6}, {{0, -20}, 0.6}, {{20, -20}, 0.7}, {{-20, 20}, 0.3}, {{0, 0}, 0.5},
    };
    for (const auto& [offset, value] : moves) {
        delegate.parameters.clear();
        log.clear();
        view.touchesMoved(down + offset);
        EXPECT_NEAR(model.valueRatio, value, tolerance);
        ASSERT_EQ(delegate.parameters.size(), 1u);
        // Band 1 is selected by default, so the ratio goes to 1000 + 4.
        EXPECT_EQ(delegate.parameters[0].first, 1004);
        // The delegate receives the stored value narrowed to float.
        EXPECT_EQ(delegate.parameters[0].second, static_cast<float>(model.valueRatio));
        // Every accepted move ends with event 4096.
        EXPECT_EQ(log.back(), "event 4096");
    }
}

TEST_F(Touches, DragDistancesCountInPanelUnits)
{
    // With scale 2, a move of 40 view units is 20 panel units, which adds 0.1.
    model.viewScale = QSizeF(2, 2);
    model.valueRatio = 0.5;
    view.touchesBegan({634, 600}); // canvas (317, 300)
    view.touchesMoved({674, 600}); // 20 panel units right
    EXPECT_NEAR(model.valueRatio, 0.6, tolerance);
}

TEST_F(Touches, DragValuesClampToTheRange)
{
    // The sums are 0.9 + 0.5 = 1.4, clamped to 1; 0.2 − 2.5, clamped to 0; 0.5 + 0.75, clamped to
    // 1; and 0.5 − 0.495 = 0.005, which stays in range.
    const std::tuple<double, double, double> cases[] = {
        // saved value, move right, expected
        {0.9, 100, 1.0},
        {0.2, -500, 0.0},
        {0.5, 150, 1.0},
        {0.5, -99, 0.005},
    };
    for (const auto& [saved, right, expected] : cases) {
        model.valueMix = saved;
        view.touchesBegan({385, 300});
        view.touchesMoved({385 + right, 300});
        EXPECT_NEAR(model.valueMix, expected, tolerance) << saved << " " << right;
    }
}

TEST_F(Touches, KnobsGoToTheSelectedBandOrInMacroModeToAll)
{
    // Touches the knob, then moves 20 right, adding 0.1 to its saved value. Only the move's calls
    // are returned.
    const auto drag = [&](QPointF knob) {
        view.touchesBegan(knob);
        log.clear();
        view.touchesMoved(knob + QPointF(20, 0));
        return takeLog();
    };
    model.selected = 4;
    model.valueGain = 0.5;
    // Only the selected band 4 receives gain, at 4005.
    EXPECT_EQ(drag({70, 300}), (CallLog{"parameter 4005 0.6", "redraw", "event 4096"}));
    EXPECT_NEAR(model.valueGain, 0.6, tolerance);
    EXPECT_NEAR(model.valueMeter4Gain, 0.5, tolerance); // the arc waits for the mirror

    model.selected = 2;
    model.valueThreshold = 0.5;
    // Threshold sends both a parameter and an option for the selected band.
    EXPECT_EQ(drag({257, 300}), (CallLog{"parameter 2003 0.6", "option 2003 0.6", "redraw", "event 4096"}));

    model.isMacro = true;
    model.valueThreshold = 0.5;
    // In macro mode the value goes to all five bands, with all parameters first and then all
    // options.
    EXPECT_EQ(drag({257, 300}),
              (CallLog{"parameter 1003 0.6", "parameter 2003 0.6", "parameter 3003 0.6", "parameter 4003 0.6",
                       "parameter 5003 0.6", "option 1003 0.6", "option 2003 0.6", "option 3003 0.6", "option 4003 0.6",
                       "option 5003 0.6", "redraw", "event 4096"}));
    model.valueGain = 0.5;
    EXPECT_EQ(drag({70, 300}),
              (CallLog{"parameter 1005 0.6", "parameter 2005 0.6", "parameter 3005 0.6", "parameter 4005 0.6",
                       "parameter 5005 0.6", "redraw", "event 4096"}));
    // Attack (1), release (2) and mix (6) in macro mode make five parameter calls plus a redraw
    // and an event, seven in all. The first 14 characters cover "parameter " and the four-digit
    // address.
    for (auto [knob, kind] : {std::pair{QPointF(137, 300), 1}, {QPointF(197, 300), 2}, {QPointF(385, 300), 6}}) {
        const CallLog calls = drag(knob);
        ASSERT_EQ(calls.size(), 7u);
        for (int band = 1; band <= 5; ++band)
            EXPECT_EQ(calls[band - 1].substr(0, 14), "parameter " + std::to_string(1000 * band + kind));
    }
}

TEST_F(Touches, ADragToAPointThatIsNotANumberSendsAndStoresOnlyNumbers)
{
    // A 1 x 1 view: a point near 1e306 becomes infinite in panel units, and so do both offsets.
    const double scale = 1.0 / 512;
    // Canvas points are view points × 512, so 1e306 overflows to infinity, and the touch-down
    // below is scaled down to land on the control.
    model.viewScale = QSizeF(scale, scale);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These include NaN coordinates, overflowing points and infinities. For (inf, inf), the
    // difference dy − dx is itself NaN.
    const QPointF far[] = {{nan, 0.5}, {0.5, nan}, {1e306, 1e306}, {-1e306, -1e306}, {1e306, -1e306},
                           {inf, inf}, {-inf, inf}, {inf, -inf}};
    const QPointF controls[] = {{257, 300}, {137, 300}, {70, 300}, {80, 150}, {168, 150}, {256, 150}, {344, 150}};
    // Both modes are run because macro mode sends a knob's value to every band.
    for (const bool macro : {false, true}) {
        model.isMacro = macro;
        for (const QPointF control : controls) {
            for (const QPointF to : far) {
                SCOPED_TRACE(testing::Message() << control.x() << "," << control.y() << " to " << to.x() << ","
                                                << to.y() << (macro ? " in macro mode" : ""));
                delegate.parameters.clear();
                log.clear();
                view.touchesBegan(control * scale);
                view.touchesMoved(to);
                // The release is included because it applies a last step of its own.
                view.touchesEnded(to);
                // Every value handed to the delegate, every logged call and every stored value
                // must stay finite.
                for (const auto& [address, value] : delegate.parameters)
                    EXPECT_TRUE(std::isfinite(value)) << address;
                for (const std::string& call : log)
                    EXPECT_EQ(call.find("nan"), std::string::npos) << call;
                for (const double value : {model.valueThreshold, model.valueAttack, model.valueGain,
                                           model.valueFrequency1, model.valueFrequency2, model.valueFrequency3,
                                           model.valueFrequency4})
                    EXPECT_TRUE(std::isfinite(value));
            }
        }
    }
}

TEST_F(Touches, HandlesStayStrictlyBetweenTheirNeighbours)
{
    struct Case {
        QPointF down;
        double right;
        const char* handleCall; // "" when the move is refused
        // The four crossover values expected after the move, in handle order.
        double expected[4];
    };
    // Handle n is sent as parameter 4 + n. Its new value, saved − (dy − dx)/200 clamped to 0..1,
    // is kept only when it lies strictly between its neighbours; the outer handles may reach the
    // clamp ends.
    const Case cases[] = {
        {{168, 150}, -50, "", {0.1, 0.3, 0.5, 0.7}}, // 0.05 is not above handle 1
        {{168, 150}, -30, "parameter 6 0.15", {0.1, 0.15, 0.5, 0.7}}, // accepted
        {{168, 150}, -40, "", {0.1, 0.3, 0.5, 0.7}}, // 0.1 equals handle 1
        {{168, 150}, 40, "", {0.1, 0.3, 0.5, 0.7}}, // 0.5 equals handle 3
        {{80, 150}, -1000, "parameter 5 0", {0.0, 0.3, 0.5, 0.7}}, // handle 1 reaches 0
        {{344, 150}, 1000, "parameter 8 1", {0.1, 0.3, 0.5, 1.0}}, // handle 4 reaches 1
        {{80, 150}, 39, "parameter 5 0.295", {0.295, 0.3, 0.5, 0.7}}, // just below handle 2
        {{344, 150}, -39, "parameter 8 0.505", {0.1, 0.3, 0.5, 0.505}}, // just above handle 3
    };
    for (const Case& c : cases) {
        // Reset for every case, because an accepted move changes a crossover.
        model.valueFrequency1 = 0.1, model.valueFrequency2 = 0.3, model.valueFrequency3 = 0.5,
        model.valueFrequency4 = 0.7;
        model.isMacro = true; // handles ignore macro mode
        view.touchesBegan(c.down);
        log.clear();
        view.touchesMoved(c.down + QPointF(c.right, 0));
        CallLog expected{"redraw", "event 4096"};
        if (*c.handleCall != '\0')
            expected.insert(expected.begin(), c.handleCall);
        EXPECT_EQ(takeLog(), expected) << c.down.x() << " " << c.right;
        const double got[] = {model.valueFrequency1, model.valueFrequency2, model.valueFrequency3,
                              model.valueFrequency4};
        for (int n = 0; n < 4; ++n)
            EXPECT_NEAR(got[n], c.expected[n], tolerance) << c.down.x() << " " << c.right << " handle " << n + 1;
    }
}

TEST_F(Touches, ARefusedHandleFollowsAgainBetweenItsNeighbours)
{
    view.touchesBegan({168, 150});
    // Moving 50 left gives 0.05, below handle 1, so the move is refused.
    view.touchesMoved({118, 150}); // refused
    EXPECT_NEAR(model.valueFrequency2, 0.3, tolerance);
    // Moving 28 from the touch-down gives 0.3 − 0.14 = 0.16. The base stays the saved value, so
    // the handle resumes once the point is back between its neighbours.
    view.touchesMoved({140, 150}); // 0.16
    EXPECT_NEAR(model.valueFrequency2, 0.16, tolerance);
}

TEST_F(Touches, OtherControlsOnlyRedrawOnMoves)
{
    // These are bypass, mode, macro, select1, meter1 and current.
    for (QPointF point : {QPointF(49, 359), QPointF(440, 270), QPointF(227, 258), QPointF(80, 215), QPointF(80, 80),
                          QPointF(450, 300)}) {
        view.touchesBegan(point);
        log.clear();
        view.touchesMoved(point + QPointF(30, -30));
        EXPECT_EQ(takeLog(), (CallLog{"redraw", "event 4096"})) << view.hotspotMode().toStdString();
    }
}

// --- Release and cancel --------------------------------------------------------------------------

TEST_F(Touches, ReleaseAppliesTheLastStepThenLetsGo)
{
    model.selected = 3;
    view.touchesBegan({70, 300});
    // A move of 10 gives 0.55 and is sent before the log is cleared.
    view.touchesMoved({80, 300});
    log.clear();
    // The release at dx 20 sends band 3's gain as 0.6, then redraws with 4096, then redraws with
    // event 64.
    view.touchesEnded({90, 300});
    EXPECT_EQ(log, (CallLog{"parameter 3005 0.6", "redraw", "event 4096", "redraw", "event 64"}));
    EXPECT_FALSE(model.isGainActive);
    EXPECT_TRUE(view.hotspotMode().isEmpty());
    EXPECT_FALSE(controller.touchesLocked);
    // A move that still arrives is ignored.
    log.clear();
    // The hotspot was cleared by the release, so this move finds no control.
    view.touchesMoved({120, 300});
    EXPECT_TRUE(log.empty());
}

TEST_F(Touches, CancelKeepsTheLastMove)
{
    view.touchesBegan({70, 300});
    view.touchesMoved({90, 300});
    log.clear();
    // Cancel sends no value: it only redraws and sends event 256, and the last moved value stays.
    view.touchesCancelled();
    EXPECT_EQ(log, (CallLog{"redraw", "event 256"}));
    EXPECT_FALSE(model.isGainActive);
    EXPECT_FALSE(controller.touchesLocked);
    EXPECT_NEAR(model.valueGain, 0.6, tolerance);
}

TEST_F(Touches, ATapOnAKnobSendsItsValueOnce)
{
    // Released at the touch-down point, so dx and dy are 0 and the saved 0.75 is sent once.
    view.touchesBegan({317, 300});
    log.clear();
    view.touchesEnded({317, 300});
    EXPECT_EQ(log, (CallLog{"parameter 1004 0.75", "redraw", "event 4096", "redraw", "event 64"}));
    EXPECT_FALSE(model.isRatioActive);
}

TEST_F(Touches, ReleaseClearsOnlyTheHeldFlag)
{
    view.touchesBegan({49, 359}); // bypass
    log.clear();
    view.touchesEnded({49, 359});
    EXPECT_EQ(log, (CallLog{"redraw", "event 4096", "redraw", "event 64"}));
    // Bypass keeps the state its touch-down set; release only clears the held flag.
    EXPECT_TRUE(model.isBypassActive);

    view.touchesBegan({227, 258}); // macro
    view.touchesEnded({227, 258});
    EXPECT_FALSE(model.isMacroActive);
    EXPECT_TRUE(model.isMacro);

    view.touchesBegan({440, 270}); // mode
    view.touchesCancelled();
    EXPECT_FALSE(model.isModeActive);

    view.touchesBegan({256, 150}); // handle 3
    view.touchesEnded({256, 150});
    EXPECT_FALSE(model.isHandle3Active);

    view.touchesBegan({169, 220}); // solo2
    log.clear();
    view.touchesCancelled();
    EXPECT_EQ(log, (CallLog{"redraw", "event 256"}));
    // Cancelling a solo badge's touch leaves the solo in place.
    EXPECT_EQ(view.getSolo(), 2);
}

TEST_F(Touches, AReleaseAfterAMissStillEndsTheTouch)
{
    // This point is a miss, yet the release below still redraws, sends event 64 and unlocks.
    view.touchesBegan({300, 100});
    log.clear();
    view.touchesEnded({310, 100});
    EXPECT_EQ(log, (CallLog{"redraw", "event 64"}));
    EXPECT_FALSE(controller.touchesLocked);
}

TEST_F(Touches, InsideOrOutsideIsDecidedWhereTheTouchWentDown)
{
    view.resize(256, 192);
    model.viewScale = QSizeF(0.5, 0.5);
    // Scale 0.5 maps (200, 100) to canvas (400, 200), past the 256 x 192 bounds, so the release
    // reports outside even though it ends at (10, 10).
    view.touchesBegan({200, 100}); // canvas (400, 200): beyond the bounds
    log.clear();
    view.touchesEnded({10, 10});
    EXPECT_EQ(log.back(), "event 128");
    // (100, 50) maps to canvas (200, 100), inside the bounds, so the release counts as inside even
    // though it ends at (900, 900).
    view.touchesBegan({100, 50});
    log.clear();
    view.touchesEnded({900, 900});
    EXPECT_EQ(log.back(), "event 64");
}

TEST_F(Touches, WithoutAControllerReleaseAndCancelDoNothing)
{
    view.touchesBegan({70, 300});
    // The controller is removed after touch-down, so release and cancel log nothing and gain stays
    // held.
    view.setViewController(nullptr);
    log.clear();
    view.touchesEnded({90, 300});
    view.touchesCancelled();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(model.isGainActive);
}

} // namespace
