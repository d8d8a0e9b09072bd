/*
 * Checks the panel model as constructed, before any drawing pass. It covers the default colours,
 * geometry, control values and flags, and the hit paths, which are still empty at that point. It
 * also checks the rounding used for knob value texts. Each test builds its own fresh model and
 * needs no drawing context.
 */
#include "src/interface/OrvZelkProViewBase.h"

#include <gtest/gtest.h>

#include <array>

using drawing::Color;

TEST(PanelModel, ANewModelShowsTheDefaultPanel)
{
    const OrvZelkProViewBase model;
    // Construction attaches no view and no controller, so both pointers start null.
    EXPECT_EQ(model.mainView, nullptr);
    EXPECT_EQ(model.viewController, nullptr);

    EXPECT_EQ(model.colorContrastInverted, (Color{1, 1, 1, 1}));
    EXPECT_EQ(model.colorEmphasize, (Color{0.335, 0.439, 0.899, 1}));
    EXPECT_EQ(model.colorContrast, (Color{0.78, 0.78, 0.78, 1}));
    EXPECT_EQ(model.colorHotspots, (Color{0.678, 0.981, 0, 0.053}));
    EXPECT_EQ(model.colorTransparent, (Color{0, 0, 0, 0}));
    EXPECT_EQ(model.colorChannel1, (Color{0.76, 0.29, 0.29, 1}));
    EXPECT_EQ(model.colorChannel2, (Color{0.234, 0.561, 0.172, 1}));

    // The frequency axis is 440 points wide with no offset.
    EXPECT_EQ(model.canvasWidth, 2048);
    EXPECT_EQ(model.eventsWidth, 440);
    EXPECT_EQ(model.valueScaling, 0);
    EXPECT_EQ(model.valueOffset, 0);

    // All five band meters start at the midpoint, 0.5.
    for (double gain : {model.valueMeter1Gain, model.valueMeter2Gain, model.valueMeter3Gain, model.valueMeter4Gain,
                        model.valueMeter5Gain})
        EXPECT_EQ(gain, 0.5);
    // The knob defaults are listed in the order gain, attack, release, threshold, ratio, mix and
    // mode; mode 0 is the stereo/dual setting.
    EXPECT_EQ((std::array{model.valueGain, model.valueAttack, model.valueRelease, model.valueThreshold,
                          model.valueRatio, model.valueMix, model.valueMode}),
              (std::array{0.5, 0.1, 0.5, 0.5, 0.75, 1.0, 0.0}));
    // Crossover positions run from 0 to 1, with the four inner handles at 0.1, 0.3, 0.5 and 0.7.
    EXPECT_EQ((std::array{model.valueFrequency0, model.valueFrequency1, model.valueFrequency2, model.valueFrequency3,
                          model.valueFrequency4, model.valueFrequency5}),
              (std::array{0.0, 0.1, 0.3, 0.5, 0.7, 1.0}));
    // Each Hz caption is 24000 times its crossover position.
    EXPECT_EQ(model.valueFrequencyReal0, 0.0);
    // These are whole hertz values, for example 0.3 × 24000 = 7200; the last one, at position 1,
    // is 24000.
    EXPECT_EQ((std::array{model.valueFrequencyReal1, model.valueFrequencyReal2, model.valueFrequencyReal3,
                          model.valueFrequencyReal4, model.valueFrequencyReal5}),
              (std::array<std::int64_t, 5>{2400, 7200, 12000, 16800, 24000}));

    // Every hold, switch and per-band solo flag starts off.
    const std::array untouched{model.isGainActive,    model.isAttackActive,  model.isReleaseActive,
                               model.isThresholdActive, model.isRatioActive, model.isMixActive,
                               model.isModeActive,    model.isMacroActive,   model.isMacro,
                               model.isHandle1Active, model.isHandle2Active, model.isHandle3Active,
                               model.isHandle4Active, model.isBypassActive,  model.isLimiterActive,
                               model.isMetersActive,  model.isFreqsActive,   model.isAuditionActive,
                               model.isSolo1,         model.isSolo2,         model.isSolo3,
                               model.isSolo4,         model.isSolo5};
    for (bool flag : untouched)
        EXPECT_FALSE(flag);
    // Band 1 is selected, no band is soloed (solo 0), and all five bands are processing.
    EXPECT_EQ(model.selected, 1);
    EXPECT_EQ(model.solo, 0);
    for (bool active : {model.isProcessing1, model.isProcessing2, model.isProcessing3, model.isProcessing4,
                        model.isProcessing5})
        EXPECT_TRUE(active);
    EXPECT_TRUE(model.displayInfoTextContent.isEmpty());
    EXPECT_TRUE(model.isFrameVisible);
    EXPECT_EQ(model.viewScale, QSizeF(1, 1));
    EXPECT_EQ(model.getScalingFactor(), 1.0f);
}

TEST(PanelModel, BeforeTheFirstPassNoPathHitsAnything)
{
    const OrvZelkProViewBase m;
    const std::array paths{
        &m.hotspotFrequency1Path, &m.hotspotFrequency2Path, &m.hotspotFrequency3Path, &m.hotspotFrequency4Path,
        &m.range1Path,            &m.range2Path,            &m.range3Path,            &m.range4Path,
        &m.range5Path,            &m.hotspotGainPath,       &m.hotspotAttackPath,     &m.hotspotReleasePath,
        &m.hotspotThresholdPath,  &m.hotspotRatioPath,      &m.hotspotMixPath,        &m.hotspotModePath,
        &m.hotspotLabelCurrentPath, &m.hotspotMacroPath,    &m.hotspotSelect1Path,    &m.hotspotSelect2Path,
        &m.hotspotSelect3Path,    &m.hotspotSelect4Path,    &m.hotspotSelect5Path,    &m.hotspotMeter1Path,
        &m.hotspotMeter2Path,     &m.hotspotMeter3Path,     &m.hotspotMeter4Path,     &m.hotspotMeter5Path,
        &m.hotspotBypassPath,     &m.hotspotLimiterPath,    &m.hotspotMetersOnOffPath, &m.hotspotAuditionPath,
        &m.hotspotFrequencyOnOffPath, &m.hotspotCaption1Path, &m.hotspotCaption2Path, &m.hotspotSolo1Path,
        &m.hotspotSolo2Path,      &m.hotspotSolo3Path,      &m.hotspotSolo4Path,      &m.hotspotSolo5Path,
        &m.hotspotActive1Path,    &m.hotspotActive2Path,    &m.hotspotActive3Path,    &m.hotspotActive4Path,
        &m.hotspotActive5Path,
    };
    // The count checks the list itself, so a path left out of the array makes this fail.
    EXPECT_EQ(paths.size(), 45u);
    for (const auto* path : paths) {
        EXPECT_TRUE(path->isEmpty());
        // The probe points include the panel centre 256, 192, and 49, 359, which is the centre of
        // the bypass switch's 24, 350, 50 by 18 frame.
        for (QPointF point : {QPointF(0, 0), QPointF(100, 100), QPointF(256, 192), QPointF(49, 359)})
            EXPECT_FALSE(path->contains(point));
    }
}

// 0.125 gives 12.5, which rounds to 13, and -0.125 gives -13. Both 0.004 and -0.004 give 0, with
// no minus sign. Non-finite values and magnitudes as large as 1e300 or -9.3e16 give an empty text.
TEST(PanelModel, KnobValueTextRoundsHalvesAwayFromZero)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0"},      {0.5, "50"},     {1, "100"},     {0.125, "13"},   {0.375, "38"},
        {0.625, "63"}, {-0.125, "-13"}, {1.2, "120"},   {0.004, "0"},    {-0.004, "0"},
        {std::numeric_limits<double>::quiet_NaN(), ""}, {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},  {1e300, ""},   {-9.3e16, ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(OrvZelkProViewBase::knobValueText(value).toStdString(), text) << value;
}
