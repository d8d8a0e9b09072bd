#pragma once
// Carries MIDI events that an effect sends on the render thread to the main queue.
//
// The render thread only copies the event into a fixed lock-free ring (an event that finds the
// ring full is dropped); a thread of the relay's own empties the ring every few milliseconds and
// posts each event to the main queue there, so the render thread never allocates or locks.

#include "platform/audiounit/AudioUnitTypes.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class MidiEventRelay {
public:
    // What arrived: the sample time, the length given and up to three of the bytes.
    struct Event {
        platform::AUEventSampleTime sampleTime = 0;
        platform::NSInteger length = 0;
        std::uint8_t byteCount = 0;
        std::array<std::uint8_t, 3> bytes{};
    };
    using Handler = std::function<void(const Event&)>;

    // `handler` runs on the main queue, once per event, in arrival order. [any thread]
    explicit MidiEventRelay(Handler handler);
    ~MidiEventRelay();
    MidiEventRelay(const MidiEventRelay&) = delete;
    MidiEventRelay& operator=(const MidiEventRelay&) = delete;

    // Copies the event (at most three bytes) and returns at once. [render thread]
    void push(platform::AUEventSampleTime sampleTime, platform::NSInteger length, const std::uint8_t* bytes) noexcept;

private:
    static constexpr std::size_t kCapacity = 256;
    void run(); // [any thread but the render thread] The relay's own thread.

    Handler handler_;
    std::array<Event, kCapacity> events_{};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quitting_ = false;
    std::thread thread_;
};
