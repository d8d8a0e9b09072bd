/*
 * Checks that setValue clamps to 0..1 and keeps the exact float without firing targets, while
 * changes made through the underlying QSlider, as a user would make them, fire the action.
 */
#include "platform/uikit/UISlider.h"

#include <gtest/gtest.h>

#include <QSlider>

using platform::UISlider;

namespace {

TEST(UISlider, CodeSetsSilentlyAndTheUserFiresTheAction)
{
    UISlider slider;
    std::vector<float> fired;
    slider.addTarget([&](UISlider& sender) { fired.push_back(sender.value()); });

    slider.setValue(0.2f);
    EXPECT_EQ(slider.value(), 0.2f); // kept exactly, not snapped to a handle step
    // The QSlider works in thousandths, so 0.2 is position 200.
    EXPECT_EQ(slider.control()->value(), 200);
    slider.setValue(1.5f);
    EXPECT_EQ(slider.value(), 1.0f);
    EXPECT_TRUE(fired.empty());

    slider.setValue(0.3f);
    slider.control()->triggerAction(QAbstractSlider::SliderSingleStepAdd); // a user's key press
    ASSERT_EQ(fired.size(), 1u);
    // One single step of 1 on the 0..1000 scale moves 0.3 to 0.301.
    EXPECT_FLOAT_EQ(fired[0], 0.301f);
    slider.control()->setSliderPosition(700); // a user's drag
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_FLOAT_EQ(fired[1], 0.7f);
    EXPECT_FLOAT_EQ(slider.value(), 0.7f);
}

} // namespace
