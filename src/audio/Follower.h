#pragma once
// A peak envelope follower measured in samples: the peak rises by a fixed step per sample while the
// input is above it, holds for a few samples once the input drops below it, and then falls by a
// fixed step per sample. The band companders take their gain factors from it and the band meters
// show its peak.
//
// Threads: one thread at a time. In the engine the render thread processes and applies settings;
// the sample-rate and reset calls happen while no render call runs.

#include "src/audio/AuxiliaryFunctions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class Follower {
public:
    Follower();

    // Stores the rate and brings back the default times (attack 0.01 s, release 0.5 s, hold
    // 0.0001 s). [render thread] Or while not rendering.
    void setSamplerate(float rate);
    // Rise time in seconds for a full step of 1; values outside 0 … 1 are ignored. The time in
    // samples is at least 16. [render thread]
    void setAttack(float seconds);
    // Fall time in seconds for a full step of 1; values outside 0 … 10 are ignored. [render thread]
    void setRelease(float seconds);
    // Hold time in seconds; values outside 0 … 1 are ignored. [render thread]
    void setDecay(float seconds);
    // Both clear the peak; the times and the hold counter stay. [render thread]
    void init();
    void reset();

    // Follows the magnitude of one sample (only read). [render thread]
    void processSample(const float* x);
    // Follows n samples in order. [render thread]
    void processBuffer(const float* x, std::int64_t n);

    // The followed peak. [render thread]
    float getPeak() const;
    // The peak clamped to 0 … 1. [render thread]
    float getPeakLimited() const;
    // 1 minus the clamped peak. [render thread]
    float getPeakInverted() const;

    // The follower's running state taken into locals for a block: step() follows one sample
    // exactly as processSample() does, store() hands the state back. Loops that follow several
    // signals at once keep one Run per follower in registers, so their steps overlap. Every
    // member: [render thread]
    class Run {
    public:
        explicit Run(const Follower& follower)
            : peak(follower.currentPeak), hold(follower.decayTime), reload(follower.holdSamples()),
              rise(follower.increase), fall(follower.decrease) {}
        void step(float x) { stepPeak(double(getAbsVal(x)), peak, hold, reload, rise, fall); }
        void store(Follower& follower) const
        {
            follower.currentPeak = peak;
            follower.decayTime = static_cast<std::int32_t>(hold);
        }

    private:
        double peak;
        double hold; // whole numbers, exact in a double
        double reload;
        double rise;
        double fall;
    };

    // The vector types of LaneRun (a vector size cannot follow a template argument directly).
    using Doubles2 = double __attribute__((vector_size(16)));
    using Doubles4 = double __attribute__((vector_size(32)));
    using Mask2 = std::int64_t __attribute__((vector_size(16)));
    using Mask4 = std::int64_t __attribute__((vector_size(32)));
    // Followers stepped together, one in each lane of a vector of kLanes doubles: the same rule
    // as Run, lane by lane, every decision a lane mask. Every member: [render thread]
    template <int kLanes>
    class LaneRun {
    public:
        template <typename... Followers>
            requires(sizeof...(Followers) == kLanes)
        explicit LaneRun(const Followers&... followers)
            : peak{followers.currentPeak...}, hold{double(followers.decayTime)...},
              reload{double(followers.holdSamples())...}, rise{followers.increase...}, fall{followers.decrease...}
        {
        }
        // One sample for each follower, in lane order.
        template <typename... Samples>
            requires(sizeof...(Samples) == kLanes)
        void step(Samples... x)
        {
            // The magnitude only meets comparisons, where -0 equals 0 and a NaN is unordered,
            // so clearing the sign bit decides as getAbsVal() does, without a branch.
            const Lanes magnitude = Lanes(Mask(Lanes{double(x)...}) & 0x7FFFFFFFFFFFFFFF);
            stepPeak(magnitude, peak, hold, reload, rise, fall);
        }
        // A lane's peak as getPeak() gives it.
        float peakOf(int lane) const { return static_cast<float>(peak[lane]); }
        template <typename... Followers>
            requires(sizeof...(Followers) == kLanes)
        void store(Followers&... followers) const
        {
            int lane = 0;
            ((followers.currentPeak = peak[lane], followers.decayTime = static_cast<std::int32_t>(hold[lane]), ++lane), ...);
        }

    private:
        static_assert(kLanes == 2 || kLanes == 4);
        using Lanes = std::conditional_t<kLanes == 4, Doubles4, Doubles2>;
        using Mask = std::conditional_t<kLanes == 4, Mask4, Mask2>;
        Lanes peak;
        Lanes hold; // whole numbers, exact in a double
        Lanes reload;
        Lanes rise;
        Lanes fall;
    };
    // Two followers in the lanes of an SSE register; four in an AVX register where the code is
    // compiled for it (two SSE registers otherwise).
    using PairRun = LaneRun<2>;
    using QuadRun = LaneRun<4>;

    // kCount followers (an even number, the followers of up to five stereo signals) stepped
    // together: four at a time in QuadRuns, the last two, when kCount is not a multiple of four,
    // in a PairRun. Sample i of step() goes to follower i. Loops that follow several signals at
    // once keep one GroupRun in registers: the followers' steps are independent of one another
    // and overlap. Every member: [render thread]
    template <std::size_t kCount>
    class GroupRun {
        static_assert(kCount % 2 == 0 && kCount > 0);
        static constexpr std::size_t kQuads = kCount / 4;
        static constexpr std::size_t kPairs = kCount % 4 / 2;

    public:
        explicit GroupRun(Follower* const (&followers)[kCount])
            : quads(quadsOf(followers, std::make_index_sequence<kQuads>())),
              pairs(pairsOf(followers, std::make_index_sequence<kPairs>()))
        {
        }
        void step(const float (&x)[kCount]) { stepAll(x, std::make_index_sequence<kQuads>(), std::make_index_sequence<kPairs>()); }
        // Follower i's peak as getPeak() gives it.
        float peakOf(std::size_t i) const
        {
            if constexpr (kPairs == 0)
                return quads[i / 4].peakOf(int(i % 4));
            else if constexpr (kQuads == 0)
                return pairs[0].peakOf(int(i));
            else
                return i < 4 * kQuads ? quads[i / 4].peakOf(int(i % 4)) : pairs[0].peakOf(int(i % 4));
        }
        void store(Follower* const (&followers)[kCount]) const
        {
            storeAll(followers, std::make_index_sequence<kQuads>(), std::make_index_sequence<kPairs>());
        }

    private:
        template <std::size_t... Q>
        static std::array<QuadRun, kQuads> quadsOf(Follower* const (&f)[kCount], std::index_sequence<Q...>)
        {
            return {QuadRun(*f[4 * Q], *f[4 * Q + 1], *f[4 * Q + 2], *f[4 * Q + 3])...};
        }
        template <std::size_t... P>
        static std::array<PairRun, kPairs> pairsOf(Follower* const (&f)[kCount], std::index_sequence<P...>)
        {
            return {PairRun(*f[4 * kQuads + 2 * P], *f[4 * kQuads + 2 * P + 1])...};
        }
        template <std::size_t... Q, std::size_t... P>
        void stepAll(const float (&x)[kCount], std::index_sequence<Q...>, std::index_sequence<P...>)
        {
            (quads[Q].step(x[4 * Q], x[4 * Q + 1], x[4 * Q + 2], x[4 * Q + 3]), ...);
            (pairs[P].step(x[4 * kQuads + 2 * P], x[4 * kQuads + 2 * P + 1]), ...);
        }
        template <std::size_t... Q, std::size_t... P>
        void storeAll(Follower* const (&f)[kCount], std::index_sequence<Q...>, std::index_sequence<P...>) const
        {
            (quads[Q].store(*f[4 * Q], *f[4 * Q + 1], *f[4 * Q + 2], *f[4 * Q + 3]), ...);
            (pairs[P].store(*f[4 * kQuads + 2 * P], *f[4 * kQuads + 2 * P + 1]), ...);
        }

        std::array<QuadRun, kQuads> quads;
        std::array<PairRun, kPairs> pairs;
    };

    float fSamplerate;    // Hz
    float fAttack;        // seconds
    float fRelease;       // seconds
    float fDecay;         // seconds
    float attackTime;     // rise time in samples, at least 16
    float releaseTime;    // fall time in samples, at least 16
    std::int32_t decayTime; // hold counter in samples
    double increase;      // rise per sample, 1 / attackTime
    double decrease;      // fall per sample, 1 / releaseTime
    double currentPeak;   // never below 0

private:
    std::int32_t holdSamples() const;

    // The follower's rule for one sample, on one follower (V = double) or on one follower in each
    // lane of a vector (V = Doubles2 or Doubles4): the peak rises by `rise` while the magnitude is
    // above it (and the hold counter restarts at `reload`), stays while the hold counter runs
    // down, then falls by `fall` to no lower than 0. Written with selects rather than branches:
    // whether a sample rises above the peak changes from sample to sample, and mispredicted
    // branches would cost more than computing every case; on vectors each select is a lane mask.
    template <typename V>
    [[gnu::always_inline]] static void stepPeak(const V& magnitude, V& peak, V& hold, const V& reload, const V& rise, const V& fall)
    {
        const V zero{};
        const auto rises = magnitude > peak;
        const auto falls = magnitude < peak;
        const auto held = hold > zero;
        V fallen = peak - fall;
        fallen = fallen < zero ? zero : fallen;
        const V risen = peak + rise;
        const V settled = falls ? (held ? peak : fallen) : peak;
        peak = rises ? risen : settled;
        const V counted = held ? hold - 1.0 : zero;
        hold = rises ? reload : (falls ? counted : hold);
    }
};
