/*
 * publish hands its filled slot to the middle with kFresh set and takes back the old middle slot,
 * while latest trades its own slot for the middle only when kFresh is set. Each of the three
 * indices belongs to exactly one side at any time.
 */
#include "src/audio/AnalysisTripleBuffer.h"

#include <algorithm>

void AnalysisTripleBuffer::prepare(int bins)
{
    // A negative count gives empty slots.
    bins = std::max(bins, 0);
    for (Frame& frame : slots) {
        frame.sequence = 0;
        frame.bins = bins;
        frame.magnitudes.assign(static_cast<std::size_t>(bins), 0.0f);
        frame.magnitudesNormalized.assign(static_cast<std::size_t>(bins), 0.0f);
        frame.frequencies.assign(static_cast<std::size_t>(bins), 0.0f);
    }
    // Three distinct indices with kFresh clear, so latest() takes nothing until the next publish.
    writeSlot = 0;
    readSlot = 1;
    middleSlot.store(2, std::memory_order_release);
    published = 0;
}

void AnalysisTripleBuffer::publish(const float* magnitudes, const float* magnitudesNormalized,
                                   const float* frequencies, int bins)
{
    Frame& frame = slots[writeSlot];
    // Only the prepared count is copied; longer arrays are accepted and their extra values
    // ignored.
    if (magnitudes == nullptr || magnitudesNormalized == nullptr || frequencies == nullptr || bins < frame.bins)
        return;
    std::copy_n(magnitudes, frame.bins, frame.magnitudes.begin());
    std::copy_n(magnitudesNormalized, frame.bins, frame.magnitudesNormalized.begin());
    std::copy_n(frequencies, frame.bins, frame.frequencies.begin());
    frame.sequence = ++published;
    // Release: the copies above are visible to whoever takes this slot.
    writeSlot = middleSlot.exchange(writeSlot | kFresh, std::memory_order_acq_rel) & kIndexMask;
}

const AnalysisTripleBuffer::Frame* AnalysisTripleBuffer::latest()
{
    // Without kFresh the reader keeps its slot and returns the same frame again; the acq_rel
    // exchange acquires the writer's copies.
    if ((middleSlot.load(std::memory_order_relaxed) & kFresh) != 0)
        readSlot = middleSlot.exchange(readSlot, std::memory_order_acq_rel) & kIndexMask;
    const Frame& frame = slots[readSlot];
    // A sequence of 0 means nothing was published since prepare.
    return frame.sequence != 0 ? &frame : nullptr;
}
