#pragma once
// A peak envelope follower measured in samples: the peak rises by a fixed step per sample while the
// input is above it, holds for a few samples once the input drops below it, and then falls by a
// fixed step per sample. The band companders take their gain factors from it and the band meters
// show its peak.
//
// Threads: one thread at a time. In the engine the render thread processes and applies settings;
// the sample-rate and reset calls happen while no render call runs.

#include "src/audio/AuxiliaryFunctions.h"

#include <cstdint>

class Follower {
public:
    Follower();

    // Stores the rate and brings back the default times (attack 0.01 s, release 0.5 s, hold
    // 0.0001 s). [render thread or while not rendering]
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
    // signals at once keep one Run per follower in registers, so their steps overlap.
    class Run {
    public:
        explicit Run(const Follower& follower)
            : peak(follower.currentPeak), hold(follower.decayTime), reload(follower.holdSamples()),
              rise(follower.increase), fall(follower.decrease) {}
        // Written with selects rather than branches: whether a sample rises above the peak
        // changes from sample to sample, and mispredicted branches would cost more than
        // computing every case.
        void step(float x)
        {
            const double magnitude = getAbsVal(x);
            const bool rises = magnitude > peak;
            const bool falls = magnitude < peak;
            const bool held = hold > 0;
            double fallen = peak - fall;
            fallen = fallen < 0.0 ? 0.0 : fallen;
            const double risen = peak + rise;
            const double settled = falls && !held ? fallen : peak;
            peak = rises ? risen : settled;
            const std::int32_t counted = held ? hold - 1 : 0;
            hold = rises ? reload : (falls ? counted : hold);
        }
        // The peak as getPeak() gives it.
        float peakNow() const { return static_cast<float>(peak); }
        void store(Follower& follower) const
        {
            follower.currentPeak = peak;
            follower.decayTime = hold;
        }

    private:
        double peak;
        std::int32_t hold;
        std::int32_t reload;
        double rise;
        double fall;
    };

    // Two followers stepped together, one in each lane of a pair of doubles: the same rule as
    // Run, lane by lane, with every decision a lane mask instead of a branch. Whether a sample
    // rises above the peak changes from sample to sample, so branches would mispredict often.
    class PairRun {
    public:
        PairRun(const Follower& first, const Follower& second)
            : peak{first.currentPeak, second.currentPeak},
              hold{double(first.decayTime), double(second.decayTime)},
              reload{double(first.holdSamples()), double(second.holdSamples())},
              rise{first.increase, second.increase}, fall{first.decrease, second.decrease} {}
        void step(float x0, float x1)
        {
            const Lanes zero{0.0, 0.0};
            // The magnitude only meets comparisons, where -0 equals 0 and a NaN is unordered,
            // so clearing the sign bit decides as getAbsVal() does, without a branch.
            const Mask noSign{0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF};
            const Lanes magnitude = Lanes(Mask(Lanes{double(x0), double(x1)}) & noSign);
            const Mask rises = magnitude > peak;
            const Mask falls = magnitude < peak;
            const Mask held = hold > zero;
            Lanes fallen = peak - fall;
            fallen = fallen < zero ? zero : fallen;
            const Lanes settled = (falls & ~held) ? fallen : peak;
            const Lanes risen = peak + rise;
            peak = rises ? risen : settled;
            const Lanes counted = held ? hold - Lanes{1.0, 1.0} : zero;
            hold = rises ? reload : (falls ? counted : hold);
        }
        // The peaks as getPeak() gives them.
        float firstPeak() const { return static_cast<float>(peak[0]); }
        float secondPeak() const { return static_cast<float>(peak[1]); }
        void store(Follower& first, Follower& second) const
        {
            first.currentPeak = peak[0];
            second.currentPeak = peak[1];
            first.decayTime = static_cast<std::int32_t>(hold[0]);
            second.decayTime = static_cast<std::int32_t>(hold[1]);
        }

    private:
        using Lanes = double __attribute__((vector_size(16)));
        using Mask = std::int64_t __attribute__((vector_size(16)));
        Lanes peak;
        Lanes hold; // whole numbers, exact in a double
        Lanes reload;
        Lanes rise;
        Lanes fall;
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
};
