// The editor's view options, crossover captions and the 25 Hz meter and spectrum refresh, on the
// real unit and the real views.

// The kernel's header first: it names a member `slots`, which Qt's headers define as a keyword.
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"

#include "tests/interface/EditorControllerFixture.h"

#include "src/interface/OrvBixMetersView.h"
#include "src/interface/OrvZelkProView.h"
#include "src/interface/AnalysisStripView.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"
#include "tests/unit/UnitTestSupport.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace orv::test;

namespace {

// What the options can change, read back from the views.
struct ViewState {
    // True when the spectrum view is hidden; the two vectors hold bands 1 to 5 at indices 0 to 4.
    bool spectroHidden;
    std::vector<double> thresholds;
    std::vector<double> gains;
    bool operator==(const ViewState&) const = default;
};

// Reads everything an option can change in one go: the spectrum's hidden flag, the meters view's
// five thresholds and the main view's five meter gains. The tests can then compare whole states
// with the defaulted ==.
ViewState viewState(AudioUnitViewController& c)
{
    const auto& m = c.meters()->baseClass();
    const auto& p = c.mainView()->baseClass();
    return {c.spectro()->isHidden(),
            {m.value1Threshold, m.value2Threshold, m.value3Threshold, m.value4Threshold, m.value5Threshold},
            {p.valueMeter1Gain, p.valueMeter2Gain, p.valueMeter3Gain, p.valueMeter4Gain, p.valueMeter5Gain}};
}

} // namespace

// Each case starts from the state the previous case left, so the cases depend on their order. The
// case applies its own change to a copy of that state, calls the handler and compares the result
// with the copy.
TEST_F(EditorController, ViewOptionTable)
{
    makeBoundEditor();
    auto& c = *controller;
    struct Case {
        std::int64_t code;
        float value;
        std::function<void(ViewState&)> expect; // changes to the state before the call
    };
    // Code 4 shows the spectrum only for exactly 1.0; 0.999, 2.0 and 0.0 all hide it, and each
    // case alternates so every call makes a visible change. For the other codes, the thousands
    // give the band and the units give the field: 3 sets the threshold and 5 sets the gain. So
    // 2005 sets gains[1] and 5003 sets thresholds[4].
    const std::vector<Case> cases = {
        {4, 1.0f, [](ViewState& s) { s.spectroHidden = false; }},
        {4, 0.999f, [](ViewState& s) { s.spectroHidden = true; }},
        {4, 1.0f, [](ViewState& s) { s.spectroHidden = false; }},
        {4, 2.0f, [](ViewState& s) { s.spectroHidden = true; }},
        {4, 1.0f, [](ViewState& s) { s.spectroHidden = false; }},
        {4, 0.0f, [](ViewState& s) { s.spectroHidden = true; }},
        {2005, 0.25f, [](ViewState& s) { s.gains[1] = 0.25; }},
        {5003, 0.75f, [](ViewState& s) { s.thresholds[4] = 0.75; }},
        {1003, 0.125f, [](ViewState& s) { s.thresholds[0] = 0.125; }},
        {3005, 0.875f, [](ViewState& s) { s.gains[2] = 0.875; }},
    };
    for (const Case& k : cases) {
        // Because the expectation starts from the current state, a case only has to name what it
        // changes.
        ViewState expected = viewState(c);
        k.expect(expected);
        c.onOrvZelkProViewOption(k.code, k.value);
        EXPECT_EQ(viewState(c), expected) << k.code << " " << k.value;
    }

    // Codes outside the table change nothing, in the views or on the panel.
    const ViewState before = viewState(c);
    // The capture is cleared so the check below sees only what these calls print.
    printed.clear();
    // These are codes just outside the table: field 4 of band 1, band 6, selecting band 0 or 6,
    // soloing band 0 or 6, small codes other than 4, and negative codes.
    for (const std::int64_t code : {1004, 6000, 10000, 10006, 20000, 20006, 6, 0, -1, -10003})
        c.onOrvZelkProViewOption(code, 1.0f);
    EXPECT_EQ(viewState(c), before);
    EXPECT_TRUE(printed.lines().empty());
}

// Codes 20001 to 20005 solo band 1 to 5 only for a value of exactly 1.0. Any other value sent to
// any of these five codes clears the solo. That includes the floats just below and just above 1.0,
// NaN, 2.0 and -1.
TEST_F(EditorController, SoloOptionsSoloTheBandInTheKernelOnlyForExactlyOne)
{
    makeBoundEditor();
    auto& c = *controller;
    // The test reads the kernel's fSoloMode directly, so it checks what reaches the audio path and
    // not a view flag.
    const MultiBandCompander& kernel = c.audioUnit()->kernelAdapter()->kernel().multiband();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        std::int64_t code;
        float value;
        float soloed; // the kernel's solo band after the call, 0 for none
    };
    // The steps run in order: each expected solo value assumes the state left by the step before
    // it.
    const Step steps[] = {
        {20004, 1.0f, 4},
        {20002, 0.0f, 0}, // a release of any band ends the solo
        {20003, 1.0f, 3},
        {20003, 0.5f, 0},
        {20001, 1.0f, 1},
        {20001, std::nextafter(1.0f, 0.0f), 0},
        {20005, 1.0f, 5},
        {20005, std::nextafter(1.0f, 2.0f), 0},
        {20002, 1.0f, 2},
        {20002, nan, 0},
        {20005, 1.0f, 5},
        {20005, 2.0f, 0},
        {20001, 1.0f, 1},
        {20004, -1.0f, 0},
        {20002, 1.0f, 2},
        // Codes outside the five leave the solo alone, whatever their value.
        {20000, 1.0f, 2},
        {20000, 0.0f, 2},
        {20006, 1.0f, 2},
        {20006, 0.0f, 2},
        {10002, 0.0f, 2},
        {2004, 0.0f, 2},
        {-20002, 0.0f, 2},
    };
    for (const Step& step : steps) {
        c.onOrvZelkProViewOption(step.code, step.value);
        EXPECT_EQ(kernel.fSoloMode, step.soloed) << "after " << step.code << " with " << step.value;
    }

    // The panel's own solo and release reach the kernel the same way.
    c.onOrvZelkProViewOption(20002, 0.0f);
    c.mainView()->solo(3);
    EXPECT_EQ(kernel.fSoloMode, 3.0f);
    c.mainView()->unsolo(3);
    EXPECT_EQ(kernel.fSoloMode, 0.0f);
}

TEST_F(EditorController, SelectingABandReloadsItsSevenParametersAndItsMarks)
{
    makeBoundEditor();
    auto& c = *controller;
    auto& unit = *c.audioUnit();
    unit.setParameter(3003, 0.2f);
    unit.setParameter(3005, 0.9f);
    runMainQueue();
    c.mainView()->baseClass().valueMeter3Gain = 0;
    c.meters()->baseClass().value3Threshold = 0;
    printed.clear();
    c.onOrvZelkProViewOption(10003, 0.0f); // the value is not looked at
    EXPECT_EQ(receivedAddresses(), (std::vector<long long>{3001, 3002, 3003, 3004, 3005, 3006, 3007}));
    EXPECT_FLOAT_EQ(c.meters()->baseClass().value3Threshold, 0.2);
    EXPECT_FLOAT_EQ(c.mainView()->baseClass().valueMeter3Gain, 0.9);
}

// Only the views are built here; no unit is bound. The spectrum is hidden first so that code 4
// with 1.0 would visibly show it if the handler acted.
TEST_F(EditorController, WithoutAUnitNoOptionActs)
{
    controller->view();
    auto& c = *controller;
    c.spectro()->setHidden(true);
    const ViewState before = viewState(c);
    for (const std::int64_t code : {4, 2005, 5003, 10003, 20004})
        c.onOrvZelkProViewOption(code, 1.0f);
    EXPECT_EQ(viewState(c), before);
    EXPECT_TRUE(receivedAddresses().empty());
}

// Without a unit, every index answers 24000. With a unit, index 0 gives 0, index 5 gives half the
// output sample rate (24000 at 48 kHz), indices 1 to 4 give the unit's crossovers, and any other
// index falls back to 24000.
TEST_F(EditorController, FrequencyAnswers)
{
    for (const std::int64_t index : {-1, 0, 1, 4, 5, 6})
        EXPECT_EQ(controller->onWantFrequency(index), 24000.0f) << "no unit, index " << index;
    makeBoundEditor();
    auto& unit = *controller->audioUnit();
    const double sampleRate = unit.outputBusses()[0].format().sampleRate();
    EXPECT_EQ(controller->onWantFrequency(0), 0.0f);
    EXPECT_EQ(controller->onWantFrequency(5), float(sampleRate / 2));
    EXPECT_EQ(controller->onWantFrequency(6), 24000.0f);
    EXPECT_EQ(controller->onWantFrequency(-1), 24000.0f);
    for (const std::int64_t index : {1, 2, 3, 4}) {
        EXPECT_EQ(controller->onWantFrequency(index), unit.getFrequency(index));
        EXPECT_GT(controller->onWantFrequency(index), 0.0f);
    }
    // The crossovers rise from the first to the fourth.
    EXPECT_LT(controller->onWantFrequency(1), controller->onWantFrequency(4));
}

// --- Refresh ------------------------------------------------------------------------------------------

namespace {

// The fixture stops the timer so onTimer runs only through ticks(). It also sizes and shows the
// editor so the visibility checks pass. Then it switches on the parameters the cases below turn
// off: 3 for the meters, 4 for the crossover display, 11 for band 3, together with 9, 10, 12 and
// 13.
class Refresh : public EditorController {
protected:
    void SetUp() override
    {
        makeBoundEditor();
        controller->timer()->stop(); // the tests tick by hand
        controller->view()->resize(1024, 768);
        controller->view()->show();
        runMainQueue();
        for (std::int32_t address : {3, 4, 9, 10, 11, 12, 13})
            unit().setParameter(address, 1.0f);
        runMainQueue();
        // The meters are marked only after the queue has run, so the setup's own updates cannot
        // overwrite the marks.
        markMeters();
    }
    Orv_Zelk_Pro_Extension_AudioUnit& unit() { return *controller->audioUnit(); }
    // Puts a value in every needle that the unit never hands over, to see which bands are fed.
    void markMeters()
    {
        for (std::int64_t b = 1; b <= 5; ++b) {
            controller->meters()->setCompressionValues(b, -7, -7);
            controller->meters()->setPeakValues(b, -7, -7);
        }
    }
    // A band counts as fed when none of its four needles still holds the -7 mark.
    std::vector<bool> fedBands()
    {
        const auto& m = controller->meters()->baseClass();
        const double needles[5][4] = {{m.value1Meter1, m.value1Meter2, m.value1Meter3, m.value1Meter4},
                                      {m.value2Meter1, m.value2Meter2, m.value2Meter3, m.value2Meter4},
                                      {m.value3Meter1, m.value3Meter2, m.value3Meter3, m.value3Meter4},
                                      {m.value4Meter1, m.value4Meter2, m.value4Meter3, m.value4Meter4},
                                      {m.value5Meter1, m.value5Meter2, m.value5Meter3, m.value5Meter4}};
        std::vector<bool> fed;
        for (const auto& band : needles) {
            const int untouched = int(std::count(std::begin(band), std::end(band), -7.0));
            // A band must be fed wholly or not at all; a partly fed band fails here.
            EXPECT_TRUE(untouched == 0 || untouched == 4);
            fed.push_back(untouched == 0);
        }
        return fed;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            controller->onTimer();
    }
};

} // namespace

// modulo counts the ticks that act, and the spectrum redraws only on even counts. One tick gives
// no redraw, two ticks give one, and 100 ticks give 50. Every active band is fed even on an odd
// tick.
TEST_F(Refresh, EveryActiveBandIsFedAndTheSpectrumRedrawsOnEverySecondTick)
{
    const int spectro = controller->spectro()->redrawRequests();
    ticks(1);
    EXPECT_EQ(controller->modulo(), 1);
    EXPECT_EQ(controller->spectro()->redrawRequests(), spectro);
    EXPECT_EQ(fedBands(), std::vector<bool>(5, true));
    ticks(1);
    EXPECT_EQ(controller->spectro()->redrawRequests(), spectro + 1);
    ticks(98);
    EXPECT_EQ(controller->modulo(), 100);
    EXPECT_EQ(controller->spectro()->redrawRequests(), spectro + 50);
}

TEST_F(Refresh, EachNeedleShowsItsOwnBandsAndChannelsValue)
{
    // A tone in the middle of every band, each band at its own level, the first channel four times
    // louder than the second: twenty values that differ, so one handed to the wrong needle shows.
    std::vector<double> centres;
    // Each centre is the geometric mean of its band's edges, with 20 Hz and 16 kHz as the outer
    // edges. Edges at 100 and 400 Hz would give 200 Hz.
    for (int b = 1; b <= 5; ++b) {
        const double low = b == 1 ? 20.0 : unit().getFrequency(b - 1);
        const double high = b == 5 ? 16000.0 : unit().getFrequency(b);
        centres.push_back(std::sqrt(low * high));
    }
    for (std::int32_t b = 1; b <= 5; ++b) {
        // Ratio 0.25 lowers a band below its threshold by the factor 1 - (1 - peak) / 2: the
        // quieter the channel, the nearer its factor is to 0.5.
        unit().setParameter(1000 * b + 4, 0.25f);
        unit().setParameter(1000 * b + 7, 2.0f); // each channel its own follower and factor
    }
    // One second of stereo at 48 kHz. Left levels run 0.12, 0.16 … 0.28 and right levels 0.03,
    // 0.04 … 0.07, so left is always four times right.
    StereoSignal input = StereoSignal::silence(48000);
    for (std::size_t i = 0; i < input.frames(); ++i) {
        for (int b = 0; b < 5; ++b) {
            const double s = std::sin(2 * M_PI * centres[b] * double(i) / 48000.0);
            input.left[i] += float((0.12 + 0.04 * b) * s);
            input.right[i] += float((0.03 + 0.01 * b) * s);
        }
    }
    // The render runs in 512-frame slices; a status other than 0 stops the test before the needles
    // are read.
    unit().setMaximumFramesToRender(512);
    unit().allocateRenderResources();
    platform::AUAudioUnitStatus status = 0;
    renderThrough(unit().internalRenderBlock(), input, 512, &status);
    ASSERT_EQ(status, 0);
    // A single tick is enough, since feeding does not wait for the even ticks.
    ticks(1);

    const auto& m = controller->meters()->baseClass();
    std::vector<double> shown;
    for (int b = 1; b <= 5; ++b) {
        SCOPED_TRACE(testing::Message() << "band " << b);
        // bandFields supplies member pointers to band b's four needle fields, so one loop can read
        // each band.
        const auto& fields = OrvBixMetersViewBase::bandFields(b);
        const std::vector<double> needles{m.*fields.meter1, m.*fields.meter2, m.*fields.meter3, m.*fields.meter4};
        // First and second needle: the compression of channel 1 and 2; first and second mark:
        // the output peak of channel 1 and 2.
        EXPECT_EQ(needles, (std::vector<double>{unit().getDynamicsValue1(b), unit().getDynamicsValue2(b),
                                                unit().getOutputValue1(b), unit().getOutputValue2(b)}));
        // The louder first channel is lowered less and peaks higher.
        EXPECT_GT(needles[0], needles[1]);
        EXPECT_GT(needles[2], needles[3]);
        // With ratio 0.25, the factor 1 - (1 - peak) / 2 stays at or above 0.5 and below 1.
        for (const double compression : {needles[0], needles[1]}) {
            EXPECT_GE(compression, 0.5);
            EXPECT_LT(compression, 1.0);
        }
        shown.insert(shown.end(), needles.begin(), needles.end());
    }
    // After sorting, any two equal values sit next to each other, so adjacent_find catches a value
    // shown twice among the twenty.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "two needles show the same value";
}

// Each case switches everything back on, then changes one switch, re-marks the meters and ticks
// twice. Band 3 off leaves the other four fed. Meters at 0.999 feed no band. Crossover display off
// keeps feeding every band but stops the redraw that two ticks would otherwise cause.
TEST_F(Refresh, SwitchesAndBandsDecideWhatIsFed)
{
    struct Case {
        const char* name;
        std::function<void(Orv_Zelk_Pro_Extension_AudioUnit&)> set;
        std::vector<bool> fed;
        bool spectrumRedraws;
    };
    const std::vector<Case> cases = {
        {"band 3 inactive", [](auto& u) { u.setParameter(11, 0.0f); }, {true, true, false, true, true}, true},
        {"meters at 0.999", [](auto& u) { u.setParameter(3, 0.999f); }, std::vector<bool>(5, false), true},
        {"crossover display off", [](auto& u) { u.setParameter(4, 0.0f); }, std::vector<bool>(5, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::int32_t address : {3, 4, 9, 10, 11, 12, 13})
            unit().setParameter(address, 1.0f);
        c.set(unit());
        markMeters();
        const auto modulo = controller->modulo();
        const int spectro = controller->spectro()->redrawRequests();
        ticks(2);
        EXPECT_EQ(controller->modulo(), modulo + 2);
        EXPECT_EQ(fedBands(), c.fed);
        EXPECT_EQ(controller->spectro()->redrawRequests() - spectro, c.spectrumRedraws ? 1 : 0);
    }
}

// Each condition must stop the counting, the feeding and the redraws for four ticks. Undoing it
// must make the very next tick count again. A view moved off the editor is undone by
// viewDidLayoutSubviews, which restores its layout.
TEST_F(Refresh, NothingIsCountedOrFedWhileBypassedOrUnseen)
{
    struct Case {
        const char* name;
        std::function<void()> set, undo;
    };
    QWidget* surface = controller->mainView();
    const std::vector<Case> cases = {
        {"bypassed", [&] { unit().setShouldBypassEffect(true); }, [&] { unit().setShouldBypassEffect(false); }},
        {"surface hidden", [&] { surface->hide(); }, [&] { surface->show(); }},
        {"plug-in view hidden", [&] { controller->pluginView()->hide(); }, [&] { controller->pluginView()->show(); }},
        {"editor not shown", [&] { controller->view()->hide(); }, [&] { controller->view()->show(); }},
        {"plug-in view moved off the editor",
         [&] { controller->pluginView()->move(5000, 0); }, [&] { controller->viewDidLayoutSubviews(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        markMeters();
        const auto modulo = controller->modulo();
        const int spectro = controller->spectro()->redrawRequests();
        ticks(4);
        EXPECT_EQ(controller->modulo(), modulo);
        EXPECT_EQ(fedBands(), std::vector<bool>(5, false));
        EXPECT_EQ(controller->spectro()->redrawRequests(), spectro);
        c.undo();
        ticks(1);
        EXPECT_EQ(controller->modulo(), modulo + 1) << "counted again once undone";
    }
}

// Without a unit, each tick prints the warning once and modulo stays 0.
TEST_F(EditorController, WithoutAUnitEveryTickWarnsAndCountsNothing)
{
    controller->view()->show();
    printed.clear();
    for (int i = 0; i < 3; ++i)
        controller->onTimer();
    EXPECT_EQ(printed.lines(), std::vector<std::string>(3, "WARNING: The Audio unit is not initialized."));
    EXPECT_EQ(controller->modulo(), 0);
}

// --- Visibility ---------------------------------------------------------------------------------------

TEST(EditorVisibility, VisibleWhenShownOverlappingAndNotHiddenByItself)
{
    // A view counts as visible when its window is shown, its parent is not hidden and the view's
    // rectangle touches the parent's, edges included. In a 200-wide parent, x = 200 still touches
    // and 201 does not. A view at -60 and 50 wide ends at -10 and misses. A parent at x = 900 lies
    // outside the 400-wide window.
    struct Case {
        const char* name;
        QRect parentGeometry;
        QRect viewGeometry;
        bool hideParent;
        bool showWindow;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"inside", {10, 10, 200, 100}, {0, 0, 50, 50}, false, true, true},
        {"partly outside", {10, 10, 200, 100}, {180, 80, 50, 50}, false, true, true},
        {"touching the right edge", {10, 10, 200, 100}, {200, 0, 50, 50}, false, true, true},
        {"touching the bottom edge", {10, 10, 200, 100}, {0, 100, 50, 50}, false, true, true},
        {"past the right edge", {10, 10, 200, 100}, {201, 0, 50, 50}, false, true, false},
        {"left of the parent", {10, 10, 200, 100}, {-60, 0, 50, 50}, false, true, false},
        {"parent outside the window", {900, 10, 200, 100}, {0, 0, 50, 50}, false, true, false},
        {"parent hidden", {10, 10, 200, 100}, {0, 0, 50, 50}, true, true, false},
        {"window not shown", {10, 10, 200, 100}, {0, 0, 50, 50}, false, false, false},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh window that owns the parent and the view, so all three are
        // deleted at the end of the iteration.
        QWidget window;
        window.resize(400, 300);
        auto* parent = new QWidget(&window);
        parent->setGeometry(c.parentGeometry);
        auto* view = new QWidget(parent);
        view->setGeometry(c.viewGeometry);
        if (c.hideParent)
            parent->hide();
        if (c.showWindow)
            window.show();
        EXPECT_EQ(AudioUnitViewController::isViewVisible(view), c.visible) << c.name;
    }
}

TEST(EditorVisibility, AChildAddedToAShownWindowCountsAsShownUntilHiddenByItself)
{
    // Qt marks a child added after its window was shown as hidden until someone shows it; the
    // platform's views are visible unless hidden themselves.
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* view = new QWidget(&window);
    view->setGeometry(0, 0, 50, 50);
    // Qt's hidden flag is set here, yet isViewVisible still reports the view as visible.
    ASSERT_TRUE(view->isHidden());
    EXPECT_TRUE(AudioUnitViewController::isViewVisible(view));
    view->hide();
    EXPECT_FALSE(AudioUnitViewController::isViewVisible(view));
}
