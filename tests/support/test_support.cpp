/*
 * Gives tests scoped control over process-wide state. Printed lines are redirected into a
 * mutex-guarded list, and the previous observer is restored afterwards. A randomly named temporary
 * folder is created and later removed. File-permission capabilities are dropped on a throwaway
 * thread, and the main queue and Qt events are pumped until idle.
 */
#include "tests/support/test_support.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv::test {

// Kept on the heap so the observer lambda can reach it through a plain pointer.
struct PrintCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    platform::PrintObserver previous;
};

PrintCapture::PrintCapture() : state_(new State)
{
    // The lambda captures the state pointer rather than this; it stays valid while installed
    // because the destructor reinstalls the previous observer before deleting it.
    state_->previous = platform::setPrintObserver([state = state_](std::string_view line) {
        std::lock_guard lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

PrintCapture::~PrintCapture()
{
    // Restoring must come first: a line printed between delete and restore would be written into
    // freed state.
    platform::setPrintObserver(std::move(state_->previous));
    delete state_;
}

std::vector<std::string> PrintCapture::lines() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

void PrintCapture::clear()
{
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

TemporaryFolder::TemporaryFolder()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("orv-test-" + std::to_string(random()));
        // create_directory returns false when the name already exists, so the loop retries with a
        // new random name.
        if (std::filesystem::create_directory(path_))
            break;
    }
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

void runWithoutFilePrivileges(const std::function<void()>& work)
{
    std::thread worker([&] {
        // The raw system calls: they change the calling thread only.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // capget fills all three capability sets, but only the effective bits of the three
        // capabilities are cleared before capset writes them back.
        if (::syscall(SYS_capget, &header, data) != 0)
            std::abort();
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        if (::syscall(SYS_capset, &header, data) != 0)
            std::abort();
        work();
    });
    // Joining before returning keeps `work`, captured by reference, alive for the whole run.
    worker.join();
}

void drainMainQueue()
{
    // Repeats because a drained task or processed event may post more tasks.
    do {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        platform::MainQueue::drain();
    } while (platform::MainQueue::pendingCount() > 0);
}

void runEventLoopFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drainMainQueue();
}

} // namespace orv::test
