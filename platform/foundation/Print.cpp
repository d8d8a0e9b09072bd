/*
 * Writes each line and hands it to the observer under one mutex, which also guards the observer
 * slot, so printed lines never interleave.
 */
#include "platform/foundation/Print.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex& printMutex()
{
    static std::mutex m;
    return m;
}
PrintObserver& observerSlot()
{
    static PrintObserver observer;
    return observer;
}
} // namespace

void print(std::string_view text)
{
    std::lock_guard lock(printMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // The observer runs with the lock held, so calling print or setPrintObserver from inside it
    // would deadlock.
    if (auto& observer = observerSlot())
        observer(text);
}

PrintObserver setPrintObserver(PrintObserver observer)
{
    std::lock_guard lock(printMutex());
    std::swap(observerSlot(), observer);
    return observer;
}

} // namespace platform
