/*
 * Tests the main queue and serial or global DispatchQueues. Tasks posted to the main queue from
 * any thread run only when the main thread calls drain, which returns how many ran, counting tasks
 * queued during that same drain; each poster's tasks keep their order. A serial queue runs tasks
 * in order, sync waits for earlier tasks and may nest on its own queue, the global queue runs
 * tasks side by side, and destroying a queue runs what is still queued.
 */
#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using platform::DispatchQueue;
using platform::MainQueue;

TEST(MainQueue, RunsTasksInQueueOrderAcrossThreads)
{
    std::vector<int> order;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                MainQueue::async([&order, t, i] { order.push_back(t * 1000 + i); });
        });
    for (auto& p : posters)
        p.join();
    // 4 threads × 200 tasks = 800 tasks in one drain.
    EXPECT_EQ(MainQueue::drain(), std::size_t(kThreads * kPerThread));

    // Each poster's tasks keep their order.
    std::vector<int> next(kThreads, 0);
    for (int v : order) {
        // Each value is t·1000 + i with i below 200, so 2107 decodes to poster 2, task 107.
        const int t = v / 1000;
        EXPECT_EQ(v % 1000, next[t]++);
    }
}

TEST(MainQueue, TaskQueuedAfterAnotherThreadsTaskRunsAfterIt)
{
    std::vector<char> order;
    std::thread first([&] { MainQueue::async([&] { order.push_back('a'); }); });
    // Joining before the next post fixes the order between the two threads' tasks.
    first.join();
    std::thread second([&] { MainQueue::async([&] { order.push_back('b'); }); });
    second.join();
    MainQueue::async([&] { order.push_back('c'); });
    MainQueue::drain();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c'}));
}

TEST(MainQueue, TasksQueuedWhileDrainingRunInTheSameDrain)
{
    int ran = 0;
    MainQueue::async([&] {
        ++ran;
        MainQueue::async([&] { ++ran; });
    });
    // The inner task, queued while the drain runs, is counted in it: 2, not 1.
    EXPECT_EQ(MainQueue::drain(), 2u);
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(MainQueue::isMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = MainQueue::isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(DispatchQueue, SerialQueueKeepsOrderAndSyncWaits)
{
    DispatchQueue queue("test.serial");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    queue.sync([&] { order.push_back(100); });
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(order[i], i);
    bool nestedRan = false;
    // The inner sync runs on the same queue from within a task of it and must complete rather than
    // wait for itself; isCurrent holds inside it.
    queue.sync([&] { queue.sync([&] { nestedRan = queue.isCurrent(); }); });
    EXPECT_TRUE(nestedRan);
}

TEST(DispatchQueue, GlobalQueueRunsTasksConcurrently)
{
    // Two tasks that each wait for the other can only finish when they run side by side.
    std::latch both(2);
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i)
        DispatchQueue::global().async([&] {
            both.arrive_and_wait();
            ++finished;
        });
    // wait returns once both tasks have arrived, before they increment, so the loop below spins
    // until both finish.
    both.wait();
    while (finished.load() < 2)
        std::this_thread::yield();
    EXPECT_EQ(finished.load(), 2);
}

TEST(DispatchQueue, DestructionRunsQueuedTasks)
{
    std::atomic<int> ran{0};
    {
        DispatchQueue queue("test.drain");
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++ran; });
    }
    // All 50 tasks ran by the time the queue's scope ended.
    EXPECT_EQ(ran.load(), 50);
}
