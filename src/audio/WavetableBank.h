#pragma once
// The oscillator's bank of 66 single-cycle waveforms of 4096 samples, each normalised to a peak of
// 1 and a mean of 0: a sine, band-limited triangle, sawtooth and square shapes, and 62 further
// timbres. The bank is built on first use (thread-safely); only Modulator::setTable reaches it.

#include "src/audio/ModulatorTables.h"

#include <array>
#include <cstddef>

inline constexpr std::size_t kWavetableBankCount = 65; // numbers 0 … 64 for setTable

struct WavetableBank {
    using Wave = std::array<float, kModulatorTableSize>;

    Wave table_sine;
    Wave table_tri;
    Wave table_saw;
    Wave table_sqr;
    Wave table_03, table_04, table_05, table_06, table_07, table_08, table_09, table_10, table_11,
        table_12, table_13, table_14, table_15, table_16, table_17, table_18, table_19, table_20,
        table_21, table_22, table_23, table_24, table_25, table_26, table_27, table_28, table_29,
        table_30, table_31, table_32, table_33, table_34, table_35, table_36, table_37, table_38,
        table_39, table_40, table_41, table_42, table_43, table_44, table_45, table_46, table_47,
        table_48, table_49, table_50, table_51, table_52, table_53, table_54, table_55, table_56,
        table_57, table_58, table_59, table_60, table_61, table_62, table_63, table_64;

    // Bank table `number`: 0 triangle, 1 sawtooth, 2 square, 3 … 64 table_03 … table_64; any
    // other number gives null. [any thread]
    const float* table(std::size_t number) const;

    // The one bank, built by the first caller. [any thread]
    static const WavetableBank& shared();

private:
    WavetableBank();
    std::array<const float*, kWavetableBankCount> numbered;
};
