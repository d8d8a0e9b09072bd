/*
 * Tests AnimatorStack and AnimatorChain, driving them either through manual timers ticked one at a
 * time or by calling animate() directly. A stack steps every item on each tick and drops items as
 * they finish. A chain plays its items one after another, starts one item per tick in async mode,
 * and can also run backwards. TickLog writes a tick marker before the callbacks of that tick, so a
 * single vector comparison checks which tick raised each event. Several tests end by checking that
 * no manual timer is still valid once the container has finished.
 */
#include "src/common/AnimatorChain.h"
#include "src/common/AnimatorStack.h"

#include "tests/common/ManualTimers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// An Animator that finishes on its `steps`-th step.
std::shared_ptr<Animator> finishingOnStep(int steps)
{
    // An Animator with n frames reports n steps and finishes on step n + 1 (four frames give
    // a0..a6 and then f8 in AnimatorTest), so steps - 1 frames finish on the requested step; for
    // example, finishingOnStep(3) builds a 2-frame run that finishes on the third animate().
    return std::make_shared<Animator>(0.0f, 1.0f, steps - 1);
}

// Ticks the manual timers and writes "t<n>" before each tick's events.
class TickLog {
public:
    explicit TickLog(orv::test::ManualTimers& timers) : timers_(timers) {}
    void add(std::string event) { events.push_back(std::move(event)); }
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // The counter is pre-incremented, so the first marker is "t1". The marker is pushed
            // before timers_.tick(), so every callback raised by that tick lands after its own
            // marker.
            events.push_back("t" + std::to_string(++tick_));
            timers_.tick();
        }
    }
    Events events;

private:
    // Held by reference, so the ManualTimers object must outlive the TickLog.
    orv::test::ManualTimers& timers_;
    int tick_ = 0;
};

} // namespace

TEST(AnimatorStack, DropsItemsAsTheyFinishAndEndsOneTickLater)
{
    orv::test::ManualTimers timers;
    TickLog log(timers);
    auto stack = std::make_shared<AnimatorStack>();
    auto three = finishingOnStep(3), five = finishingOnStep(5);
    stack->add(three);
    stack->add(nullptr);
    stack->add(five);
    // The nullptr added above is not counted, so only the two Animators are in the stack.
    EXPECT_EQ(stack->getCount(), 2u);
    stack->onRemovedItem = [&](AnimatorStack&, const std::shared_ptr<Animator>& item) {
        log.add(item == three ? "removed 3" : "removed 5");
    };
    stack->onFinished = [&](AnimatorStack& s) { log.add("finished " + std::to_string(s.getCount())); };
    stack->start();
    stack.reset(); // the running timer keeps the stack alive
    log.tick(7);
    // Item three finishes on step 3 and item five on step 5, and each is removed in the same tick.
    // onFinished runs on t6, one tick after the stack became empty, and reports count 0. The t7
    // tick raises nothing because the timer is no longer valid.
    EXPECT_EQ(log.events, (Events{"t1", "t2", "t3", "removed 3", "t4", "t5", "removed 5", "t6", "finished 0", "t7"}));
    EXPECT_EQ(timers.validCount(), 0u);
}

TEST(AnimatorStack, EndsOnTheFirstTickWhenNothingCanStep)
{
    orv::test::ManualTimers timers;
    struct Case {
        const char* name;
        bool withIdleItem;
    };
    // Both cases leave nothing to step: one stack is empty, and the other holds a
    // default-constructed Animator, which is already finished.
    for (const Case c : {Case{"empty", false}, Case{"never set up", true}}) {
        SCOPED_TRACE(c.name);
        auto stack = std::make_shared<AnimatorStack>();
        if (c.withIdleItem)
            stack->add(std::make_shared<Animator>());
        int animations = 0, finishes = 0;
        stack->onAnimation = [&](AnimatorStack&, const std::shared_ptr<Animator>&) { ++animations; };
        stack->onFinished = [&](AnimatorStack&) { ++finishes; };
        stack->start();
        timers.tick();
        EXPECT_EQ(animations, 0);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(stack->getCount(), 0u);
        // Finishing also clears the stack's timer pointer.
        EXPECT_EQ(stack->_timer, nullptr);
    }
}

TEST(AnimatorStack, SameItemTwiceIsSteppedTwicePerTick)
{
    auto stack = std::make_shared<AnimatorStack>();
    // The same pointer is added twice, so it counts as two entries.
    auto item = finishingOnStep(4); // 3 frames: stepped twice per tick, finished in the 2nd tick
    stack->add(item);
    stack->add(item);
    int steps = 0, removals = 0;
    stack->onAnimation = [&](AnimatorStack&, const std::shared_ptr<Animator>&) { ++steps; };
    stack->onRemovedItem = [&](AnimatorStack&, const std::shared_ptr<Animator>&) { ++removals; };
    // animate() is called directly and never through a timer, so start() is not needed here.
    stack->animate();
    EXPECT_EQ(steps, 2);
    stack->animate();
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(item->isFinished());
    EXPECT_EQ(removals, 1);
    // Only one removal is reported although both entries point to the same finished Animator.
    EXPECT_EQ(stack->getCount(), 1u); // the second entry stays until the stack stops
    stack->animate();
    EXPECT_EQ(stack->getCount(), 0u);
}

TEST(AnimatorChain, SynchronousForwardsRun)
{
    orv::test::ManualTimers timers;
    TickLog log(timers);
    auto chain = std::make_shared<AnimatorChain>();
    // The items finish on steps 2, 1 and 3, so index 0 plays on t1 and t2, index 1 on t3, and
    // index 2 on t4 to t6. The chain then reports its finish with the index past the end.
    const std::vector<std::shared_ptr<Animator>> items{finishingOnStep(2), finishingOnStep(1), finishingOnStep(3)};
    for (const auto& item : items)
        chain->add(item);
    EXPECT_EQ(chain->getCurrentItem(), items[0]);
    chain->onAnimation = [&](AnimatorChain& c, const std::shared_ptr<Animator>&) {
        log.add("play " + std::to_string(c.getCurrentIndex()));
    };
    chain->onFinished = [&](AnimatorChain& c) { log.add("finished at " + std::to_string(c.getCurrentIndex())); };
    chain->start();
    log.tick(7);
    EXPECT_EQ(log.events, (Events{"t1", "play 0", "t2", "play 0", "t3", "play 1", "t4", "play 2", "t5", "play 2",
                                  "t6", "play 2", "finished at 3", "t7"}));
    // After finishing, the index goes back to 0 and the chain keeps all its items, unlike the
    // stack.
    EXPECT_EQ(chain->getCurrentIndex(), 0);
    EXPECT_EQ(chain->getCount(), 3u);
    EXPECT_EQ(timers.validCount(), 0u);
}

TEST(AnimatorChain, AsyncModeStartsOneItemPerTick)
{
    orv::test::ManualTimers timers;
    auto chain = std::make_shared<AnimatorChain>();
    // In async mode each tick of the chain's own timer starts the next item instead of waiting for
    // it. Each item has 100 frames, so none of them finishes during this test.
    chain->async = true;
    for (int i = 0; i < 3; ++i)
        chain->add(std::make_shared<Animator>(0.0f, 1.0f, 100));
    int finishedOnTick = 0, tick = 0;
    chain->onFinished = [&](AnimatorChain&) { finishedOnTick = tick; };
    chain->start();
    for (tick = 1; tick <= 3; ++tick) {
        // Only the chain's timer, the first one created, is fired, so the items' own timers never
        // advance.
        timers.all()[0]->fire();
        EXPECT_EQ(timers.all().size(), 1u + tick); // the chain's timer plus one per started item
    }
    EXPECT_EQ(finishedOnTick, 3);
    EXPECT_FALSE(timers.all()[0]->isValid());
    EXPECT_EQ(timers.validCount(), 3u); // the items run on
}

TEST(AnimatorChain, BackwardsRemovalAndEmptyList)
{
    auto chain = std::make_shared<AnimatorChain>();
    EXPECT_EQ(chain->getCurrentItem(), nullptr);
    {
        orv::test::PrintCapture capture;
        // The warning comes on every animate() of an empty chain, not only on the first.
        chain->animate();
        chain->animate();
        EXPECT_EQ(capture.lines(), (Events{"WARNUNG: Es sind keine Animator Objekte definiert.",
                                           "WARNUNG: Es sind keine Animator Objekte definiert."}));
    }
    const std::vector<std::shared_ptr<Animator>> items{finishingOnStep(1), finishingOnStep(1), finishingOnStep(1)};
    for (const auto& item : items)
        chain->add(item);
    std::vector<std::int64_t> played;
    chain->onAnimation = [&](AnimatorChain&, const std::shared_ptr<Animator>& item) {
        // Records the position of each played item within items.
        played.push_back(std::find(items.begin(), items.end(), item) - items.begin());
    };
    int finishes = 0;
    chain->onFinished = [&](AnimatorChain&) { ++finishes; };

    // Backwards from rest: index 0 only, then finished.
    chain->setBackwards(true);
    // Going backwards from index 0 there is nothing before it, so the chain plays that item and
    // finishes at once.
    chain->animate();
    EXPECT_EQ(played, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(finishes, 1);

    // Turned backwards while at the last item: 2, 1, 0.
    for (const auto& item : items)
        item->rewind();
    played.clear();
    // The index is set directly. Because each item finishes in one step, each animate() plays one
    // item and steps back, and the third call ends the run.
    chain->_currentIndex = 2;
    chain->animate();
    chain->animate();
    chain->animate();
    EXPECT_EQ(played, (std::vector<std::int64_t>{2, 1, 0}));
    EXPECT_EQ(finishes, 2);

    // Removing the last item while the index stands on it: the next tick plays the new last one.
    for (const auto& item : items)
        item->rewind();
    played.clear();
    chain->setBackwards(false);
    chain->_currentIndex = 2;
    EXPECT_EQ(chain->getCurrentItem(), items[2]);
    chain->remove(items[2]);
    chain->remove(nullptr);
    // The index still stands at 2, which is now past the end, and getCurrentItem() returns null
    // instead of clamping the index.
    EXPECT_EQ(chain->getCurrentItem(), nullptr);
    chain->animate();
    EXPECT_EQ(played, (std::vector<std::int64_t>{1}));

    chain->removeAll();
    EXPECT_EQ(chain->getCount(), 0u);
    // removeAll() also sets the index back to 0.
    EXPECT_EQ(chain->getCurrentIndex(), 0);
}
