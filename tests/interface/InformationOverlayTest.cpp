#include "src/interface/InformationOverlay.h"

#include "src/common/Animator.h"
#include "tests/common/ManualTimers.h"

#include "platform/uikit/UIViewAlpha.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <cmath>

namespace {

// The overlay on a root view, its timers ticking only when the test says so.
class Overlay : public testing::Test {
protected:
    Overlay()
    {
        root.resize(400, 300);
        infoView->setGeometry(100, 100, 200, 100);
        infoView->hide();
    }
    orv::test::ManualTimers timers;
    QWidget root;
    QWidget* infoView = new QWidget(&root);
    QLabel* infoMessage = new QLabel(infoView);
    InformationOverlay overlay{infoView, infoMessage};
};

TEST_F(Overlay, ShowsGrowingThenHidesShrinkingAtTheGivenSteps)
{
    overlay.showInfo("Preset saved");
    EXPECT_FALSE(infoView->isHidden());
    EXPECT_EQ(infoMessage->text(), "Preset saved");
    EXPECT_EQ(overlay.alpha(), 0.0);
    ASSERT_EQ(timers.all().size(), 1u);
    EXPECT_EQ(timers.all()[0]->interval, double(0.009f));

    // Tick k + 1 applies the value of step k: 1 - 2^(-10 k / 320).
    timers.tick(1);
    EXPECT_EQ(overlay.alpha(), 0.0);
    EXPECT_EQ(infoView->geometry(), QRect(200, 150, 0, 0));
    const std::pair<int, double> showSteps[] = {{32, 0.5}, {96, 0.875}, {160, 0.96875}, {319, 1 - std::exp2(-319.0 / 32)}};
    int ticked = 1;
    for (const auto& [step, expected] : showSteps) {
        timers.tick(step + 1 - ticked);
        ticked = step + 1;
        EXPECT_NEAR(overlay.alpha(), expected, 2e-7) << "step " << step;
        EXPECT_EQ(overlay.scale(), overlay.alpha());
    }
    EXPECT_EQ(infoView->geometry(), QRect(100, 100, 200, 100)); // 0.999 of the size, rounded
    const double lastShown = overlay.alpha();
    // Tick 321 ends the show and starts the hide from the last value, not from 1.
    timers.tick(1);
    EXPECT_EQ(overlay.alpha(), lastShown);
    EXPECT_EQ(timers.validCount(), 1u);
    ASSERT_EQ(timers.all().size(), 2u);

    // Hide from a: a - a 2^(10 (k/120 - 1)).
    const double a = double(float(lastShown));
    const std::pair<int, double> hideSteps[] = {{60, a * 31 / 32}, {108, a / 2}, {119, a * (1 - std::exp2(-1.0 / 12))}};
    ticked = 0;
    for (const auto& [step, expected] : hideSteps) {
        timers.tick(step + 1 - ticked);
        ticked = step + 1;
        EXPECT_NEAR(overlay.alpha(), expected, 2e-7) << "hide step " << step;
    }
    EXPECT_FALSE(infoView->isHidden());
    timers.tick(1); // tick 121 of the hide, 442 in all
    EXPECT_TRUE(infoView->isHidden());
    EXPECT_EQ(infoMessage->text(), "");
    EXPECT_NEAR(overlay.alpha(), 0.056 * a, 0.001); // the end value is never applied
    EXPECT_EQ(timers.validCount(), 0u);
}

TEST_F(Overlay, HideFromZeroEndsOnItsFirstTickWithoutTouchingTheScale)
{
    overlay.showInfo("");
    timers.tick(2); // alpha 0 then 2^-10-ish
    overlay.hideInfo();
    EXPECT_EQ(timers.validCount(), 2u);
    // A second overlay on the same view, at alpha 0: nothing to animate.
    QWidget other(&root);
    other.setGeometry(0, 0, 40, 40);
    QLabel text(&other);
    text.setText("x");
    InformationOverlay still(&other, &text);
    platform::setAlpha(&other, 0);
    const std::size_t before = timers.all().size();
    still.hideInfo();
    timers.all().back()->fire();
    EXPECT_EQ(timers.all().size(), before + 1);
    EXPECT_TRUE(other.isHidden());
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(other.geometry(), QRect(0, 0, 40, 40));
    EXPECT_EQ(still.scale(), 1.0);
}

TEST_F(Overlay, OverlappingShowsEachRunTheirCourse)
{
    overlay.showInfo("first");
    timers.tick(100);
    overlay.showInfo("second");
    EXPECT_EQ(infoMessage->text(), "second");
    EXPECT_EQ(timers.validCount(), 2u);
    timers.tick(222); // the first show ends and its hide starts
    timers.tick(121); // that hide ends: the overlay hides while the second is still on show
    EXPECT_TRUE(infoView->isHidden());
    EXPECT_EQ(infoMessage->text(), "");
    timers.tick(200); // the second show and its hide end too
    EXPECT_EQ(timers.validCount(), 0u);
}

// Runs cut short, as when their timers end with the run loop, go with their timers: nothing keeps
// an animator (and the views its handlers hold) alive once no timer can tick it.
TEST(OverlayRuns, RunsWhoseTimersEndAreReleased)
{
    const std::int64_t animatorsBefore = Animator::classCount();
    {
        orv::test::ManualTimers timers;
        QWidget root;
        QWidget* infoView = new QWidget(&root);
        QLabel* infoMessage = new QLabel(infoView);
        InformationOverlay overlay(infoView, infoMessage);
        overlay.showInfo("cut short");
        timers.tick(5);
        overlay.hideInfo();
        timers.tick(5);
        EXPECT_EQ(Animator::classCount(), animatorsBefore + 2);
    }
    EXPECT_EQ(Animator::classCount(), animatorsBefore);
}

} // namespace
