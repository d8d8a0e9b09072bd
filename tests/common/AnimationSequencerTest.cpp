/*
 * Drives AnimationSequencer on manual timers. Each tick of the Timeline fires the timers once, and
 * the callbacks record on which ticks each Animator was stepped, when it finished and when the
 * whole sequence ended. The tests cover start frames and the end frame, restarting with and
 * without rewind, and sorting, removal and printed warnings. They also cover pause, seek, and
 * items added while a run is in progress.
 */
#include "src/common/AnimationSequencer.h"

#include "tests/common/ManualTimers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A 0 to 1 animator whose frame count is the third argument.
std::shared_ptr<Animator> withFrames(std::int64_t frames)
{
    return std::make_shared<Animator>(0.0f, 1.0f, frames);
}

// Runs a sequencer on manual timers and notes, per item, the ticks on which it was stepped and the
// tick on which it finished.
struct Timeline {
    orv::test::ManualTimers timers;
    std::shared_ptr<AnimationSequencer> sequencer = std::make_shared<AnimationSequencer>();
    std::map<const Animator*, std::vector<int>> stepped;
    std::map<const Animator*, int> finishedOn;
    // Incremented before the timers fire, so callbacks record the current tick and the first tick
    // is 1.
    int tick = 0;
    // Stays 0 until the sequence's onFinished runs.
    int sequenceFinishedOn = 0;

    Timeline()
    {
        sequencer->onAnimation = [this](AnimationSequencer&, const std::shared_ptr<Animator>& item) {
            stepped[item.get()].push_back(tick);
        };
        sequencer->onFinished = [this](AnimationSequencer&) { sequenceFinishedOn = tick; };
    }
    void watch(const std::shared_ptr<Animator>& item)
    {
        // Replaces any earlier onFinished on the item; the finish tick is keyed by the item's
        // address.
        item->onFinished = [this](Animator& a, float) { finishedOn[&a] = tick; };
    }
    void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            ++tick;
            timers.tick();
        }
    }
};

// Inclusive on both ends, e.g. range(20, 25) holds six ticks.
std::vector<int> range(int first, int last)
{
    std::vector<int> ticks;
    for (int t = first; t <= last; ++t)
        ticks.push_back(t);
    return ticks;
}

} // namespace

TEST(AnimationSequencer, ItemsStartAtTheirFramesAndTheSequenceEndsAtTheLatestEnd)
{
    Timeline timeline;
    auto early = withFrames(10), late = withFrames(5);
    timeline.watch(early);
    timeline.watch(late);
    timeline.sequencer->add(early, 0);
    timeline.sequencer->add(late, 20);
    // The latest end is max(0 + 10, 20 + 5) = 25.
    EXPECT_EQ(timeline.sequencer->_maxFrames, 25);
    timeline.sequencer->start();
    timeline.run(30);
    // The early item, with 10 frames, is stepped 11 times, on ticks 1 to 11. The late one starts
    // at frame 20 and is stepped on ticks 20 to 25. Afterwards the counters are back at 0 and no
    // timer is left.
    EXPECT_EQ(timeline.stepped[early.get()], range(1, 11));
    EXPECT_EQ(timeline.finishedOn[early.get()], 11);
    EXPECT_EQ(timeline.stepped[late.get()], range(20, 25));
    EXPECT_EQ(timeline.finishedOn[late.get()], 25);
    EXPECT_EQ(timeline.sequenceFinishedOn, 25);
    EXPECT_EQ(timeline.sequencer->getCurrentFrame(), 0);
    EXPECT_EQ(timeline.sequencer->getCurrentIndex(), 0);
    EXPECT_EQ(timeline.sequencer->getCurrentCount(), 0u);
    EXPECT_EQ(timeline.timers.validCount(), 0u);
}

TEST(AnimationSequencer, ItemAtFrameZeroWithTheLatestEndIsLeftUnfinishedAndRestartsWhereItStood)
{
    Timeline timeline;
    auto item = withFrames(10);
    timeline.watch(item);
    timeline.sequencer->add(item, 0);
    timeline.sequencer->start();
    // The sequence ends at frame 10, before the item's eleventh step, so the item is stepped 10
    // times and left unfinished.
    timeline.run(12);
    EXPECT_EQ(timeline.sequenceFinishedOn, 10);
    EXPECT_EQ(timeline.stepped[item.get()], range(1, 10));
    EXPECT_FALSE(item->isFinished());
    EXPECT_EQ(timeline.sequencer->getCurrentCount(), 1u);

    // Started again without rewind: the unfinished item takes its last step on the first frame.
    timeline.sequencer->start();
    timeline.run(10);
    // Tick 13 is the first frame after the 12 earlier ticks, and the sequence ends 10 ticks later,
    // at 22.
    EXPECT_EQ(timeline.finishedOn[item.get()], 13);
    EXPECT_EQ(timeline.sequenceFinishedOn, 22);
    EXPECT_EQ(timeline.stepped[item.get()].size(), 11u);

    // After rewind the item plays again.
    timeline.sequencer->rewind();
    timeline.sequencer->start();
    timeline.run(10);
    // The earlier runs gave 11 steps, and after rewind the item is stepped on all 10 frames again.
    EXPECT_EQ(timeline.stepped[item.get()].size(), 21u);
}

TEST(AnimationSequencer, FinishedItemsAreNotScheduledAgain)
{
    Timeline timeline;
    auto item = withFrames(3);
    // Starting at frame 2 with 3 frames gives an end of 5; the item is stepped on frames 2 to 5,
    // which is four steps.
    timeline.sequencer->add(item, 2);
    timeline.sequencer->start();
    timeline.run(5);
    ASSERT_EQ(timeline.sequenceFinishedOn, 5);
    ASSERT_TRUE(item->isFinished());
    timeline.sequencer->start();
    timeline.run(5);
    EXPECT_EQ(timeline.stepped[item.get()].size(), 4u); // the first run's steps only
    EXPECT_EQ(timeline.sequenceFinishedOn, 10);
}

TEST(AnimationSequencer, SortingRemovalAndMissingItems)
{
    AnimationSequencer sequencer;
    auto a = withFrames(5), b = withFrames(5), c = withFrames(5);
    sequencer.add(a, 30);
    sequencer.add(b, 10);
    sequencer.add(c, 20);
    // add keeps the items sorted by start frame (10, 20, 30), and the latest end becomes 30 + 5 =
    // 35.
    EXPECT_EQ(sequencer._animators, (std::vector<std::shared_ptr<Animator>>{b, c, a}));
    EXPECT_EQ(sequencer._maxFrames, 35);
    sequencer.remove(a);
    EXPECT_EQ(sequencer.getCount(), 2u);
    EXPECT_EQ(sequencer._maxFrames, 35); // never lowered by a removal
    {
        orv::test::PrintCapture capture;
        sequencer.add(nullptr, 3);
        // A null item is refused with a printed error and is not stored.
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"FEHLER: Das Animator Objekt ist ungültig."});
    }
    EXPECT_EQ(sequencer.getCount(), 2u);
    sequencer.removeAll();
    EXPECT_EQ(sequencer.getCount(), 0u);
    EXPECT_EQ(sequencer._maxFrames, 0);
    orv::test::PrintCapture capture;
    sequencer.animate();
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"WARNUNG: Es sind keine Animator Objekte definiert."});
}

TEST(AnimationSequencer, PauseKeepsCountingFrames)
{
    Timeline timeline;
    auto first = withFrames(4), second = withFrames(4);
    timeline.sequencer->add(first, 0);
    timeline.sequencer->add(second, 30);
    timeline.sequencer->start();
    timeline.run(2);
    timeline.sequencer->pause();
    // The frame counter keeps running through the pause: 2 + 50 = 52.
    timeline.run(50);
    EXPECT_EQ(timeline.sequencer->getCurrentFrame(), 52);
    EXPECT_EQ(timeline.sequencer->getCurrentCount(), 1u);
    timeline.sequencer->continue_();
    // The end frame is 30 + 4 = 34, so this first tick after the pause lands on frame 53.
    timeline.run(1);
    // Frame 53 is past the end (34): both items are stepped on it, then the sequence ends.
    EXPECT_EQ(timeline.stepped[second.get()], std::vector<int>{53});
    EXPECT_EQ(timeline.stepped[first.get()], (std::vector<int>{1, 2, 53}));
    EXPECT_EQ(timeline.sequenceFinishedOn, 53);
    EXPECT_EQ(timeline.sequencer->getCurrentFrame(), 0);
}

TEST(AnimationSequencer, Seek)
{
    Timeline timeline;
    const std::vector<std::shared_ptr<Animator>> items{withFrames(15), withFrames(15), withFrames(15)};
    timeline.sequencer->add(items[0], 0);
    timeline.sequencer->add(items[1], 10);
    timeline.sequencer->add(items[2], 20);
    timeline.sequencer->start();
    timeline.run(3);
    // The test expects the items starting at 0 and 10 to be marked finished and the one at 20 not,
    // with the search index on that third item.
    timeline.sequencer->seek(12);
    EXPECT_TRUE(items[0]->isFinished());
    EXPECT_TRUE(items[1]->isFinished());
    EXPECT_FALSE(items[2]->isFinished());
    EXPECT_EQ(timeline.sequencer->getCurrentIndex(), 2);
    timeline.run(1);
    EXPECT_EQ(timeline.sequencer->getCurrentFrame(), 13);

    // Beyond the end: stopped, counter at 0.
    timeline.sequencer->seek(36);
    EXPECT_EQ(timeline.sequencer->getCurrentFrame(), 0);
    EXPECT_EQ(timeline.sequencer->_timer, nullptr);
    EXPECT_EQ(timeline.timers.validCount(), 0u);
}

TEST(AnimationSequencer, ItemAddedBeforeTheCurrentIndexWaitsForTheNextRun)
{
    Timeline timeline;
    auto a = withFrames(20), b = withFrames(20), c = withFrames(20);
    timeline.sequencer->add(a, 0);
    timeline.sequencer->add(b, 2);
    timeline.sequencer->add(c, 4);
    timeline.sequencer->start();
    timeline.run(6);
    // After 6 ticks the index has reached the third item, which starts at frame 4.
    EXPECT_EQ(timeline.sequencer->getCurrentIndex(), 2);
    auto added = withFrames(3);
    timeline.sequencer->add(added, 1); // sorted to index 1, before the search's start
    EXPECT_EQ(timeline.sequencer->_animators[1], added);
    timeline.run(5);
    // The new item sits below the current index, so nothing in this run steps it.
    EXPECT_TRUE(timeline.stepped[added.get()].empty());
}
