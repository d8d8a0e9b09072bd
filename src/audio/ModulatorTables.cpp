#include "src/audio/ModulatorTables.h"

#include <cmath>

const ModulatorTables& ModulatorTables::shared()
{
    // A function-local static is built exactly once, even when several threads get here first
    // at the same time; afterwards reaching it costs one already-initialised check.
    static const ModulatorTables tables;
    return tables;
}

// Every entry is the single-precision result of its expression, evaluated in the order written:
// the display and the crossover coefficients are read from these values.
ModulatorTables::ModulatorTables()
{
    constexpr double semitone = 1.059463094359;
    double note = 6.875 * semitone * semitone * semitone;
    for (std::size_t n = 0; n < kNoteCount; ++n) {
        freqTable[n] = static_cast<float>(note);
        note *= semitone;
    }
    for (std::size_t n = 0; n < kNoteCount; ++n)
        freqFactors[n] = freqTable[n] / freqTable[60];

    constexpr std::size_t last = kModulatorTableSize - 1;
    constexpr std::size_t half = kModulatorTableSize / 2;
    auto position = [](std::size_t i) { return static_cast<float>(i) * (1.0f / 4096.0f); };
    auto sine = [&](std::size_t i) { return std::sin(6.2831855f * position(i)); };

    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveSine[i] = (sine(i) + 1.0f) * 0.5f;
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveSaw[i] = 1.0f - position(i);
    for (std::size_t i = 0; i < kModulatorTableSize; ++i) {
        // The eighth root as three square roots. The second half is the negated first form, so it
        // runs from −0.5 to −1; nothing reads this table.
        const float root = std::sqrt(std::sqrt(std::sqrt(std::fabs(sine(i)))));
        waveSineSquar[i] = i < half ? (root + 1.0f) * 0.5f : -(root + 1.0f) * 0.5f;
    }
    for (std::size_t i = 0; i < kModulatorTableSize; ++i) {
        const float s = sine(i);
        waveSineQuad[i] = (s * s * s + 1.0f) * 0.5f;
    }
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveRampLinUp[i] = position(i);
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveRampLinDown[i] = 1.0f - position(i);
    for (std::size_t i = 0; i < kModulatorTableSize; ++i) {
        const float x = position(i);
        waveRampExponUp[i] = x * x * x;
    }
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveRampExponDown[i] = waveRampExponUp[last - i];

    maxFrequency = 440.0f * std::pow(2.0f, 5.0f);
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        wave100[i] = 440.0f * std::pow(2.0f, position(i) * 10.0f - 5.0f);
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveRampLogUp[i] = wave100[i] / maxFrequency * position(i);
    for (std::size_t i = 0; i < kModulatorTableSize; ++i)
        waveRampLogDown[i] = waveRampLogUp[last - i];
}
