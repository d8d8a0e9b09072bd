#pragma once
// Dispatch queues: the main queue, serial queues with a thread of their own, and the shared
// global (concurrent) queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

using DispatchTask = std::function<void()>;

// The serial queue of the main thread. Tasks run in the order they were queued, across all
// posting threads. With a QCoreApplication they run from its event loop; without one (engine-only
// programs and tests) they wait until someone calls drain() on the main thread.
class MainQueue {
public:
    // Queues `task` and returns at once. [any thread]
    static void async(DispatchTask task);
    // Runs every queued task, including those queued while draining; returns how many ran.
    // [main thread]
    static std::size_t drain();
    // Number of tasks waiting. [any thread]
    static std::size_t pendingCount();
    // True on the thread that owns the QCoreApplication, or (without one) on the thread that
    // called markCurrentThreadAsMain() — by default the thread that first used the main queue.
    // [any thread]
    static bool isMainThread();
    // True with a QCoreApplication, or once a thread was declared (or taken as) the main thread.
    // [any thread]
    static bool knowsMainThread();
    // [main thread] Declares the calling thread the main thread (programs without Qt).
    static void markCurrentThreadAsMain();
};

// A serial queue with its own worker thread. Destruction runs what is queued, then joins.
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // Queues `task` and returns at once. [any thread]
    void async(DispatchTask task);
    // Queues `task` and waits until it has run; from the queue's own thread it runs at once.
    // [any thread]
    void sync(const DispatchTask& task);
    // True when called from this queue's worker thread. [any thread]
    bool isCurrent() const;
    const std::string& label() const { return label_; }

    // The shared concurrent queue (a small pool of worker threads). [any thread]
    static DispatchQueue& global();

private:
    DispatchQueue(std::string label, unsigned threadCount);
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<DispatchTask> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace platform
