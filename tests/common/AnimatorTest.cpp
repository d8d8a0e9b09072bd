/*
 * Tests a single Animator: the order and values of its callbacks, finishing, reverse(), rewind(),
 * undo(), looping and stop(). It also checks its live instance count and its runs on manual timers
 * and on a real Qt event loop. Recorder turns the onAnimation, onFinished and onLoop callbacks
 * into short strings, so a whole run can be compared as one vector. Some checks read
 * private-looking fields (_frames, _frameCount, _timer, _interval) to confirm how setup clamps and
 * resets them.
 */
#include "src/common/Animator.h"

#include "tests/common/ManualTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the callbacks of an Animator as short words: "a<value>", "f<value>", "l<value>".
struct Recorder {
    std::vector<std::string> events;

    // Default stream formatting prints 2.0f as "2", which gives events such as "a2" and "f8".
    static std::string number(float value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    void attach(Animator& animator)
    {
        animator.onAnimation = [this](Animator&, float value) { events.push_back("a" + number(value)); };
        animator.onFinished = [this](Animator&, float value) { events.push_back("f" + number(value)); };
        // onLoop carries no value, so the current value is read from the Animator.
        animator.onLoop = [this](Animator& a) { events.push_back("l" + number(a.getValue())); };
    }
};

using Events = std::vector<std::string>;

} // namespace

TEST(Animator, RunsOfTheTable)
{
    struct Case {
        const char* name;
        float source, destination;
        std::int64_t frames;
        int steps;
        Events expected;
        std::int64_t frameCount, framesAfterSetup;
    };
    // Equal ends and negative frames both give _frames 0, so they finish on the first step without
    // any onAnimation, while a negative _frameCount is kept as given. Each case runs more steps
    // than it needs, and the extra steps add no events once the Animator is finished.
    const Case cases[] = {
        {"equal ends", 5, 5, 10, 2, {"f5"}, 10, 0},
        {"negative frames", 0, 10, -3, 2, {"f10"}, -3, 0},
        {"one frame", 0, 10, 1, 3, {"a0", "f10"}, 1, 1},
        {"four frames", 0, 8, 4, 6, {"a0", "a2", "a4", "a6", "f8"}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animator animator(c.source, c.destination, c.frames);
        EXPECT_EQ(animator._frameCount, c.frameCount);
        EXPECT_EQ(animator._frames, c.framesAfterSetup);
        EXPECT_FALSE(animator.isFinished());
        Recorder recorder;
        recorder.attach(animator);
        bool finishedSeenInCallback = false;
        // This replaces the Recorder's onFinished in order to check, from inside the callback,
        // that the Animator is already finished, not looped, and has no timer.
        animator.onFinished = [&](Animator& a, float value) {
            finishedSeenInCallback = a.isFinished() && !a.looped && !a._timer;
            recorder.events.push_back("f" + Recorder::number(value));
        };
        for (int i = 0; i < c.steps; ++i)
            animator.animate();
        EXPECT_EQ(recorder.events, c.expected);
        EXPECT_TRUE(finishedSeenInCallback);
        EXPECT_TRUE(animator.isFinished());
        EXPECT_EQ(animator.getValue(), c.destination);
    }
}

TEST(Animator, CurveValueOfTheLastFrameIsNeverReported)
{
    Animator animator(0.0f, 1.0f, 3, 0.009f, EnumEasing::EASING_easeInQuad);
    std::vector<float> reported;
    animator.onAnimation = [&](Animator&, float value) { reported.push_back(value); };
    animator.animate();
    animator.animate();
    animator.animate();
    // After three steps the value already holds the curve's frame-3 value, but onAnimation saw
    // only frames 0 to 2, and the finishing step reports the destination instead.
    EXPECT_EQ(animator.getValue(), animator.easeInQuad(3, 0.0f, 1.0f, 3));
    EXPECT_EQ(reported, (std::vector<float>{0.0f, animator.easeInQuad(1, 0.0f, 1.0f, 3),
                                            animator.easeInQuad(2, 0.0f, 1.0f, 3)}));
}

TEST(Animator, ReverseRewindAndUndo)
{
    // reverse() on an idle Animator sets up a 0-frame run.
    Animator idle;
    EXPECT_TRUE(idle.isFinished());
    idle.reverse();
    EXPECT_EQ(idle._frames, 0);
    EXPECT_EQ(idle._frameCount, -1);

    // rewind() after a finished run: same ends and frames, but the default interval and linear curve.
    Animator animator(2.0f, 6.0f, 4, 0.02f, EnumEasing::EASING_easeOutExpo);
    // A 4-frame run needs five steps to finish.
    for (int i = 0; i < 5; ++i)
        animator.animate();
    ASSERT_TRUE(animator.isFinished());
    animator.rewind();
    EXPECT_FALSE(animator.isFinished());
    EXPECT_EQ(animator._frames, 4);
    // rewind() puts the interval back to its default of 0.009.
    EXPECT_EQ(animator._interval, 0.009f);
    EXPECT_EQ(animator.type(), EnumEasing::EASING_easeNone);
    EXPECT_EQ(animator.getValue(), 2.0f);
    animator.animate();
    animator.animate();
    // Going linearly from 2 to 6 over 4 frames, two steps reach 2 + 4 * 2/4 = 4.
    EXPECT_EQ(animator.getValue(), 4.0f); // linear: half way after 2 of 4

    // A negative frame count is kept and clamped again by rewind().
    Animator negative(0.0f, 1.0f, -5);
    negative.rewind();
    EXPECT_EQ(negative._frameCount, -5);
    EXPECT_EQ(negative._frames, 0);

    // undo() jumps to the end: one step reported with the source, then finished with the destination.
    Animator undone(1.0f, 9.0f, 50, 0.02f, EnumEasing::EASING_easeInBounce);
    Recorder recorder;
    recorder.attach(undone);
    undone.animate();
    undone.undo();
    // The first step reports the source as "a1". undo() then reports the source again and finishes
    // with the destination 9, skipping the bounce curve.
    EXPECT_EQ(recorder.events, (Events{"a1", "a1", "f9"}));
    EXPECT_TRUE(undone.isFinished());
    EXPECT_EQ(undone.getValue(), 9.0f);

    // With equal ends the first step of undo() finishes and the second finds the Animator idle.
    Animator flat(3.0f, 3.0f, 8);
    Recorder flatRecorder;
    flatRecorder.attach(flat);
    flat.undo();
    // With equal ends there is no step to report, only the finish.
    EXPECT_EQ(flatRecorder.events, (Events{"f3"}));
}

TEST(Animator, LoopedRunRestsAtEachEndAndStopClearsTheLoop)
{
    Animator animator(0.0f, 4.0f, 2);
    Recorder recorder;
    recorder.attach(animator);
    animator.looped = true;
    for (int i = 0; i < 7; ++i)
        animator.animate();
    // Leg 1: 0 -> 4 in 3 ticks, the last only sets the end; the loop reverses; leg 2 from 4.
    EXPECT_EQ(recorder.events, (Events{"a0", "a2", "l4", "a4", "a2", "l0", "a0"}));
    // After two reversals the ends are back in their original order, and the looped run never
    // finishes on its own.
    EXPECT_EQ(animator.getSourceValue(), 0.0f);
    EXPECT_EQ(animator.getDestinationValue(), 4.0f);
    EXPECT_FALSE(animator.isFinished());
    // stop() both ends the run and clears looped.
    animator.stop();
    EXPECT_FALSE(animator.looped);
    EXPECT_TRUE(animator.isFinished());

    // Setting looped during a run makes it reverse instead of finishing.
    Animator late(0.0f, 1.0f, 1);
    Recorder lateRecorder;
    lateRecorder.attach(late);
    // This 1-frame run reports a0 and would finish on its second step.
    late.animate();
    late.looped = true;
    late.animate();
    EXPECT_EQ(lateRecorder.events, (Events{"a0", "l1"}));
    EXPECT_EQ(late.getSourceValue(), 1.0f);
    // The reversal swaps the ends, so the next leg runs from 1 back to 0.
    EXPECT_EQ(late.getDestinationValue(), 0.0f);
}

TEST(Animator, ClassCountFollowsLifetimes)
{
    // The count includes both the stack instance and the shared one, and drops when each is
    // destroyed.
    const std::int64_t before = Animator::classCount();
    {
        Animator plain;
        auto shared = std::make_shared<Animator>(0.0f, 1.0f, 3);
        EXPECT_EQ(Animator::classCount(), before + 2);
    }
    EXPECT_EQ(Animator::classCount(), before);
}

TEST(Animator, TimerDrivesTheRunAndKeepsItAlive)
{
    orv::test::ManualTimers timers;
    const std::int64_t before = Animator::classCount();
    std::vector<float> values;
    {
        auto animator = std::make_shared<Animator>(0.0f, 1.0f, 320, 0.009f, EnumEasing::EASING_easeOutExpo);
        animator->onAnimation = [&](Animator&, float value) { values.push_back(value); };
        // The second start() makes a new timer and invalidates the first, as the counts below
        // show.
        animator->start();
        // A second start replaces the first timer instead of running two.
        animator->start();
    }
    ASSERT_EQ(timers.all().size(), 2u);
    EXPECT_EQ(timers.validCount(), 1u);
    EXPECT_DOUBLE_EQ(timers.all()[1]->interval, static_cast<double>(0.009f));
    // Outside the scope, only the running timer still holds the Animator.
    EXPECT_EQ(Animator::classCount(), before + 1); // alive through its timer only
    // With 320 frames there are 320 onAnimation calls, and the 321st tick finishes the run,
    // releases the timer and destroys the Animator.
    timers.tick(320);
    EXPECT_EQ(values.size(), 320u);
    timers.tick();
    EXPECT_EQ(timers.validCount(), 0u);
    EXPECT_EQ(Animator::classCount(), before);
}

TEST(Animator, SetupWhileTheTimerRunsPlaysTheNewRun)
{
    orv::test::ManualTimers timers;
    Animator animator(0.0f, 1.0f, 10);
    animator.start();
    timers.tick(3);
    // setup() reuses the running timer. The new 2-frame run reaches 7 after two ticks and finishes
    // on the third.
    animator.setup(5.0f, 7.0f, 2);
    timers.tick(2);
    EXPECT_EQ(animator.getValue(), 7.0f);
    timers.tick();
    EXPECT_TRUE(animator.isFinished());
    EXPECT_EQ(timers.validCount(), 0u);
}

TEST(Animator, RealTimerRunsToTheEnd)
{
    // A real 2 ms timer with 5 frames runs on the Qt event loop, which is pumped for up to 5
    // seconds until onFinished runs.
    auto animator = std::make_shared<Animator>(0.0f, 1.0f, 5, 0.002f, EnumEasing::EASING_easeInExpo);
    int steps = 0;
    bool finished = false;
    animator->onAnimation = [&](Animator&, float) { ++steps; };
    animator->onFinished = [&](Animator&, float value) {
        finished = true;
        EXPECT_EQ(value, 1.0f);
    };
    animator->start();
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(finished);
    EXPECT_EQ(steps, 5);
    EXPECT_TRUE(animator->isFinished());
    EXPECT_EQ(animator->_timer, nullptr);
}
