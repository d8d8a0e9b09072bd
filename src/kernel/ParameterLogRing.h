#pragma once
// Carries log lines from the render thread to a printing thread. The render thread may not print
// (printing locks and blocks), so it only records the numbers of a line in a fixed ring; a drainer
// thread formats and prints them with the same text a direct print would have. A full ring drops
// the record and counts it.
//
// Two kinds of line travel here: the kernel's "unit received parameter" line, printed at once by
// the drainer, and the audio unit's render-block lines (a fixed text and a number), which the
// drainer hands to the main-queue logger as the unit's other lines are.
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
    // Records one line made of `prefix` (a string that lives for the whole program) and `number`
    // in decimal, for the main-queue logger; never blocks or allocates. [render thread]
    bool pushQueuedLine(const char* prefix, std::int64_t number) noexcept;

    // Prints every recorded line now, oldest first. [any thread but the render thread]
    void drain();

    // Records dropped because the ring was full. [any thread]
    std::uint64_t droppedCount() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // The line the kernel prints for one received parameter (without the line feed, which the
    // print adds). [any thread but the render thread]
    static std::string receivedLine(std::uint64_t address, float value);

private:
    struct Record {
        const char* prefix; // null for a parameter line
        std::uint64_t address;
        float value;
    };
    bool pushRecord(const Record& record) noexcept;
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
