#pragma once
// How the kernel's four split points cross threads without locks on the render thread.
//
// Split points follow the crossover's rule (BandSplitFilter5::settledSplitPoints): the points
// changed together settle as one group against those that stay. A group is what changes before
// one slice (values set while rendering and the render events at one sample time), what arrives
// between beginGroup() and endGroup() (a state or preset restore), or every received point at a
// re-initialisation; a single change is a group of one. The kernel's mirror holds the value asked
// for; the crossover settles from the committed value, which is the mirror except for a point set
// inside a group still open: that one keeps the value it had when the group took it until the
// outermost end, so no slice and no shown() ever has part of an open group.
//
// Other threads change what is committed under the kernel's settings mutex and a sequence count;
// the render thread reads it between two looks at the count and, when a commit ran meanwhile,
// leaves the points waiting for its next slice. The points in force are kept in atomics beside
// the crossover, under a second sequence count, so that shown() can settle the points in force
// with the group still waiting and answer at once on any thread.
//
// Threads: as each member says. "Under the settings mutex" is the kernel's mutex that serialises
// other threads' work on the settings and that the render thread never takes.

#include "src/audio/BandSplitFilter5.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/kernel/PendingParameters.h"

#include <atomic>
#include <cstdint>
#include <optional>

class SplitPointCommit {
public:
    using SplitPoints = BandSplitFilter5::SplitPoints;

    // The parameter bits (PendingParameters) of the four split points.
    static constexpr std::uint64_t kBits = std::uint64_t(0xF) << parameterIndex(kFrequency1);
    static_assert(parameterIndex(kFrequency1) == int(kFrequency1) && kFrequency4 == kFrequency1 + 3);
    // True for the address of split point 1 … 4. [any thread]
    static constexpr bool isSplitPointAddress(std::uint64_t address)
    {
        return address >= kFrequency1 && address <= kFrequency4;
    }

    // `mirrors` are the four split points' parameter mirrors in order, `pending` the kernel's
    // waiting bits, `crossover` the filter the points settle in; all outlive this. The points in
    // force start as the crossover's own. [while not rendering]
    SplitPointCommit(const std::atomic<float>* mirrors, PendingParameters& pending, BandSplitFilter5& crossover);
    SplitPointCommit(const SplitPointCommit&) = delete;
    SplitPointCommit& operator=(const SplitPointCommit&) = delete;

    // The group opens one level deeper. Only under the settings mutex.
    // [any thread but the render thread]
    void beginGroup();
    // At the outermost end the points set inside the group are committed together: while
    // `rendering` one pending mark hands the whole group to the next slice, otherwise it settles
    // here. An end without a begin does nothing. Only under the settings mutex.
    // [any thread but the render thread]
    void endGroup(bool rendering);
    // A new value for the split point of `address` (a split-point address), which `storeMirror()`
    // stores in its mirror inside the commit: into the open group (which keeps the value the point
    // had), or committed as a single change, left to the next slice while `rendering` and settled
    // here otherwise. Only under the settings mutex. [any thread but the render thread]
    template <class StoreMirror>
    void set(std::uint64_t address, bool rendering, StoreMirror&& storeMirror);

    // The crossover settles the split point of `address` alone at its committed value.
    // [render thread] Or while no render call runs, under the settings mutex.
    void settle(std::uint64_t address);
    // Takes the waiting bits and settles the split points among them, with those of `alsoSettle`,
    // as one group at their committed values; when a commit runs meanwhile, they go back to
    // waiting. With `filtersFollow` the filters are set to the recorded points even when no
    // point moves. Returns the other bits taken, for the caller to apply. [render thread] Or
    // while not rendering, under the settings mutex.
    std::uint64_t takePendingAndSettle(std::uint64_t alsoSettle, bool filtersFollow);

    // The points in force settled with the group still waiting: what the crossover will hold at
    // the next slice. [any thread]
    SplitPoints shown() const;

private:
    // Makes a sequence count odd while the values it guards change, for readers to read around:
    // a reader that finds it odd, or changed after its reads, reads again (or, on the render
    // thread, leaves the work for its next slice). One writer at a time per count: for version_
    // the render thread while rendering, else the holder of the settings mutex; for
    // commitVersion_ the holder of the settings mutex.
    class Write {
    public:
        explicit Write(std::atomic<std::uint32_t>& version)
            : version_(version), start_(version.load(std::memory_order_relaxed))
        {
            version_.store(start_ + 1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_release);
        }
        ~Write() { version_.store(start_ + 2, std::memory_order_release); }
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;

    private:
        std::atomic<std::uint32_t>& version_;
        std::uint32_t start_;
    };

    static constexpr std::uint64_t bitOf(std::uint64_t address)
    {
        return std::uint64_t(1) << parameterIndex(address);
    }
    // The value each split point may take at the next slice: its mirror, or, while it waits in an
    // open group, the value it had when the group took it. Consistent only between two looks at
    // commitVersion_, or under the settings mutex. [any thread]
    SplitPoints committed() const;
    // The committed points, or none when a commit ran while they were read. [any thread]
    std::optional<SplitPoints> readCommitted() const;
    // The crossover settles the split points of `changedBits` (parameter bits) at `committed` as
    // one group and the points in force follow. Only inside a Write on version_. [render thread]
    // Or while not rendering.
    void applyGroup(std::uint64_t changedBits, const SplitPoints& committed);
    // The group's first value for the point of `address` keeps the value the point had. Only
    // inside a Write on commitVersion_.
    void takeIntoGroup(std::uint64_t address);

    const std::atomic<float>* mirrors_;
    PendingParameters& pending_;
    BandSplitFilter5& crossover_;

    // The crossover's split points, copied for readers on other threads; with the waiting bits
    // they change only while version_ is odd.
    std::atomic<float> inForce_[4]{};
    std::atomic<std::uint32_t> version_{0};

    // How deep the open parameter group is. Under the settings mutex.
    int groupDepth_ = 0;
    // What is committed for the crossover changes only while commitVersion_ is odd, under the
    // settings mutex: the split points set inside the open group (parameter bits), the values they
    // had when the group took them, the split-point mirrors set from other threads and the
    // waiting bits of a commit.
    std::atomic<std::uint64_t> grouped_{0};
    std::atomic<float> beforeGroup_[4]{};
    std::atomic<std::uint32_t> commitVersion_{0};
};

template <class StoreMirror>
void SplitPointCommit::set(std::uint64_t address, bool rendering, StoreMirror&& storeMirror)
{
    const bool grouped = groupDepth_ > 0;
    {
        Write commit(commitVersion_);
        if (grouped)
            takeIntoGroup(address);
        storeMirror();
        // shown() has a single change waiting for the render thread at once.
        if (!grouped && rendering)
            pending_.mark(parameterIndex(address));
    }
    if (!grouped && !rendering)
        settle(address);
}
