// The control surface's mirror of unit parameters, its gain arcs, colours, band selection and solo.

#include "tests/interface/ControlSurfaceFixture.h"
#include "tests/support/test_support.h"

#include "src/common/DecimalText.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <limits>
#include <sstream>

using drawing::Color;
using orv::test::CallLog;
using orv::test::ControlSurface;
using orv::test::PrintCapture;

namespace {

// Tests how the control surface mirrors unit parameters into its model. setParameter maps each
// address to a switch flag, a knob value for the selected band, a crossover whose real frequency
// is asked of the delegate, a band badge or a colour. Each call prints one line and logs redraws
// and options. A text snapshot of every mirrored field compares the model with an expected copy
// built from the same setup, so each table row proves both what changed and that nothing else did.
// The remaining tests cover how frequency answers are truncated, log number text, gain arcs,
// colours, selection reloaded from inside the delegate's call, solo with saved band flags, a
// missing delegate and a fresh view's defaults.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Every value, flag and colour the mirror may touch, as one text, so a test can say "this changed
// and nothing else".
std::string snapshot(const OrvZelkProViewBase& m)
{
    std::ostringstream s;
    // Seventeen digits print any two different doubles differently, so even a last-bit change
    // shows up.
    s.precision(17);
    const auto colour = [&](const Color& c) { s << c.red << ',' << c.green << ',' << c.blue << ',' << c.alpha << ' '; };
    for (double v : {m.valueMeter1Gain, m.valueMeter2Gain, m.valueMeter3Gain, m.valueMeter4Gain, m.valueMeter5Gain,
                     m.valueGain, m.valueAttack, m.valueRelease, m.valueThreshold, m.valueRatio, m.valueMix,
                     m.valueMode, m.valueFrequency1, m.valueFrequency2, m.valueFrequency3, m.valueFrequency4})
        s << v << ' ';
    // Holds the whole-number frequency captions, followed by the selection and the solo.
    for (auto v : {m.valueFrequencyReal1, m.valueFrequencyReal2, m.valueFrequencyReal3, m.valueFrequencyReal4,
                   m.valueFrequencyReal5, m.selected, m.solo})
        s << v << ' ';
    // Flags print as a run of 0 and 1 digits.
    for (bool b : {m.isBypassActive, m.isAuditionActive, m.isLimiterActive, m.isMetersActive, m.isFreqsActive,
                   m.isProcessing1, m.isProcessing2, m.isProcessing3, m.isProcessing4, m.isProcessing5})
        s << b;
    s << ' ';
    colour(m.colorContrast);
    colour(m.colorContrastInverted);
    colour(m.colorEmphasize);
    return s.str();
}

struct UpdateCase {
    const char* name;
    // The band selected before the call; knob addresses only change the model for this band.
    std::int64_t selected;
    // Also applied to the expected copy, so the setup itself never shows up as a change.
    std::function<void(OrvZelkProViewBase&)> before; // state set up ahead of the call
    std::int64_t address;
    float value;
    // Applied only to the expected copy.
    std::function<void(OrvZelkProViewBase&)> expect; // the changes the call must make
    CallLog calls;
    // The value as the printed line shows it, for example 0.999f as "0.999".
    const char* valueText;
};

const auto nothing = [](OrvZelkProViewBase&) {};
const auto bypassOn = [](OrvZelkProViewBase& m) { m.isBypassActive = true; };
const auto bypassOff = [](OrvZelkProViewBase& m) { m.isBypassActive = false; };

// Switch flags go on only at exactly 1, so 0.999 and 2.0 both turn them off and NaN leaves them
// alone. Crossovers 5 to 8 ask the delegate for their edge; a NaN or 1e30 answer keeps the
// caption. Contrast and colours redraw twice. Band addresses 1000 × band + k change values only
// for the selected band; threshold and another band's gain pass an option instead. Unknown
// addresses and non-finite values only redraw.
const UpdateCase updateCases[] = {
    {"flag on at exactly 1", 1, nothing, 0, 1.0f, bypassOn, {"redraw"}, "1.0"},
    {"flag off just below 1", 1, bypassOn, 0, 0.999f, bypassOff, {"redraw"}, "0.999"},
    {"flag off above 1", 1, bypassOn, 0, 2.0f, bypassOff, {"redraw"}, "2.0"},
    {"audition", 1, nothing, 1, 1.0f, [](auto& m) { m.isAuditionActive = true; }, {"redraw"}, "1.0"},
    {"limiter", 1, nothing, 2, 1.0f, [](auto& m) { m.isLimiterActive = true; }, {"redraw"}, "1.0"},
    {"meters", 1, nothing, 3, 1.0f, [](auto& m) { m.isMetersActive = true; }, {"redraw"}, "1.0"},
    {"freqs on passes option 4",
     1,
     nothing,
     4,
     1.0f,
     [](auto& m) { m.isFreqsActive = true; },
     {"option 4 1", "redraw"},
     "1.0"},
    {"freqs off passes option 4",
     1,
     [](auto& m) { m.isFreqsActive = true; },
     4,
     0.0f,
     [](auto& m) { m.isFreqsActive = false; },
     {"option 4 0", "redraw"},
     "0.0"},
    {"crossover 1 asks for its edge only",
     1,
     nothing,
     5,
     0.2f,
     [](auto& m) { m.valueFrequency1 = 0.2f, m.valueFrequencyReal1 = 4800; },
     {"frequency 1", "redraw"},
     "0.2"},
    {"crossover 4 asks for its edge, then the top",
     1,
     nothing,
     8,
     0.6f,
     [](auto& m) { m.valueFrequency4 = 0.6f, m.valueFrequencyReal4 = 13333, m.valueFrequencyReal5 = 22050; },
     {"frequency 4", "frequency 5", "redraw"},
     "0.6"},
    {"a NaN frequency keeps the caption",
     1,
     nothing,
     6,
     0.35f,
     [](auto& m) { m.valueFrequency2 = 0.35f; },
     {"frequency 2", "redraw"},
     "0.35"},
    {"a frequency beyond whole numbers keeps the caption",
     1,
     nothing,
     7,
     0.55f,
     [](auto& m) { m.valueFrequency3 = 0.55f; },
     {"frequency 3", "redraw"},
     "0.55"},
    {"active badge", 1, nothing, 10, 0.0f, [](auto& m) { m.isProcessing2 = false; }, {"redraw"}, "0.0"},
    {"contrast parameter is the inverted contrast",
     1,
     nothing,
     14,
     0.25f,
     [](auto& m) { m.colorContrast = Color::grey(0.25), m.colorContrastInverted = Color::grey(0.75); },
     {"redraw", "redraw"},
     "0.25"},
    {"main colour red", 1, nothing, 15, 0.5f, [](auto& m) { m.colorEmphasize.red = 0.5; }, {"redraw", "redraw"}, "0.5"},
    {"main colour blue",
     1,
     nothing,
     17,
     0.25f,
     [](auto& m) { m.colorEmphasize.blue = 0.25; },
     {"redraw", "redraw"},
     "0.25"},
    {"selected attack", 1, nothing, 1001, 0.3f, [](auto& m) { m.valueAttack = 0.3f; }, {"redraw"}, "0.3"},
    {"selected release", 3, nothing, 3002, 0.3f, [](auto& m) { m.valueRelease = 0.3f; }, {"redraw"}, "0.3"},
    {"selected threshold, then its option",
     1,
     nothing,
     1003,
     0.4f,
     [](auto& m) { m.valueThreshold = 0.4f; },
     {"option 1003 0.4", "redraw"},
     "0.4"},
    {"selected ratio", 5, nothing, 5004, 0.2f, [](auto& m) { m.valueRatio = 0.2f; }, {"redraw"}, "0.2"},
    {"selected gain sets its arc, no option",
     1,
     nothing,
     1005,
     0.7f,
     [](auto& m) { m.valueGain = 0.7f, m.valueMeter1Gain = 0.7f; },
     {"redraw"},
     "0.7"},
    {"selected mix", 4, nothing, 4006, 0.125f, [](auto& m) { m.valueMix = 0.125; }, {"redraw"}, "0.125"},
    {"selected mode", 1, nothing, 1007, 3.0f, [](auto& m) { m.valueMode = 3; }, {"redraw"}, "3.0"},
    {"other band's attack only logs", 2, nothing, 1001, 0.3f, nothing, {"redraw"}, "0.3"},
    {"other band's threshold only passes its option",
     2,
     nothing,
     1003,
     0.4f,
     nothing,
     {"option 1003 0.4", "redraw"},
     "0.4"},
    {"other band's gain only passes its option", 2, nothing, 1005, 0.7f, nothing, {"option 1005 0.7", "redraw"}, "0.7"},
    {"other band's mode", 2, nothing, 1007, 2.0f, nothing, {"redraw"}, "2.0"},
    {"address 18", 1, nothing, 18, 0.5f, nothing, {"redraw"}, "0.5"},
    {"address 1000", 1, nothing, 1000, 0.5f, nothing, {"redraw"}, "0.5"},
    {"address 1008", 1, nothing, 1008, 0.5f, nothing, {"redraw"}, "0.5"},
    {"address 6001", 1, nothing, 6001, 0.5f, nothing, {"redraw"}, "0.5"},
    {"address -1", 1, nothing, -1, 0.5f, nothing, {"redraw"}, "0.5"},
    {"NaN leaves a flag as it was", 1, bypassOn, 0, nan, bypassOn, {"redraw"}, "nan"},
    {"infinity sends no threshold option", 1, nothing, 1003, inf, nothing, {"redraw"}, "inf"},
    {"NaN asks for no frequency", 1, nothing, 8, nan, nothing, {"redraw"}, "nan"},
    {"NaN contrast", 1, nothing, 14, nan, nothing, {"redraw"}, "nan"},
};

class ControlSurfaceUpdates : public ControlSurface, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(ControlSurfaceUpdates, MirrorsOneParameter)
{
    const UpdateCase& c = GetParam();
    // Answers for crossovers 1 to 5: a fractional value, NaN, a value too large for a whole
    // number, another fraction and an exact value.
    delegate.frequencies = {{1, 4800.99f}, {2, nan}, {3, 1e30f}, {4, 13333.9f}, {5, 22050.0f}};
    model.selected = c.selected;
    c.before(model);
    // The expected model starts from defaults with the same selection and setup, then receives
    // only the row's listed changes.
    OrvZelkProViewBase expected;
    expected.selected = c.selected;
    c.before(expected);
    c.expect(expected);
    PrintCapture printed;

    view.setParameter(c.address, c.value);

    EXPECT_EQ(snapshot(model), snapshot(expected));
    EXPECT_EQ(log, c.calls);
    // One line per call, with the address and the value's shortest text.
    EXPECT_EQ(printed.lines(),
              (std::vector<std::string>{"editor received parameter : address: " + std::to_string(c.address)
                                        + ", value: " + c.valueText}));
}

// Row names are made safe for test names in the same way as in the touch table.
INSTANTIATE_TEST_SUITE_P(Table, ControlSurfaceUpdates, ::testing::ValuesIn(updateCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST_F(ControlSurface, FrequencyAnswersDropTheirFractionTowardZero)
{
    // Fractions are dropped toward zero: 99.99 becomes 99 and −12.7 becomes −12. 1e10 fits the
    // whole-number field, and −inf is not stored.
    delegate.frequencies = {{1, 99.99f}, {2, -12.7f}, {4, 1e10f}, {5, -inf}};
    view.setParameter(5, 0.2f);
    view.setParameter(6, 0.3f);
    // Crossover 4 asks for both frequency 4 and frequency 5.
    view.setParameter(8, 0.7f);
    EXPECT_EQ(model.valueFrequencyReal1, 99);
    EXPECT_EQ(model.valueFrequencyReal2, -12);
    EXPECT_EQ(model.valueFrequencyReal4, 10000000000);
    EXPECT_EQ(model.valueFrequencyReal5, 24000); // an infinite answer keeps the caption
}

TEST(ControlSurfaceLogText, ShortestFloatThatReadsBack)
{
    // The shortest digits that read back as the same float, with ".0" on whole numbers. 16777218
    // and 0.00001 switch to exponent form while 16777216 does not.
    const std::pair<float, const char*> cases[] = {
        {0.5f, "0.5"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {24000.0f, "24000.0"},
        {0.1f, "0.1"},
        {1.0f / 3, "0.33333334"},
        {-0.25f, "-0.25"},
        {123456.79f, "123456.79"},
        {16777215.0f, "16777215.0"},
        {16777216.0f, "16777216.0"},
        {16777218.0f, "1.6777218e+07"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {nan, "nan"},
        {-inf, "-inf"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(shortestDecimalText(value), text) << value;
}

TEST_F(ControlSurface, GainArcsOnlyForBands)
{
    // Only bands 1 to 5 take an arc, and a NaN gain is dropped; none of these three calls logs
    // anything.
    view.setGain(6, 0.3);
    view.setGain(0, 0.3);
    view.setGain(3, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(log.empty());
    view.setGain(3, 0.3);
    EXPECT_EQ(model.valueMeter3Gain, 0.3);
    EXPECT_EQ(log, CallLog{"redraw"});
}

TEST_F(ControlSurface, Colours)
{
    // Contrast is stored as 1 − value (0.2 gives grey 0.8), with the inverted colour as the value
    // itself; setContrastInverted swaps the two.
    view.setContrast(0.2);
    EXPECT_EQ(model.colorContrast, Color::grey(0.8));
    EXPECT_EQ(model.colorContrastInverted, Color::grey(0.2));
    view.setContrastInverted(0.2);
    EXPECT_EQ(model.colorContrast, Color::grey(0.2));
    EXPECT_EQ(model.colorContrastInverted, Color::grey(0.8));

    // A single-channel setter keeps the emphasize colour's other channels, here the defaults 0.335
    // and 0.899.
    view.setMainColorG(0.5);
    EXPECT_EQ(model.colorEmphasize, (Color{0.335, 0.5, 0.899, 1}));
    model.colorEmphasize.alpha = 0.3; // a new colour is always opaque
    view.setMainColorR(0.1);
    EXPECT_EQ(model.colorEmphasize, (Color{0.1, 0.5, 0.899, 1}));
    view.setMainColor(0.2, 0.3, 0.4);
    EXPECT_EQ(model.colorEmphasize, (Color{0.2, 0.3, 0.4, 1}));
    // Each of the five setters above redraws once.
    EXPECT_EQ(log, CallLog(5, "redraw"));

    // Non-finite inputs leave the colours as they were.
    view.setMainColorB(std::numeric_limits<double>::infinity());
    view.setContrast(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model.colorEmphasize, (Color{0.2, 0.3, 0.4, 1}));
    EXPECT_EQ(model.colorContrast, Color::grey(0.2));

    log.clear();
    view.setFocus(true);
    EXPECT_EQ(log, CallLog{"redraw"});
}

// The controller answers a selection with the band's seven parameters, from inside the call.
class ReloadingDelegate : public orv::test::RecordingDelegate {
public:
    using RecordingDelegate::RecordingDelegate;
    // Records the option, then answers a selection option, 10001 to 10005, by feeding that band's
    // ratio (1000 × band + 4) back as 0.9. This happens while the view's own call is still
    // running.
    void onOrvZelkProViewOption(std::int64_t address, float value) override
    {
        RecordingDelegate::onOrvZelkProViewOption(address, value);
        if (address > 10000 && address <= 10005)
            view->setParameter(1000 * (address - 10000) + 4, 0.9f); // its ratio
    }
    OrvZelkProView* view = nullptr;
};

TEST_F(ControlSurface, SelectionReloadsTheBandFromInsideTheCall)
{
    ReloadingDelegate reloading(log);
    reloading.view = &view;
    view.setDelegate(&reloading);
    // Selecting band 4 triggers a nested setParameter(4004, 0.9) while the select call is still
    // running.
    view.select(4);
    EXPECT_EQ(view.getSelected(), 4);
    // The nested update only reaches the model because selected already reads 4 by then.
    EXPECT_EQ(model.valueRatio, 0.9f); // mirrored because band 4 was already selected
    EXPECT_EQ(log, (CallLog{"option 10004 1", "redraw"}));
}

TEST_F(ControlSurface, SoloSavesFlagsOnceAndUnsoloPutsThemBack)
{
    EXPECT_EQ(view.getSelected(), 1);
    EXPECT_EQ(view.getSolo(), 0);

    // Solo selects band 3, leaves only band 3 processing, and sends selection then solo options.
    view.solo(3);
    EXPECT_EQ(view.getSolo(), 3);
    EXPECT_EQ(view.getSelected(), 3);
    EXPECT_EQ((std::array{model.isProcessing1, model.isProcessing2, model.isProcessing3, model.isProcessing4,
                          model.isProcessing5}),
              (std::array{false, false, true, false, false}));
    EXPECT_EQ(takeLog(), (CallLog{"option 10003 1", "option 20003 1"}));

    // A band-active change during the solo shows, but the flags saved at its start come back.
    view.setParameter(10, 0.0f);
    EXPECT_FALSE(model.isProcessing2);
    view.solo(5); // switching the solo saves nothing again
    EXPECT_EQ(view.getSolo(), 5);
    EXPECT_EQ(view.getSelected(), 5);
    EXPECT_TRUE(model.isProcessing5);
    EXPECT_FALSE(model.isProcessing3);
    // The flags saved when the solo began still have band 2 on.
    EXPECT_TRUE(view.savedState().isProcessing2);
    takeLog();

    // Unsolo puts every saved flag back, keeps band 5 selected, and sends solo 0.
    view.unsolo(5);
    EXPECT_EQ(view.getSolo(), 0);
    EXPECT_EQ(view.getSelected(), 5);
    EXPECT_EQ((std::array{model.isProcessing1, model.isProcessing2, model.isProcessing3, model.isProcessing4,
                          model.isProcessing5}),
              (std::array{true, true, true, true, true}));
    EXPECT_EQ(takeLog(), (CallLog{"option 10005 1", "option 20005 0"}));
}

TEST_F(ControlSurface, UnsoloWithoutASoloOnlySelects)
{
    // With no solo running, nothing was saved, so band 4's off flag is not restored.
    model.isProcessing4 = false;
    view.unsolo(2);
    EXPECT_EQ(view.getSolo(), 0);
    EXPECT_EQ(view.getSelected(), 2);
    EXPECT_FALSE(model.isProcessing4);
    EXPECT_EQ(log, (CallLog{"option 10002 1", "option 20002 0"}));
}

TEST_F(ControlSurface, WithoutADelegateUpdatesStillApply)
{
    // With no delegate, parameters and solo still change the model, and no frequency is asked for.
    view.setDelegate(nullptr);
    view.setParameter(1003, 0.25f);
    view.setParameter(8, 0.8f);
    view.solo(2);
    EXPECT_EQ(model.valueThreshold, 0.25);
    EXPECT_EQ(model.valueFrequency4, 0.8f);
    EXPECT_EQ(model.valueFrequencyReal4, 16800); // no one to ask: the caption stays
    EXPECT_EQ(view.getSolo(), 2);
}

TEST_F(ControlSurface, ANewSurface)
{
    const OrvZelkProView fresh;
    // A fresh view's model points back to the view itself.
    EXPECT_EQ(&fresh.baseClass().mainView[0], &fresh);
    EXPECT_EQ(fresh.viewController(), nullptr);
    EXPECT_EQ(fresh.delegate(), nullptr);
    EXPECT_EQ(fresh.audioUnit(), nullptr);
    EXPECT_TRUE(fresh.hotspotMode().isEmpty());
    EXPECT_EQ(fresh.startLocation(), QPointF(0, 0));
    EXPECT_EQ(fresh.savedValue(), 0);
    EXPECT_EQ(fresh.scaler(), 1);
    const auto& saved = fresh.savedState();
    EXPECT_TRUE(saved.isProcessing1 && saved.isProcessing2 && saved.isProcessing3 && saved.isProcessing4
                && saved.isProcessing5);

    // The fixture's controller is also wired into the model, and clearing it on the view clears it
    // there too.
    EXPECT_EQ(model.viewController, &controller);
    EXPECT_EQ(view.audioUnit(), nullptr); // the controller has no unit yet
    view.setViewController(nullptr);
    EXPECT_EQ(model.viewController, nullptr);
}

} // namespace
