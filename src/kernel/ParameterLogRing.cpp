/*
 * Hands log records from one render-thread producer to a drainer thread through a fixed ring.
 * pushRecord writes a slot and advances head_, and drain reads from tail_ up to head_ and prints
 * each record. The drainer drains every 10 ms, and the destructor stops it and drains what
 * remains.
 */
#include "src/kernel/ParameterLogRing.h"

#include "src/common/Logging.h"

#include "platform/foundation/Print.h"

#include <chrono>
#include <cstdio>

namespace {
constexpr auto kDrainInterval = std::chrono::milliseconds(10);
}

ParameterLogRing::ParameterLogRing() : drainer_([this] { drainLoop(); }) {}

ParameterLogRing::~ParameterLogRing()
{
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    drainer_.join();
    // Catches records pushed after the drainer's last pass.
    drain();
}

bool ParameterLogRing::push(std::uint64_t address, float value) noexcept
{
    return pushRecord({nullptr, address, value});
}

bool ParameterLogRing::pushQueuedLine(const char* prefix, std::int64_t number) noexcept
{
    return pushRecord({prefix, static_cast<std::uint64_t>(number), 0.0f});
}

bool ParameterLogRing::pushRecord(const Record& record) noexcept
{
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    // head_ and tail_ count up without wrapping, so their unsigned difference is the number of
    // used slots; 1024 or more means full.
    if (head - tail >= kCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    records_[head % kCapacity] = record;
    // The release store makes the record written just above visible to drain's acquire load of
    // head_.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

void ParameterLogRing::drain()
{
    std::lock_guard lock(consumerMutex_);
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
        const Record record = records_[tail % kCapacity];
        // Hand the slot back before the slow print, so the producer has room sooner.
        tail_.store(++tail, std::memory_order_release);
        // For a queued line, address carries the signed number: −5 is stored as 2^64 − 5 and
        // prints as −5.
        if (record.prefix != nullptr)
            safeprint(record.prefix + std::to_string(static_cast<std::int64_t>(record.address)));
        else
            platform::print(receivedLine(record.address, record.value));
    }
}

std::string ParameterLogRing::receivedLine(std::uint64_t address, float value)
{
    char line[96];
    std::snprintf(line, sizeof line, "unit received parameter : address:%llu, value:%f",
                  static_cast<unsigned long long>(address), static_cast<double>(value));
    return line;
}

void ParameterLogRing::drainLoop()
{
    std::unique_lock lock(wakeMutex_);
    while (!stopping_) {
        // Returns after 10 ms or once stopping_ is set; either way one drain runs before the loop
        // checks stopping_ again.
        wake_.wait_for(lock, kDrainInterval, [this] { return stopping_; });
        lock.unlock();
        drain();
        lock.lock();
    }
}
