#include "src/kernel/SplitPointCommit.h"

#include <thread>

namespace {

// Split point n's parameter bit is bit n − 1 of the crossover's mask.
BandSplitFilter5::SplitPointMask splitPointMask(std::uint64_t parameterBits)
{
    return BandSplitFilter5::SplitPointMask((parameterBits & SplitPointCommit::kBits) >> parameterIndex(kFrequency1));
}

} // namespace

SplitPointCommit::SplitPointCommit(const std::atomic<float>* mirrors, PendingParameters& pending,
                                   BandSplitFilter5& crossover)
    : mirrors_(mirrors), pending_(pending), crossover_(crossover)
{
    // Until a host sets them, the split points are the crossover's own.
    const SplitPoints own = crossover_.splitPoints();
    for (int i = 0; i < 4; ++i)
        inForce_[i].store(own[std::size_t(i)], std::memory_order_relaxed);
}

void SplitPointCommit::beginGroup() { ++groupDepth_; }

void SplitPointCommit::endGroup(bool rendering)
{
    if (groupDepth_ == 0 || --groupDepth_ > 0)
        return;
    const std::uint64_t bits = grouped_.load(std::memory_order_relaxed);
    if (bits == 0)
        return;
    {
        // The group's mirrors become what is committed, and while rendering one mark hands the
        // whole group to the next slice, all in one step for the render thread.
        Write commit(commitVersion_);
        grouped_.store(0, std::memory_order_relaxed);
        if (rendering)
            pending_.markAll(bits);
    }
    if (!rendering) {
        Write write(version_);
        applyGroup(bits, committed());
    }
}

void SplitPointCommit::takeIntoGroup(std::uint64_t address)
{
    // The crossover keeps the point where it was until the group ends.
    const std::uint64_t inGroup = grouped_.load(std::memory_order_relaxed);
    const std::uint64_t pointBit = bitOf(address);
    if (!(inGroup & pointBit)) {
        const std::size_t i = std::size_t(address - kFrequency1);
        beforeGroup_[i].store(mirrors_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        grouped_.store(inGroup | pointBit, std::memory_order_relaxed);
    }
}

void SplitPointCommit::settle(std::uint64_t address)
{
    Write write(version_);
    applyGroup(bitOf(address), committed());
}

SplitPointCommit::SplitPoints SplitPointCommit::committed() const
{
    const std::uint64_t grouped = grouped_.load(std::memory_order_relaxed);
    SplitPoints committed{};
    for (int i = 0; i < 4; ++i) {
        const std::atomic<float>& source =
            grouped & bitOf(kFrequency1 + std::uint64_t(i)) ? beforeGroup_[i] : mirrors_[i];
        committed[std::size_t(i)] = source.load(std::memory_order_relaxed);
    }
    return committed;
}

std::optional<SplitPointCommit::SplitPoints> SplitPointCommit::readCommitted() const
{
    const std::uint32_t before = commitVersion_.load(std::memory_order_acquire);
    const SplitPoints points = committed();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (before % 2 != 0 || commitVersion_.load(std::memory_order_relaxed) != before)
        return std::nullopt;
    return points;
}

std::uint64_t SplitPointCommit::takePendingAndSettle(std::uint64_t alsoSettle, bool filtersFollow)
{
    // The split points waiting become the points in force in one step for every reader.
    Write write(version_);
    // A commit marks its bits before it ends, so bits taken after a look at an even count that is
    // still the same after the reads come with the values they were committed with.
    const std::uint32_t commitBefore = commitVersion_.load(std::memory_order_acquire);
    const std::uint64_t bits = pending_.take();
    const std::uint64_t settle = (bits | alsoSettle) & kBits;
    if (settle == 0 && !filtersFollow)
        return bits;
    const SplitPoints points = committed();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (commitBefore % 2 == 0 && commitVersion_.load(std::memory_order_relaxed) == commitBefore) {
        applyGroup(settle, points);
    } else {
        // Another thread is committing right now (only the render thread ever gets here, as
        // other threads hold the settings mutex): the points wait for the next slice, rather than
        // settle with part of a group; the filters stay at the points recorded.
        pending_.markAll(settle);
        applyGroup(0, points);
    }
    return bits & ~kBits;
}

void SplitPointCommit::applyGroup(std::uint64_t changedBits, const SplitPoints& committed)
{
    crossover_.setCutoffs(committed, splitPointMask(changedBits));
    const SplitPoints points = crossover_.splitPoints();
    for (int i = 0; i < 4; ++i)
        inForce_[i].store(points[std::size_t(i)], std::memory_order_relaxed);
}

SplitPointCommit::SplitPoints SplitPointCommit::shown() const
{
    for (;;) {
        const std::uint32_t before = version_.load(std::memory_order_acquire);
        if (before % 2 == 0) {
            SplitPoints points{};
            for (int i = 0; i < 4; ++i)
                points[std::size_t(i)] = inForce_[i].load(std::memory_order_relaxed);
            const std::uint64_t waiting = pending_.waiting();
            const std::optional<SplitPoints> committedPoints = readCommitted();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (committedPoints && version_.load(std::memory_order_relaxed) == before)
                return BandSplitFilter5::settledSplitPoints(points, *committedPoints, splitPointMask(waiting));
        }
        // A writer is inside a few stores; never the calling thread, which never reads while it
        // writes.
        std::this_thread::yield();
    }
}
