#pragma once
// Hands the newest MIDI output block a host sets while the unit renders to the render thread,
// which the kernel adapter stores inside its next render call. Three slots: one the host side
// writes, one the render thread reads, and one between them; each side swaps its slot with the
// one between in one atomic step, so neither ever touches a slot the other is using, however
// often the host sets. The slots keep the blocks' owners on the host's side, so the render thread
// never drops the last one.

#include "platform/audiounit/AUBlocks.h"

#include <array>
#include <atomic>

class MidiOutputBlockHandover {
public:
    // Puts `block` between, for the render thread's next take(). [any thread but the render
    // thread] One thread at a time.
    void publish(const platform::AUMIDIOutputEventBlock& block)
    {
        blocks_[hostSlot_] = block;
        hostSlot_ = between_.exchange(hostSlot_ | kWaiting, std::memory_order_acq_rel) & kSlotMask;
    }
    // The block published since the last take, or null; it stays intact until the next take.
    // Allocates nothing and releases no block. [render thread] Or while not rendering.
    const platform::AUMIDIOutputEventBlock* take() noexcept
    {
        if (!(between_.load(std::memory_order_relaxed) & kWaiting))
            return nullptr;
        renderSlot_ = between_.exchange(renderSlot_, std::memory_order_acq_rel) & kSlotMask;
        return &blocks_[renderSlot_];
    }
    // Forgets a block still waiting; true when there was one. [while not rendering]
    bool discard() noexcept { return between_.fetch_and(kSlotMask, std::memory_order_acq_rel) & kWaiting; }

private:
    static constexpr unsigned kSlotMask = 3;
    static constexpr unsigned kWaiting = 4; // beside the slot between: it holds a block not yet taken

    std::array<platform::AUMIDIOutputEventBlock, 3> blocks_;
    unsigned hostSlot_ = 0;
    unsigned renderSlot_ = 1;
    std::atomic<unsigned> between_{2};
};
