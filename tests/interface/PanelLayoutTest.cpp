// The whole panel drawn in one pass: where each symbol lands at rest and held, what it is told to
// show, every text written, and a few pixels of the finished panel.

#include "src/interface/OrvZelkProViewBase.h"
#include "tests/interface/RenderProbe.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using drawing::Color;
using drawing::DrawingContext;
using orv::test::colourAt;
using orv::test::sameColour;
using orv::test::strongestInk;

namespace {

// The panel is drawn at two device pixels per panel point, so every placement also goes through
// the pass's own mapping.
constexpr double scale = 2;
// The view is 1024 by 768 device pixels, so the panel's 512 by 384 points fill it exactly. Only
// the letterbox test passes a different size.
const QSizeF view{512 * scale, 384 * scale};

// One recorded symbol call. Fields that a routine does not take keep their defaults, so a mode
// call, for instance, records isActive as false.
struct SymbolCall {
    QString routine;
    QRectF rect; // the frame the routine was given, in panel points
    QString label;
    bool isActive = false, isEmphasized = false, isSelected = false, isProcessing = false, isSolo = false,
         isOptionOn = false;
    double value = 0;
};

// Records every symbol routine the panel calls, with its frame mapped to panel points, and then
// lets it draw.
class RecordingPanel : public OrvZelkProViewBase {
public:
    // Every call, in the order the pass made it. Tests index into it by position, so drawing order
    // is part of what they check.
    std::vector<SymbolCall> calls;

    // Returns copies of the calls to one routine, still in drawing order, so callsOf("button")[0]
    // is the first switch drawn.
    std::vector<SymbolCall> callsOf(const QString& routine) const
    {
        std::vector<SymbolCall> found;
        for (const SymbolCall& call : calls)
            if (call.routine == routine)
                found.push_back(call);
        return found;
    }

    // Each override records first and then calls the base routine with the same arguments, so the
    // recorded panel still draws and its pixels can be checked.
    void drawSymbolKnobUni(DrawingContext& c, QRectF f, ResizingBehavior r, bool isActive, bool isEmphasized,
                           double value, const QString& label) override
    {
        record(c, "knobUni", f, [&](SymbolCall& call) {
            call.isActive = isActive, call.isEmphasized = isEmphasized, call.value = value, call.label = label;
        });
        OrvZelkProViewBase::drawSymbolKnobUni(c, f, r, isActive, isEmphasized, value, label);
    }
    void drawSymbolKnobBiDi(DrawingContext& c, QRectF f, ResizingBehavior r, bool isActive, bool isEmphasized,
                            double value, const QString& label) override
    {
        record(c, "knobBiDi", f, [&](SymbolCall& call) {
            call.isActive = isActive, call.isEmphasized = isEmphasized, call.value = value, call.label = label;
        });
        OrvZelkProViewBase::drawSymbolKnobBiDi(c, f, r, isActive, isEmphasized, value, label);
    }
    void drawFrequencySymbol(DrawingContext& c, QRectF f, ResizingBehavior r) override
    {
        record(c, "frequency", f, [](SymbolCall&) {});
        OrvZelkProViewBase::drawFrequencySymbol(c, f, r);
    }
    // Records the selector's label, whether its band is marked selected, and its solo and
    // processing states.
    void drawSymbolSelctor(DrawingContext& c, QRectF f, ResizingBehavior r, bool isSelected, const QString& label,
                           bool isProcessing, bool isSolo) override
    {
        record(c, "selector", f, [&](SymbolCall& call) {
            call.isSelected = isSelected, call.label = label, call.isProcessing = isProcessing, call.isSolo = isSolo;
        });
        OrvZelkProViewBase::drawSymbolSelctor(c, f, r, isSelected, label, isProcessing, isSolo);
    }
    void drawSymbolButton(DrawingContext& c, QRectF f, ResizingBehavior r, bool isActive, const QString& label) override
    {
        record(c, "button", f, [&](SymbolCall& call) { call.isActive = isActive, call.label = label; });
        OrvZelkProViewBase::drawSymbolButton(c, f, r, isActive, label);
    }
    // Recorded as "mode": the tests expect one call per pass, labelled with the mode name.
    void drawSymbolButton2(DrawingContext& c, QRectF f, ResizingBehavior r, const QString& label) override
    {
        record(c, "mode", f, [&](SymbolCall& call) { call.label = label; });
        OrvZelkProViewBase::drawSymbolButton2(c, f, r, label);
    }
    void drawSymbolMarker(DrawingContext& c, QRectF f, ResizingBehavior r) override
    {
        record(c, "marker", f, [](SymbolCall&) {});
        OrvZelkProViewBase::drawSymbolMarker(c, f, r);
    }
    // isOptionOn is recorded so a test can see whether the macro option was passed on.
    void drawSymbolMacro(DrawingContext& c, QRectF f, ResizingBehavior r, bool isOptionOn) override
    {
        record(c, "macro", f, [&](SymbolCall& call) { call.isOptionOn = isOptionOn; });
        OrvZelkProViewBase::drawSymbolMacro(c, f, r, isOptionOn);
    }
    void drawHotspotsSymbol(DrawingContext& c, QRectF f, ResizingBehavior r) override
    {
        record(c, "hotspots", f, [](SymbolCall&) {});
        OrvZelkProViewBase::drawHotspotsSymbol(c, f, r);
    }

private:
    // Maps the frame through the painter's current world transform to device pixels, then divides
    // by scale. The recorded rect is therefore in panel points, whatever translation or scaling
    // the pass applied around the call. For example, a frame landing at device x 48 is recorded at
    // x 24.
    template <class Fill>
    void record(DrawingContext& context, const char* routine, const QRectF& frame, Fill fill)
    {
        const QRectF device = context.painter().worldTransform().mapRect(frame);
        SymbolCall call;
        call.routine = QString::fromLatin1(routine);
        call.rect = QRectF(device.x() / scale, device.y() / scale, device.width() / scale, device.height() / scale);
        fill(call);
        calls.push_back(call);
    }
};

// One text the pass wrote, with its box brought back to panel points in the same way as symbol
// frames.
struct Text {
    QString text;
    QRectF box; // panel points
};

// Draws the panel into the view, keeping what it wrote where.
QImage drawPanel(OrvZelkProViewBase& model, std::vector<Text>* texts = nullptr, QSizeF size = view)
{
    // The observer is installed before drawMain so that every text of the pass is caught; with no
    // texts vector, nothing is observed. The savedStateCount check fails the test if the pass
    // leaves any saved drawing state behind.
    return orv::test::renderCanvas(size, 1, [&](DrawingContext& context) {
        if (texts)
            context.setTextObserver([texts](const QString& text, const QRectF& box) {
                texts->push_back(
                    {text, QRectF(box.x() / scale, box.y() / scale, box.width() / scale, box.height() / scale)});
            });
        model.drawMain(context, QRectF(QPointF(0, 0), size));
        EXPECT_EQ(context.savedStateCount(), 0);
    });
}

::testing::AssertionResult nearRect(const QRectF& actual, const QRectF& expected)
{
    // Each of the four values is compared within 1e-6, which is tight enough that any real layout
    // slip fails.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    if (near(actual.x(), expected.x()) && near(actual.y(), expected.y()) && near(actual.width(), expected.width())
        && near(actual.height(), expected.height()))
        return ::testing::AssertionSuccess();
    // On failure, prints both rects as x, y, width, height, so the offending value shows directly.
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.width() << ", "
                                         << actual.height() << "), expected (" << expected.x() << ", " << expected.y()
                                         << ", " << expected.width() << ", " << expected.height() << ")";
}

// The controls that grow while held, with where they lie at rest and held.
struct Growing {
    const char* routine;
    const char* label; // knobs: their label; macro and mode: empty
    // A pointer to the model flag that marks this control as held; one table drives both tests by
    // setting panel.*held.
    bool OrvZelkProViewBase::*held;
    // Held is 1.5 times the control's box and rest is 1.1 times, with the horizontal centre kept.
    // For example, gain's 70-point box gives 77 at rest at x 33 and 105 held at x 19, both centred
    // on x 71.5.
    QRectF rest, enlarged;
};
// The knob entries are told apart by label, since five of them share knobUni. Macro and mode are
// looked up by routine alone.
const Growing growing[] = {
    {"knobBiDi", "gain", &OrvZelkProViewBase::isGainActive, {33, 256.45, 77, 77}, {19, 241.25, 105, 105}},
    {"knobUni", "attack", &OrvZelkProViewBase::isAttackActive, {104, 267.75, 66, 66}, {92, 254.75, 90, 90}},
    {"knobUni", "release", &OrvZelkProViewBase::isReleaseActive, {164, 267.75, 66, 66}, {152, 254.75, 90, 90}},
    {"knobUni", "threshold", &OrvZelkProViewBase::isThresholdActive, {224, 267.75, 66, 66}, {212, 254.75, 90, 90}},
    {"knobUni", "ratio", &OrvZelkProViewBase::isRatioActive, {284, 267.75, 66, 66}, {272, 254.75, 90, 90}},
    {"knobUni", "mix", &OrvZelkProViewBase::isMixActive, {347, 256.45, 77, 77}, {333, 241.25, 105, 105}},
    {"macro", "", &OrvZelkProViewBase::isMacroActive, {73.5, 256.25, 308, 20.9}, {17.5, 255.05, 420, 28.5}},
    {"mode", "", &OrvZelkProViewBase::isModeActive, {421, 264.2, 55, 19.8}, {411, 260.6, 75, 27}},
};

// Returns the first matching call, or null; an empty label matches any call of the routine. The
// pointer points into panel.calls and is valid only while that vector is unchanged.
const SymbolCall* findGrowing(const RecordingPanel& panel, const Growing& control)
{
    for (const SymbolCall& call : panel.calls)
        if (call.routine == control.routine && (control.label[0] == 0 || call.label == control.label))
            return &call;
    return nullptr;
}

} // namespace

TEST(PanelLayout, FixedSymbolsLandWhereThePanelPlacesThem)
{
    // Draws the default model once. All switches sit at y 350 in 50 by 18 boxes and differ only in
    // x.
    RecordingPanel panel;
    drawPanel(panel);

    // The switches, in drawing order: "LIMITER" is drawn after "FREQS ON" though it stands left of it.
    const std::vector<SymbolCall> buttons = panel.callsOf("button");
    const std::pair<const char*, double> switches[] = {
        {"BYPASS", 24}, {"METERS ON", 170}, {"FREQS ON", 290}, {"LIMITER", 230}, {"AUDITION", 439}};
    // Asserting five first keeps the indexed loop below inside the vector.
    ASSERT_EQ(buttons.size(), 5u);
    for (std::size_t n = 0; n < 5; ++n) {
        EXPECT_EQ(buttons[n].label, switches[n].first);
        EXPECT_TRUE(nearRect(buttons[n].rect, QRectF(switches[n].second, 350, 50, 18))) << switches[n].first;
        EXPECT_FALSE(buttons[n].isActive);
    }

    const std::vector<SymbolCall> selectors = panel.callsOf("selector");
    ASSERT_EQ(selectors.size(), 5u);
    for (std::size_t n = 0; n < 5; ++n)
        EXPECT_TRUE(nearRect(selectors[n].rect, QRectF(36 + 88.0 * n, 209, 88, 22))) << "band " << n + 1;

    ASSERT_EQ(panel.callsOf("frequency").size(), 1u);
    EXPECT_TRUE(nearRect(panel.callsOf("frequency")[0].rect, QRectF(26, 47, 460, 176)));
    ASSERT_EQ(panel.callsOf("hotspots").size(), 1u);
    // The hotspot layer covers the whole 512 by 384 panel.
    EXPECT_TRUE(nearRect(panel.callsOf("hotspots")[0].rect, QRectF(0, 0, 512, 384)));

    // At rest every growing control is 1.1 times its box, about its anchor.
    for (const Growing& control : growing) {
        const SymbolCall* call = findGrowing(panel, control);
        ASSERT_NE(call, nullptr) << control.routine << " " << control.label;
        EXPECT_TRUE(nearRect(call->rect, control.rest)) << control.routine << " " << control.label;
    }
}

TEST(PanelLayout, OnlyTheHeldControlGrows)
{
    // For each growing control in turn, a fresh panel is drawn with only that control's flag set.
    // Every other control must stay at its rest size, so a hold that spread to another control
    // would fail here.
    for (const Growing& heldControl : growing) {
        SCOPED_TRACE(testing::Message() << heldControl.routine << " " << heldControl.label << " held");
        RecordingPanel panel;
        panel.*heldControl.held = true;
        drawPanel(panel);
        for (const Growing& control : growing) {
            const SymbolCall* call = findGrowing(panel, control);
            ASSERT_NE(call, nullptr);
            const bool isHeld = &control == &heldControl;
            EXPECT_TRUE(nearRect(call->rect, isHeld ? control.enlarged : control.rest))
                << control.routine << " " << control.label;
            // Only knobs take an isActive argument. For macro and mode it stays false in the
            // record, so they are skipped.
            if (QString(control.routine).startsWith("knob")) {
                EXPECT_EQ(call->isActive, isHeld) << control.label;
            }
        }
    }
}

TEST(PanelLayout, KnobsShowTheSelectedBandsValues)
{
    RecordingPanel panel;
    // Gain and mix are moved away from their defaults; the other knobs keep theirs: attack 0.1,
    // release 0.5, threshold 0.5 and ratio 0.75.
    panel.valueGain = 0.25;
    panel.valueMix = 0.6;
    // With isMacro on, gain and mix must be emphasized and the others not, and the macro symbol
    // must be told its option is on.
    panel.isMacro = true;
    drawPanel(panel);
    const struct {
        const char* label;
        double value;
        bool isEmphasized;
    } expected[] = {{"gain", 0.25, true},      {"attack", 0.1, false}, {"release", 0.5, false},
                    {"threshold", 0.5, false}, {"ratio", 0.75, false}, {"mix", 0.6, true}};
    for (const auto& knob : expected) {
        const SymbolCall* call = nullptr;
        // Keeps the last call bearing the label, whatever its routine. The routine check below
        // then shows that gain is the only bidirectional knob.
        for (const SymbolCall& candidate : panel.calls)
            if (candidate.label == knob.label)
                call = &candidate;
        ASSERT_NE(call, nullptr) << knob.label;
        EXPECT_EQ(call->routine, QString(knob.label) == "gain" ? "knobBiDi" : "knobUni") << knob.label;
        EXPECT_EQ(call->value, knob.value) << knob.label;
        EXPECT_EQ(call->isEmphasized, knob.isEmphasized) << knob.label;
    }
    ASSERT_EQ(panel.callsOf("macro").size(), 1u);
    EXPECT_TRUE(panel.callsOf("macro")[0].isOptionOn);
}

TEST(PanelLayout, ModeButtonNamesTheTruncatedMode)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // modeLabel truncates before choosing, so 2.9 becomes 2, giving mid-side/dual. Negative
    // values, values above 3, NaN, both infinities and huge values all fall back to stereo/dual.
    const std::pair<double, const char*> cases[] = {
        {0, "stereo/dual"},     {1, "stereo/link"},
        {2.9, "mid-side/dual"}, {3, "mid-side/link"},
        {4, "stereo/dual"},     {-0.5, "stereo/dual"},
        {-1, "stereo/dual"},    {nan, "stereo/dual"},
        {1e300, "stereo/dual"}, {-std::numeric_limits<double>::infinity(), "stereo/dual"},
    };
    for (const auto& [mode, label] : cases)
        EXPECT_EQ(OrvZelkProViewBase::modeLabel(mode), label) << mode;

    RecordingPanel panel;
    // The same truncation reaches the drawn button: 2.9 shows mid-side/dual, not mid-side/link.
    panel.valueMode = 2.9;
    drawPanel(panel);
    ASSERT_EQ(panel.callsOf("mode").size(), 1u);
    EXPECT_EQ(panel.callsOf("mode")[0].label, "mid-side/dual");
}

TEST(PanelLayout, SelectorsMarkTheSelectedAndSoloedBand)
{
    struct Case {
        const char* name;
        std::function<void(OrvZelkProViewBase&)> setUp;
        int selected, soloed; // band marked, 0 for none
        int notProcessing; // band drawn inactive, 0 for none
    };
    // The second case sets isSolo4 yet expects band 2 soloed, so the solo index, not the per-band
    // isSolo flags, drives the marks; its only inactive band is band 2. In the third case,
    // out-of-range selected and solo values mark nothing, and every band stays processing.
    const Case cases[] = {
        {"defaults", [](OrvZelkProViewBase&) {}, 1, 0, 0},
        {"band 2 soloed and off; the isSolo flags are not what marks it",
         [](OrvZelkProViewBase& m) {
             m.selected = 2;
             m.solo = 2;
             m.isProcessing2 = false;
             m.isSolo4 = true;
         },
         2, 2, 2},
        {"out of range", [](OrvZelkProViewBase& m) { m.selected = 6, m.solo = 7; }, 0, 0, 0},
    };
    // The selector labels for bands 1 to 5, in drawing order.
    const char* labels[] = {"LP", "LBP", "MBP", "HBP", "HP"};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        RecordingPanel panel;
        item.setUp(panel);
        drawPanel(panel);
        const std::vector<SymbolCall> selectors = panel.callsOf("selector");
        ASSERT_EQ(selectors.size(), 5u);
        for (int band = 1; band <= 5; ++band) {
            // Selectors are drawn in band order, so band b's call is at index b - 1.
            const SymbolCall& call = selectors[band - 1];
            EXPECT_EQ(call.label, labels[band - 1]);
            EXPECT_EQ(call.isSelected, band == item.selected) << band;
            EXPECT_EQ(call.isSolo, band == item.soloed) << band;
            EXPECT_EQ(call.isProcessing, band != item.notProcessing) << band;
        }
    }
}

TEST(PanelLayout, MarkersStandUnderTheirHandleStrips)
{
    // Markers take their x from the handle strips built in the same pass, and all are centred at y
    // 145. The held handle 3 marker is 24 wide, the others 17.6.
    RecordingPanel panel;
    panel.valueFrequency1 = 0.05;
    panel.valueFrequency3 = 0.62;
    panel.isHandle3Active = true;
    drawPanel(panel);
    const std::vector<SymbolCall> markers = panel.callsOf("marker");
    ASSERT_EQ(markers.size(), 4u);
    const drawing::BezierPath* strips[] = {&panel.hotspotFrequency1Path, &panel.hotspotFrequency2Path,
                                           &panel.hotspotFrequency3Path, &panel.hotspotFrequency4Path};
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_NEAR(markers[n].rect.center().x(), strips[n]->bounds().center().x(), 1e-6) << "handle " << n + 1;
        EXPECT_NEAR(markers[n].rect.center().y(), 145, 1e-6);
        EXPECT_NEAR(markers[n].rect.width(), n == 2 ? 24 : 17.6, 1e-6);
    }
    // Strip 1's centre follows the axis: 26 + 10 + 440 × 0.05 = 58.
    EXPECT_NEAR(strips[0]->bounds().center().x(), 26 + 10 + 440 * 0.05, 1e-9);
}

TEST(PanelLayout, EveryTextIsOneOfThePanelsOwn)
{
    // Every fixed string the panel may write, including the empty text that fills the name box
    // when no band is selected.
    const std::set<QString> fixedTexts{"BYPASS",
                                       "METERS ON",
                                       "FREQS ON",
                                       "LIMITER",
                                       "AUDITION",
                                       "gain",
                                       "attack",
                                       "release",
                                       "threshold",
                                       "ratio",
                                       "mix",
                                       "stereo/dual",
                                       "stereo/link",
                                       "mid-side/dual",
                                       "mid-side/link",
                                       "LP",
                                       "LBP",
                                       "MBP",
                                       "HBP",
                                       "HP",
                                       "current",
                                       "band",
                                       "select",
                                       "solo",
                                       "active",
                                       "macro",
                                       "S",
                                       "A",
                                       "ORV DYNAMICS SERIES",
                                       "[ ORV ] ZELK PRO",
                                       OrvZelkProViewBase::panelSubtitle,
                                       ""};
    // Knob values appear as plain integers such as -13 or 120. Band captions are a band name, a
    // line with the lower frequency followed by " - ", and a line with the upper frequency.
    const QRegularExpression knobValue("^-?\\d+$");
    const QRegularExpression bandCaption(
        "^(LoPass|Lo Bandpass|Mid Bandpass|Hi Bandpass|HiPass)\\n-?[0-9.]+hz - \\n-?[0-9]+hz$");

    // Three states: defaults; band 3 selected and soloed with macro on, link mode, gain held at 0
    // and bypass on; and no band selected with an out-of-range mode of 7.
    const std::function<void(OrvZelkProViewBase&)> states[] = {
        [](OrvZelkProViewBase&) {},
        [](OrvZelkProViewBase& m) {
            m.selected = 3, m.solo = 3, m.isMacro = true, m.valueMode = 3, m.isGainActive = true, m.valueGain = 0;
            m.isBypassActive = true;
        },
        [](OrvZelkProViewBase& m) { m.selected = 0, m.valueMode = 7; },
    };
    for (const auto& setUp : states) {
        OrvZelkProViewBase model;
        setUp(model);
        std::vector<Text> texts;
        drawPanel(model, &texts);
        for (const Text& text : texts)
            EXPECT_TRUE(fixedTexts.count(text.text) || knobValue.match(text.text).hasMatch()
                        || bandCaption.match(text.text).hasMatch())
                << "unexpected text \"" << text.text.toStdString() << "\"";
    }
}

TEST(PanelLayout, ThePanelsOwnTextsStandInTheirBoxes)
{
    OrvZelkProViewBase model;
    // Selecting band 4 puts HBP in the name box at 425, 289, 47 by 45.
    model.selected = 4;
    std::vector<Text> texts;
    drawPanel(model, &texts);
    std::vector<Text> expected{
        {"band", {435, 323, 25, 10}},
        {"HBP", {425, 289, 47, 45}},
        {"current", {435, 289, 25, 10}},
        {"ORV DYNAMICS SERIES", {36, 18, 225, 18}},
        {OrvZelkProViewBase::panelSubtitle, {255, 24, 105, 9}},
        {"[ ORV ] ZELK PRO", {348, 18, 128, 18}},
    };
    // Each caption group is 88 points from the next band's, and the captions are 25 apart within a
    // band. Band 1's select is at x 44, solo at 69 and active at 94.
    for (int band = 0; band < 5; ++band) {
        const double left = 44 + 88 * band;
        expected.push_back({"select", {left, 233, 22, 9}});
        expected.push_back({"solo", {left + 25, 233, 22, 9}});
        expected.push_back({"active", {left + 50, 233, 22, 9}});
    }
    for (const Text& wanted : expected) {
        // Counting, rather than just finding, catches both a missing text and one written twice in
        // the same box.
        int found = 0;
        for (const Text& text : texts)
            found += text.text == wanted.text && nearRect(text.box, wanted.box) ? 1 : 0;
        EXPECT_EQ(found, 1) << wanted.text.toStdString() << " at (" << wanted.box.x() << ", " << wanted.box.y() << ")";
    }

    // With no band selected the name box stays empty, and both captions are still drawn.
    OrvZelkProViewBase none;
    // 6 is past the last band, so no band name is shown. Any text in the name box must be empty,
    // and "current" must still be written exactly once.
    none.selected = 6;
    texts.clear();
    drawPanel(none, &texts);
    for (const Text& text : texts) {
        if (nearRect(text.box, QRectF(425, 289, 47, 45))) {
            EXPECT_EQ(text.text, "");
        }
    }
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const Text& t) { return t.text == "current"; }), 1);
}

TEST(PanelLayout, TheSubtitleFitsOnOneLine)
{
    // The 8 by 8 image only gives the painter a device, so the context can measure text.
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    DrawingContext context(painter);
    const drawing::Font font = drawing::Font::helveticaNeueCondensedBold(8);
    const double height = context.textHeight(OrvZelkProViewBase::panelSubtitle, 105, font);
    // The height must equal that of a single X line at the same 105-point width, so the subtitle
    // does not wrap in its box. Half a point of slack is allowed over the 9-point box height.
    EXPECT_EQ(height, context.textHeight("X", 105, font));
    EXPECT_LE(height, 9 + 0.5);
}

namespace {

// Colours distinct from the model's defaults, so each sampled pixel shows which of the two the
// panel used.
const Color emphasize{0.9, 0.2, 0.1, 1};
const Color contrast{0.1, 0.6, 0.9, 1};

} // namespace

TEST(PanelLayout, PixelsOfTheWholePanelInTwoStates)
{
    // Three sampled points change between the states; the remaining checks must read the same in
    // both.
    struct Case {
        const char* name;
        std::function<void(OrvZelkProViewBase&)> setUp;
        Color frameTop; // the outer frame's top edge
        Color arcTop; // the top of band 3's gain arc
        Color bypassEdge; // the left side of the "BYPASS" switch
    };
    // Fully transparent, meaning nothing is drawn there once the frame is hidden or the arc is
    // shortened.
    const Color clear{0, 0, 0, 0};
    const Case cases[] = {
        {"at rest", [](OrvZelkProViewBase&) {}, emphasize.withAlphaComponent(0.7), emphasize.withAlphaComponent(0.4),
         contrast},
        // A gain of 0.45 stops the arc 9 degrees, about 6 points, short of the top.
        {"no frame, band 3 lower, bypass on",
         [](OrvZelkProViewBase& m) {
             m.isFrameVisible = false;
             m.valueMeter3Gain = 0.45;
             m.isBypassActive = true;
         },
         clear, clear, emphasize},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        OrvZelkProViewBase model;
        // Both colours are set before the case's own setup, so every expectation can be phrased in
        // terms of emphasize and contrast.
        model.colorEmphasize = emphasize;
        model.colorContrast = contrast;
        item.setUp(model);
        const QImage image = drawPanel(model);
        // Points are given in panel points together with the scale, and each colour is compared
        // with a tolerance of 0.02.
        EXPECT_TRUE(sameColour(colourAt(image, scale, {256, 8}), item.frameTop, 0.02));
        EXPECT_TRUE(sameColour(colourAt(image, scale, {256.5, 59.5}), item.arcTop, 0.02));
        EXPECT_TRUE(sameColour(colourAt(image, scale, {25, 359}), item.bypassEdge, 0.02));
        // Unchanged by either state: the arc's left end, the titles' colours, the band name.
        EXPECT_TRUE(sameColour(colourAt(image, scale, {218.5, 97}), emphasize.withAlphaComponent(0.4), 0.02));
        // The left title region must yield contrast, and the right title and band-name regions
        // must yield emphasize, each within 0.03.
        EXPECT_TRUE(sameColour(strongestInk(image, scale, {36, 18, 120, 18}), contrast, 0.03));
        EXPECT_TRUE(sameColour(strongestInk(image, scale, {400, 18, 76, 18}), emphasize, 0.03));
        EXPECT_TRUE(sameColour(strongestInk(image, scale, {430, 300, 37, 22}), emphasize, 0.03));
        // Nothing is drawn in the empty stretch between the outer frame and the titles.
        EXPECT_TRUE(orv::test::inkBounds(image, scale, {12, 12, 20, 4}).isEmpty());
    }
}

TEST(PanelLayout, ALetterboxedPanelStaysInsideItsMappedArea)
{
    OrvZelkProViewBase model;
    const QImage image = drawPanel(model, nullptr, {1024, 512});
    // Fitted at 4/3 and centred: the panel spans x 170.67 to 853.33.
    const QRectF ink = orv::test::inkBounds(image, 1);
    // 1024/6 is where the fitted panel starts: the 512-high panel is 682.67 wide, leaving 341.33
    // split over two sides. One pixel of slack is allowed at each end.
    EXPECT_GE(ink.left(), 1024.0 / 6 - 1);
    EXPECT_LE(ink.right(), 1024.0 * 5 / 6 + 1);
    // The ink must span more than 600 of the 682.67 mapped pixels, so a panel drawn far too small,
    // or not at all, fails.
    EXPECT_GT(ink.width(), 600);
}
