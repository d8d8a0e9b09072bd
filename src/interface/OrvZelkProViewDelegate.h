#pragma once
// What the control surface reports to the editor controller. The controller implements it; the
// surface keeps a plain pointer to it and never owns it.

#include <cstdint>

class OrvZelkProViewDelegate {
public:
    virtual ~OrvZelkProViewDelegate() = default;

    // A panel control set the unit parameter at `address` to `value` (0 to 1; 0 to 3 for a band
    // mode). [main thread]
    virtual void onOrvZelkProViewParameter(std::int64_t address, float value) = 0;
    // A view option code with its value: 4 (spectrum on/off), 1000 b + 3 (band b's threshold),
    // 1000 b + 5 (band b's gain arc), 10000 + b (band b selected), 20000 + b (band b's solo on
    // at 1.0, off at 0.0). [main thread]
    virtual void onOrvZelkProViewOption(std::int64_t address, float value) = 0;
    // The bases of the band options: band b selected is kBandSelectedOption + b, its solo
    // kBandSoloOption + b.
    static constexpr std::int64_t kBandSelectedOption = 10000;
    static constexpr std::int64_t kBandSoloOption = 20000;
    // The current frequency in Hz of crossover edge `index` (1 to 4, 5 for the top of the axis),
    // for the panel's captions. [main thread]
    virtual float onWantFrequency(std::int64_t index) = 0;
};
