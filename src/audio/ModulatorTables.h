#pragma once
// The shared lookup tables of the engine: note frequencies and the waveforms and ramps that map a
// normalised 0 … 1 control value onto a filter coefficient or a display position. One copy exists
// for the whole program; it is built on first use (thread-safely) and only read afterwards.

#include <array>
#include <cstddef>

inline constexpr std::size_t kModulatorTableSize = 4096;
inline constexpr std::size_t kNoteCount = 128;

struct ModulatorTables {
    using Wave = std::array<float, kModulatorTableSize>;

    std::array<float, kNoteCount> freqTable;   // note frequencies; entry 69 is 440 Hz
    std::array<float, kNoteCount> freqFactors; // freqTable[n] / freqTable[60]
    Wave waveSine;
    Wave waveSaw;
    Wave waveSineSquar;
    Wave waveSineQuad;
    Wave waveRampLinUp;
    Wave waveRampLinDown;
    Wave waveRampExponUp;
    Wave waveRampExponDown;
    float maxFrequency;                        // 440 × 2⁵
    Wave wave100;                              // ten octaves from 13.75 Hz, entry 2048 = 440
    Wave waveRampLogUp;                        // wave100 / maxFrequency × x
    Wave waveRampLogDown;                      // waveRampLogUp reversed

    // The one copy, built by the first caller; every later call only reads it. [any thread]
    static const ModulatorTables& shared();

private:
    ModulatorTables();
};
