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
        void step(float x)
        {
            const double magnitude = getAbsVal(x);
            if (magnitude > peak) {
                peak += rise;
                hold = reload;
            } else if (magnitude < peak) {
                if (hold > 0) {
                    --hold;
                } else {
                    hold = 0;
                    peak -= fall;
                    if (peak < 0.0)
                        peak = 0.0;
                }
            }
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
