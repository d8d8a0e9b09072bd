/*
 * A render-thread producer and the relay's own thread share a 256-slot ring through two unsigned
 * counters: push fills a slot and advances written_, and run copies each unread slot, advances
 * read_, then posts the copy to the main queue. The destructor sets quitting_ under the mutex,
 * wakes run, and joins after run's final drain.
 */
#include "src/app/engine/MidiEventRelay.h"

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <chrono>

MidiEventRelay::MidiEventRelay(Handler handler) : handler_(std::move(handler))
{
    thread_ = std::thread([this] { run(); });
}

MidiEventRelay::~MidiEventRelay()
{
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MidiEventRelay::push(platform::AUEventSampleTime sampleTime, platform::NSInteger length,
                          const std::uint8_t* bytes) noexcept
{
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    // Written minus read counts unread events even across wraparound; at 256 the ring is full and
    // this event is dropped.
    if (written - read_.load(std::memory_order_acquire) >= kCapacity)
        return;
    Event& event = events_[written % kCapacity];
    event.sampleTime = sampleTime;
    event.length = length;
    // Null bytes copy none; a length of 5 keeps three bytes while `length` still records 5.
    event.byteCount = std::uint8_t(bytes ? std::clamp<platform::NSInteger>(length, 0, 3) : 0);
    for (std::uint8_t i = 0; i < event.byteCount; ++i)
        event.bytes[i] = bytes[i];
    // Release makes the slot's contents visible before run's acquire load sees the new count.
    written_.store(written + 1, std::memory_order_release);
}

void MidiEventRelay::run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        const std::uint64_t written = written_.load(std::memory_order_acquire);
        for (std::uint64_t read = read_.load(std::memory_order_relaxed); read < written; ++read) {
            const Event event = events_[read % kCapacity];
            // The slot is freed for push as soon as it is copied, before posting.
            read_.store(read + 1, std::memory_order_release);
            platform::MainQueue::async([handler = handler_, event] { handler(event); });
        }
        if (quitting_)
            return;
        // Push never notifies, so the 5 ms timeout is what picks up new events; the destructor's
        // notify ends the wait early.
        wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
}
