#include "src/interface/AppearanceControls.h"

#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIViewAlpha.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>

#include <memory>
#include <string>
#include <vector>

using State = platform::UIGestureRecognizerState;

namespace {

// The appearance controls with views that log what reaches them.
class Appearance : public testing::Test {
protected:
    Appearance()
    {
        AppearanceViews views;
        views.setFrameContrast = [this](float v) { log.push_back("frame " + std::to_string(v)); };
        views.setSurfaceContrast = [this](double v) { log.push_back("surface " + std::to_string(v)); };
        views.setSurfaceContrastInverted = [this](double v) { log.push_back("surface inverted " + std::to_string(v)); };
        views.setSurfaceMainColor = [this](double r, double g, double b) {
            log.push_back("surface colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
        };
        views.setMetersContrast = [this](double v) { log.push_back("meters " + std::to_string(v)); };
        views.setSpectroContrast = [this](double v) { log.push_back("spectro " + std::to_string(v)); };
        views.brightnessSlider = &slider;
        views.contrastButton = &contrastButton;
        views.freezeButton = &freezeButton;
        controls.setViews(views);
        slider.setHidden(true);
        contrastButton.setHidden(false);
        freezeButton.setHidden(false);
    }

    std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> makeUnit()
    {
        return std::make_unique<Orv_Zelk_Pro_Extension_AudioUnit>(platform::AudioComponentDescription{
            platform::fourCC("aumf"), platform::fourCC("ovVl"), platform::fourCC("LMBX"), 0, 0});
    }

    std::vector<std::string> log;
    platform::UISlider slider;
    QPushButton contrastButton;
    QPushButton freezeButton;
    AppearanceControls controls;
    bool touchesLocked = false;
    bool isSizeable = true;
};

TEST(AppearanceMapping, SliderAndStoredContrastAreComplements)
{
    // The slider takes 1 - c in double precision; the parameter takes 1 - v in single precision.
    EXPECT_EQ(sliderValueForContrast(0.8f), float(1.0 - double(0.8f)));
    EXPECT_EQ(contrastForSliderValue(0.3f), 1.0f - 0.3f);
    EXPECT_EQ(sliderValueForContrast(0.0f), 1.0f);
    EXPECT_EQ(contrastForSliderValue(1.0f), 0.0f);
}

TEST_F(Appearance, UpdateColorsReachesOnlyTheSurfaceAndTheSlider)
{
    auto unit = makeUnit();
    std::vector<float> fired;
    slider.addTarget([&](platform::UISlider& s) { fired.push_back(s.value()); });
    controls.updateColors(unit.get());
    EXPECT_EQ(log, (std::vector<std::string>{"surface inverted " + std::to_string(double(0.8f)),
                                             "surface colour " + std::to_string(double(0.335f)) + " " +
                                                 std::to_string(double(0.439f)) + " " + std::to_string(double(0.899f))}));
    EXPECT_EQ(slider.value(), float(1.0 - double(0.8f)));
    EXPECT_TRUE(fired.empty()); // setting the slider from code sends no action
    EXPECT_EQ(unit->getParameter(14), 0.8f);

    log.clear();
    controls.updateColors(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(Appearance, BrightnessSliderRecoloursAllFourViewsAndStoresTheComplement)
{
    auto unit = makeUnit();
    slider.setValue(0.3f);
    controls.onBrightnessSlider(slider, unit.get(), touchesLocked);
    EXPECT_EQ(log, (std::vector<std::string>{"frame " + std::to_string(0.3f), "surface " + std::to_string(double(0.3f)),
                                             "meters " + std::to_string(double(0.3f)),
                                             "spectro " + std::to_string(double(0.3f))}));
    EXPECT_EQ(unit->getParameter(14), 1.0f - 0.3f);
    EXPECT_TRUE(touchesLocked);

    // Without a unit the views still change, and nothing else happens.
    log.clear();
    touchesLocked = false;
    orv::test::drainMainQueue(); // the unit's own lines
    orv::test::PrintCapture capture;
    controls.onBrightnessSlider(slider, nullptr, touchesLocked);
    orv::test::drainMainQueue();
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(touchesLocked);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(Appearance, ButtonsAndLongPressFollowTheirTable)
{
    // Contrast button: shows the slider (alpha 1, locked), then hides it (alpha 0.5, unlocked).
    controls.onContrastButton(&contrastButton, touchesLocked);
    EXPECT_FALSE(slider.isHidden());
    EXPECT_EQ(platform::alpha(&contrastButton), 1.0);
    EXPECT_TRUE(touchesLocked);
    controls.onContrastButton(&contrastButton, touchesLocked);
    EXPECT_TRUE(slider.isHidden());
    EXPECT_EQ(platform::alpha(&contrastButton), 0.5);
    EXPECT_FALSE(touchesLocked);

    // Freeze button: frozen at alpha 1, movable at 0.5.
    controls.onFreezeButton(&freezeButton, isSizeable);
    EXPECT_FALSE(isSizeable);
    EXPECT_EQ(platform::alpha(&freezeButton), 1.0);
    controls.onFreezeButton(&freezeButton, isSizeable);
    EXPECT_TRUE(isSizeable);
    EXPECT_EQ(platform::alpha(&freezeButton), 0.5);

    // Long press: hiding the buttons hides a visible slider; showing them leaves it hidden.
    controls.onContrastButton(&contrastButton, touchesLocked);
    ASSERT_FALSE(slider.isHidden());
    controls.onlongPressGesture(State::began, touchesLocked);
    EXPECT_TRUE(contrastButton.isHidden());
    EXPECT_TRUE(freezeButton.isHidden());
    EXPECT_TRUE(slider.isHidden());
    EXPECT_FALSE(touchesLocked);
    controls.onlongPressGesture(State::ended, touchesLocked);
    EXPECT_EQ(platform::alpha(&contrastButton), 1.0);
    controls.onlongPressGesture(State::began, touchesLocked);
    EXPECT_FALSE(contrastButton.isHidden());
    EXPECT_FALSE(freezeButton.isHidden());
    EXPECT_TRUE(slider.isHidden());
    EXPECT_TRUE(touchesLocked);
    for (const State other : {State::changed, State::failed, State::possible})
        controls.onlongPressGesture(other, touchesLocked);
    EXPECT_TRUE(touchesLocked);
    EXPECT_FALSE(contrastButton.isHidden());
    // A long press taken away (its touch cancelled) is over as one let go: the touches it locked
    // are free again, or the pan would stay dead until some other control freed them.
    platform::setAlpha(&contrastButton, 0.5);
    controls.onlongPressGesture(State::cancelled, touchesLocked);
    EXPECT_FALSE(touchesLocked);
    EXPECT_EQ(platform::alpha(&contrastButton), 1.0);
    EXPECT_FALSE(contrastButton.isHidden());
    controls.onlongPressGesture(State::began, touchesLocked); // hides the buttons
    controls.onlongPressGesture(State::began, touchesLocked); // shows them again and locks the touches
    ASSERT_TRUE(touchesLocked);
    platform::setAlpha(&contrastButton, 0.5);
    controls.onlongPressGesture(State::ended, touchesLocked); // also while the slider is hidden
    EXPECT_EQ(platform::alpha(&contrastButton), 1.0);
    EXPECT_FALSE(touchesLocked);
    EXPECT_EQ(platform::alpha(&freezeButton), 0.5); // never touched by the long press
    EXPECT_TRUE(log.empty());
}

} // namespace
