#pragma once
// Which parameter settings wait to be applied by the render thread. A setting that spans several
// words (filter coefficients, compander times) must only be written by the thread that uses it, so
// other threads store the new value in its single-word mirror and raise the setting's bit here;
// the render thread takes the whole mask at the start of each slice and applies the mirrors.
//
// One bit per parameter (bits 0 … 52, see parameterIndex) and one for the solo band.
//
// Threads: mark from any thread; take on the render thread (or while no render call runs).

#include "src/kernel/ParameterAddresses.h"

#include <atomic>
#include <cstdint>

inline constexpr int kParameterCount = int(kGlobalParameterCount) + kBandCount * kBandParameterCount; // 53
inline constexpr int kSoloPendingBit = kParameterCount;

// Position 0 … 52 of a parameter address: the globals first, then band 1's seven, band 2's …;
// -1 for an address that names no parameter. [any thread]
constexpr int parameterIndex(std::uint64_t address)
{
    if (!isParameterAddress(address))
        return -1;
    if (address < kGlobalParameterCount)
        return int(address);
    const int band = int(address / 1000), k = int(address % 1000);
    return int(kGlobalParameterCount) + (band - 1) * kBandParameterCount + (k - 1);
}

// The address at position `index` (0 … 52). [any thread]
constexpr std::uint64_t parameterAddressAt(int index)
{
    if (index < int(kGlobalParameterCount))
        return std::uint64_t(index);
    const int rest = index - int(kGlobalParameterCount);
    return bandParameterAddress(rest / kBandParameterCount + 1, rest % kBandParameterCount + 1);
}

class PendingParameters {
public:
    static constexpr std::uint64_t kAllParameters = (std::uint64_t(1) << kParameterCount) - 1;

    // [any thread]
    void mark(int bit) noexcept { mask_.fetch_or(std::uint64_t(1) << bit, std::memory_order_release); }
    // Every bit of `bits`. [any thread]
    void markAll(std::uint64_t bits) noexcept { mask_.fetch_or(bits, std::memory_order_release); }
    // The waiting bits, left waiting. [any thread]
    std::uint64_t waiting() const noexcept { return mask_.load(std::memory_order_relaxed); }
    // The waiting bits, clearing them. [render thread] Or while not rendering.
    std::uint64_t take() noexcept
    {
        // A cheap look first: most slices find nothing waiting and need no read-modify-write.
        if (mask_.load(std::memory_order_relaxed) == 0)
            return 0;
        return mask_.exchange(0, std::memory_order_acquire);
    }

private:
    std::atomic<std::uint64_t> mask_{0};
};
