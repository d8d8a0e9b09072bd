/*
 * Implements the main queue as one process-wide FIFO guarded by a mutex, and worker queues as a
 * deque emptied by threads that wait on a condition variable. Posting to the main queue pushes
 * under the lock, then asks the Qt event loop for a single drain; without a QCoreApplication
 * nothing is posted and tasks wait for an explicit drain(). Both kinds run each task outside their
 * lock, so a task may queue more work on the same queue.
 */
#include "platform/foundation/DispatchQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

// One FIFO for the main queue. With a Qt event loop a single "drain" call is posted whenever the
// FIFO turns non-empty, so the order of tasks never depends on how they reached the loop.
struct MainQueueState {
    std::mutex mutex;
    std::deque<DispatchTask> tasks;
    std::atomic<bool> drainPosted{false};
    std::atomic<bool> hasMainThread{false};
    std::thread::id mainThread;
};

MainQueueState& mainState()
{
    // Never destroyed: tasks still waiting at exit (a unit's release, say) stay reachable and are
    // never run or dropped while the rest of the process is being torn down.
    static auto* state = new MainQueueState;
    return *state;
}

void postDrainToEventLoop()
{
    auto* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    auto& state = mainState();
    // Only the first post after a drain has started schedules one; later posts find the flag set
    // and rely on that pending drain to pick up their task.
    if (state.drainPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            // Cleared before draining, so a task queued during the drain schedules a fresh drain;
            // at worst that drain finds the FIFO empty.
            mainState().drainPosted.store(false);
            MainQueue::drain();
        },
        Qt::QueuedConnection);
}

} // namespace

void MainQueue::async(DispatchTask task)
{
    auto& state = mainState();
    // Without a marked thread, the first thread to post becomes the main thread for isMainThread()
    // when there is no Qt application.
    if (!state.hasMainThread.load())
        markCurrentThreadAsMain();
    {
        std::lock_guard lock(state.mutex);
        state.tasks.push_back(std::move(task));
    }
    postDrainToEventLoop();
}

std::size_t MainQueue::drain()
{
    auto& state = mainState();
    std::size_t ran = 0;
    for (;;) {
        DispatchTask task;
        {
            std::lock_guard lock(state.mutex);
            if (state.tasks.empty())
                return ran;
            // The task is moved out and the lock released before it runs, so a task may call
            // async() itself without deadlocking.
            task = std::move(state.tasks.front());
            state.tasks.pop_front();
        }
        task();
        ++ran;
    }
}

std::size_t MainQueue::pendingCount()
{
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    return state.tasks.size();
}

bool MainQueue::isMainThread()
{
    if (auto* app = QCoreApplication::instance())
        return app->thread() == QThread::currentThread();
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    return state.hasMainThread.load() && state.mainThread == std::this_thread::get_id();
}

void MainQueue::markCurrentThreadAsMain()
{
    auto& state = mainState();
    std::lock_guard lock(state.mutex);
    state.mainThread = std::this_thread::get_id();
    state.hasMainThread.store(true);
}

DispatchQueue::DispatchQueue(std::string label) : DispatchQueue(std::move(label), 1) {}

DispatchQueue::DispatchQueue(std::string label, unsigned threadCount) : label_(std::move(label))
{
    for (unsigned i = 0; i < threadCount; ++i)
        workers_.emplace_back([this] { run(); });
}

DispatchQueue::~DispatchQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A queue destroyed from one of its own tasks cannot join its own thread, so that worker is
    // detached instead.
    for (auto& worker : workers_)
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
}

void DispatchQueue::async(DispatchTask task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void DispatchQueue::sync(const DispatchTask& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    // Captured by reference: the locals stay alive because this frame waits until done is set.
    async([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

bool DispatchQueue::isCurrent() const
{
    const auto self = std::this_thread::get_id();
    return std::any_of(workers_.begin(), workers_.end(),
                       [self](const std::thread& t) { return t.get_id() == self; });
}

DispatchQueue& DispatchQueue::global()
{
    // Never destroyed: tasks may still be running while the process exits.
    static auto* queue = new DispatchQueue("global", std::max(2u, std::thread::hardware_concurrency() / 2));
    return *queue;
}

void DispatchQueue::run()
{
    for (;;) {
        DispatchTask task;
        {
            std::unique_lock lock(mutex_);
            // Once stopping, queued tasks still run; a worker returns only after the deque is
            // empty.
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace platform
