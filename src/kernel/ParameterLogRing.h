#pragma once
// Carries the kernel's "unit received parameter" lines from the render thread to a printing
// thread. The render thread may not print (printing locks and blocks), so it only records the
// address and the value in a fixed ring; a drainer thread formats and prints them with the same
// text a direct print would have. A full ring drops the record and counts it.
//
// Threads: push() from one producer, the render thread; drain() and the drainer thread are the
// consumers (serialised among themselves by a mutex that the render thread never touches).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class ParameterLogRing {
public:
    static constexpr std::size_t kCapacity = 1024;

    // Starts the drainer thread, which prints what arrived every few milliseconds.
    // [any thread but the render thread]
    ParameterLogRing();
    // Stops the drainer and prints what is left. [any thread but the render thread]
    ~ParameterLogRing();
    ParameterLogRing(const ParameterLogRing&) = delete;
    ParameterLogRing& operator=(const ParameterLogRing&) = delete;

    // Records one line; never blocks or allocates. False (and counted) when the ring is full.
    // [render thread]
    bool push(std::uint64_t address, float value) noexcept;

    // Prints every recorded line now, oldest first. [any thread but the render thread]
    void drain();

    // Records dropped because the ring was full. [any thread]
    std::uint64_t droppedCount() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // The line the kernel prints for one received parameter (without the line feed, which the
    // print adds). [any thread but the render thread]
    static std::string receivedLine(std::uint64_t address, float value);

private:
    struct Record {
        std::uint64_t address;
        float value;
    };
    void drainLoop();

    std::array<Record, kCapacity> records_{};
    std::atomic<std::size_t> head_{0}; // next slot the producer writes
    std::atomic<std::size_t> tail_{0}; // next slot the consumer reads
    std::atomic<std::uint64_t> dropped_{0};

    std::mutex consumerMutex_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread drainer_;
};
