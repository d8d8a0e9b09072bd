#pragma once
// The wavetable oscillator that carries the engine's shared lookup tables. Its class-wide mappings
// turn a normalised control value into a filter coefficient or a display position; every crossover
// filter owns one Modulator, which is configured but never asked for a sample.
//
// Threads: the class-wide mappings may be called from any thread. An object is used by one thread
// at a time.

#include "src/audio/ModulatorTables.h"
#include "src/audio/NoiseOscillator.h"

#include <atomic>
#include <cstdint>

class Modulator {
public:
    using Callback = void (*)(void* destination);

    Modulator();
    Modulator(const Modulator& other);
    Modulator& operator=(const Modulator& other);
    ~Modulator();

    // Maps a control value onto the logarithmic ramp: the index is |v|·4096 truncated, an index
    // of 4096 or more gives 1, and the result carries the sign of v. [any thread]
    static float getValueFrequencyScaled(float v);
    // The inverse-direction mapping: 1 − the falling ramp at the same index. [any thread]
    static float getValueFrequencyScaledInv(float v);
    // The shared tables (built by the first Modulator). [any thread]
    static const ModulatorTables& tables();
    // Number of Modulator objects initialised and not yet destroyed. [any thread]
    static std::int64_t liveCount();

    // Counts the object, makes sure the shared tables exist and puts the oscillator into its
    // starting state. [any thread]
    void init();
    // Ignored when 0. [any thread]
    void setSamplerate(float rate);
    void setMode(std::int32_t mode);
    std::int32_t getMode() const;
    // Phase in cycles; negative values give 0. [any thread]
    void setPhase(float p);
    float getPhase() const;
    // Frequency in Hz, kept within 0 … samplerate − 1. [any thread]
    void setFrequency(float frequency);
    float getFrequency() const;
    // Clamped to −1 … 1. [any thread]
    void setGain(float gain);
    float getGain() const;
    // Clamped to 0 … 1. [any thread]
    void setShape(float shape);
    float getShape() const;
    void setNumCycles(std::int32_t value);
    std::int32_t getNumCycles() const;
    // Back to the start of a cycle. [any thread]
    void retrigger();
    // Table numbers 0 … 64 select the sine and bank table n; any other number selects the shared
    // sine for both. [any thread]
    void setTable(std::int32_t n);
    // Selects two tables of `size` samples, a power of two from 1 to 2²⁴; another size is
    // ignored. [any thread]
    void setTables(const float* first, const float* second, std::int32_t size);

    Callback onCycleEnd;
    Callback onSyncReceived;
    void* triggerDestination;
    NoiseOscillator noise;
    bool isBidirectional;
    std::int32_t lMode;
    float fSamplerate;
    float fFrequency;      // Hz
    float fGain;
    float fShape;
    float currentValue;
    float sicvt;           // phase increment per Hz: 2²⁴ / fSamplerate
    std::int64_t lobits;   // 24 − log2(table size)
    std::int64_t phase;    // a whole cycle is 2²⁴
    std::int64_t currentIndex;
    std::int32_t cycles;
    std::int32_t numCycles;
    const float* waveTable1;
    const float* waveTable2;

    static constexpr std::int64_t kPhaseCycle = 1 << 24;

private:
    static std::atomic<std::int64_t> count;
};
