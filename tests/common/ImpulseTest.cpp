#include "src/common/Impulse.h"

#include "tests/common/ManualTimers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Impulse, AmountOneHundredDiesAwayAfterFortySteps)
{
    orv::test::ManualTimers timers;
    auto impulse = std::make_shared<Impulse>(10, 100.0f);
    int animations = 0, ticks = 0;
    float finalValue = 0, finalStep = -1;
    impulse->onAnimation = [&](Impulse&) { ++animations; };
    impulse->onFinished = [&](Impulse& i) {
        finalValue = i._value;
        finalStep = static_cast<float>(i._step);
    };
    impulse->start();
    ASSERT_EQ(timers.all().size(), 1u);
    EXPECT_DOUBLE_EQ(timers.all()[0]->interval, static_cast<double>(0.009f));
    while (timers.validCount() > 0 && ticks < 100) {
        timers.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 41);
    EXPECT_EQ(animations, 40);
    EXPECT_EQ(finalStep, 40);
    // The sum 100 * (0.75 + 0.75^2 + ... + 0.75^40), accumulated in single precision.
    EXPECT_EQ(finalValue, 299.99698f);
    // Stopping resets: value 0, idle, no timer, source kept.
    EXPECT_TRUE(impulse->isFinished());
    EXPECT_EQ(impulse->_value, 0.0f);
    EXPECT_EQ(impulse->_timer, nullptr);
    EXPECT_EQ(impulse->getSourceValue(), 100.0f);
}

TEST(Impulse, BouncesAtTheBounds)
{
    Impulse impulse;
    impulse.setMinMax(true, 0.0f, 10.0f);
    impulse.setup(0, 12.0f);
    std::vector<std::string> events;
    impulse.onCollision = [&](Impulse& i) { events.push_back("collision " + std::to_string(i._value)); };
    impulse.onAnimation = [&](Impulse& i) { events.push_back("animation " + std::to_string(i._value)); };
    impulse.animate();
    EXPECT_EQ(impulse._amount, 9.0f);
    EXPECT_EQ(impulse._value, 9.0f);
    impulse.animate(); // 9 + 6.75 = 15.75 >= 10: the step turns and the move is taken back
    EXPECT_EQ(impulse._amount, -6.75f);
    EXPECT_EQ(impulse._value, 9.0f);
    impulse.animate();
    EXPECT_LT(impulse._value, 9.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"animation 9.000000", "collision 9.000000", "animation 9.000000",
                                                "animation 3.937500"}));

    // A value exactly on a bound counts as outside; the lower bound is tested first.
    Impulse onBound;
    onBound.setMinMax(true, 4.0f, 100.0f);
    onBound.setup(0, 16.0f, 0.009f, 0.25f); // first step 4 lands exactly on the lower bound
    int collisions = 0;
    onBound.onCollision = [&](Impulse&) { ++collisions; };
    onBound.animate();
    EXPECT_EQ(collisions, 1);
    EXPECT_EQ(onBound._value, 0.0f);
    EXPECT_EQ(onBound._amount, -4.0f);
}

TEST(Impulse, EndsOrRunsByTheSizeOfTheStep)
{
    // A fresh Impulse (and one of amount 0) finishes on its first tick without a step.
    for (float amount : {0.0f, 0.0005f}) {
        Impulse impulse(5, amount);
        int animations = 0, finishes = 0;
        impulse.onAnimation = [&](Impulse&) { ++animations; };
        impulse.onFinished = [&](Impulse&) { ++finishes; };
        impulse.animate();
        EXPECT_EQ(animations, 0);
        EXPECT_EQ(finishes, 1);
        EXPECT_TRUE(impulse.isFinished());
    }
    // An intensity of 1 or more never lets the step die away.
    Impulse growing(0, 1.0f, 0.009f, 1.0f);
    int finishes = 0;
    growing.onFinished = [&](Impulse&) { ++finishes; };
    for (int i = 0; i < 1000; ++i)
        growing.animate();
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(growing._step, 1000);
    // A negative frame count is stored as 0.
    Impulse negative(-7, 1.0f);
    EXPECT_EQ(negative._frames, 0);
    EXPECT_FALSE(negative.isFinished());
}
