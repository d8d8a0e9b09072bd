#include "src/audio/WavetableBank.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {
constexpr std::size_t kSize = kModulatorTableSize;
// Harmonics kept in the band-limited shapes: low enough to stay well below the table's Nyquist
// limit (2048) when the table is read at a raised pitch.
constexpr int kHarmonics = 256;

using Wave = WavetableBank::Wave;

// Fills `wave` with the sum of sines Σ amplitude(h)·sin(2π·h·i/N + phase(h)), computed in double,
// and scales it to a peak of 1. A sum of whole-cycle sines has a mean of 0.
struct UnitCycle {
    std::array<double, kSize> sine;
    std::array<double, kSize> cosine;
    UnitCycle()
    {
        for (std::size_t i = 0; i < kSize; ++i) {
            sine[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
            cosine[i] = std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
        }
    }
};

template <typename Amplitude, typename Phase>
void additive(const UnitCycle& cycle, Wave& wave, Amplitude amplitude, Phase phase)
{
    // sin(θ + p) = sin θ·cos p + cos θ·sin p, with θ read from one cycle at index h·i mod N.
    std::array<double, kSize> sum{};
    for (int h = 1; h <= kHarmonics; ++h) {
        const double a = amplitude(h);
        if (a == 0.0)
            continue;
        const double sinePart = a * std::cos(phase(h));
        const double cosinePart = a * std::sin(phase(h));
        for (std::size_t i = 0; i < kSize; ++i) {
            const std::size_t k = (static_cast<std::size_t>(h) * i) % kSize;
            sum[i] += sinePart * cycle.sine[k] + cosinePart * cycle.cosine[k];
        }
    }
    double peak = 0.0;
    for (double v : sum)
        peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < kSize; ++i)
        wave[i] = static_cast<float>(peak > 0.0 ? sum[i] / peak : 0.0);
}

auto noPhase = [](int) { return 0.0; };

// The timbres 3 … 64: spectra that fall off at one of eight slopes, with one of eight patterns of
// odd and even harmonics and a phase spread that depends on the number, so that each differs.
void timbre(const UnitCycle& cycle, Wave& wave, int number)
{
    const double slope = 0.5 + 0.25 * (number % 8);
    const int pattern = (number / 8) % 8;
    auto amplitude = [=](int h) {
        double a = 1.0 / std::pow(static_cast<double>(h), slope);
        switch (pattern) {
        case 1: a *= (h % 2 == 1) ? 1.0 : 0.0; break;          // odd harmonics only
        case 2: a *= (h % 2 == 0 || h == 1) ? 1.0 : 0.25; break; // even harmonics stressed
        case 3: a *= (h % 3 == 0) ? 0.2 : 1.0; break;
        case 4: a *= (h <= 8) ? 1.0 : 0.1; break;                 // a bright low cluster
        case 5: a *= (h % 4 == 1) ? 1.0 : 0.5; break;
        case 6: a *= std::exp(-0.05 * h); break;
        case 7: a *= (h > 1 && h < 6) ? 2.0 : 1.0; break;        // a formant-like hump
        default: break;
        }
        return a;
    };
    auto phase = [=](int h) { return std::fmod(0.618033988749895 * number * h, 1.0) * 2.0 * std::numbers::pi; };
    additive(cycle, wave, amplitude, phase);
}
} // namespace

const WavetableBank& WavetableBank::shared()
{
    static const WavetableBank bank;
    return bank;
}

const float* WavetableBank::table(std::size_t number) const
{
    return number < numbered.size() ? numbered[number] : nullptr;
}

WavetableBank::WavetableBank()
{
    const auto cycle = std::make_unique<UnitCycle>();
    additive(*cycle, table_sine, [](int h) { return h == 1 ? 1.0 : 0.0; }, noPhase);
    // Triangle: odd harmonics at 1/h² with alternating sign, starting at 0 and rising.
    additive(
        *cycle, table_tri,
        [](int h) { return h % 2 == 1 ? ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(h) * h) : 0.0; },
        noPhase);
    // Sawtooth: every harmonic at 1/h, falling from +1 to −1 over the cycle.
    additive(*cycle, table_saw, [](int h) { return 1.0 / h; }, noPhase);
    // Square: odd harmonics at 1/h.
    additive(*cycle, table_sqr, [](int h) { return h % 2 == 1 ? 1.0 / h : 0.0; }, noPhase);

    Wave* timbres[] = {&table_03, &table_04, &table_05, &table_06, &table_07, &table_08, &table_09, &table_10,
                       &table_11, &table_12, &table_13, &table_14, &table_15, &table_16, &table_17, &table_18,
                       &table_19, &table_20, &table_21, &table_22, &table_23, &table_24, &table_25, &table_26,
                       &table_27, &table_28, &table_29, &table_30, &table_31, &table_32, &table_33, &table_34,
                       &table_35, &table_36, &table_37, &table_38, &table_39, &table_40, &table_41, &table_42,
                       &table_43, &table_44, &table_45, &table_46, &table_47, &table_48, &table_49, &table_50,
                       &table_51, &table_52, &table_53, &table_54, &table_55, &table_56, &table_57, &table_58,
                       &table_59, &table_60, &table_61, &table_62, &table_63, &table_64};
    static_assert(std::size(timbres) == kWavetableBankCount - 3);

    numbered[0] = table_tri.data();
    numbered[1] = table_saw.data();
    numbered[2] = table_sqr.data();
    for (std::size_t k = 0; k < std::size(timbres); ++k) {
        timbre(*cycle, *timbres[k], static_cast<int>(k) + 3);
        numbered[k + 3] = timbres[k]->data();
    }
}
