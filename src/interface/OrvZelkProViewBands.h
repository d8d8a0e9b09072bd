#pragma once
// The control surface's numbered fields of the drawing model, reachable by band or crossover
// number, and the arithmetic of band addresses and view option codes.

#include "src/interface/OrvZelkProViewBase.h"

#include <array>
#include <cstdint>
#include <optional>

namespace orv_zelk_pro_view {

using Model = OrvZelkProViewBase;

// Indexed by band - 1.
inline constexpr std::array processing{&Model::isProcessing1, &Model::isProcessing2, &Model::isProcessing3,
                                       &Model::isProcessing4, &Model::isProcessing5};
inline constexpr std::array soloBadge{&Model::isSolo1, &Model::isSolo2, &Model::isSolo3, &Model::isSolo4,
                                      &Model::isSolo5};
inline constexpr std::array meterGain{&Model::valueMeter1Gain, &Model::valueMeter2Gain, &Model::valueMeter3Gain,
                                      &Model::valueMeter4Gain, &Model::valueMeter5Gain};
// Indexed by crossover - 1.
inline constexpr std::array frequency{&Model::valueFrequency1, &Model::valueFrequency2, &Model::valueFrequency3,
                                      &Model::valueFrequency4};
inline constexpr std::array frequencyReal{&Model::valueFrequencyReal1, &Model::valueFrequencyReal2,
                                          &Model::valueFrequencyReal3, &Model::valueFrequencyReal4};
inline constexpr std::array handleActive{&Model::isHandle1Active, &Model::isHandle2Active, &Model::isHandle3Active,
                                         &Model::isHandle4Active};

// Whether `index` names a band. [any thread]
inline constexpr bool isBand(std::int64_t index) { return index >= 1 && index <= 5; }

// A band parameter address 1000 b + k, with b from 1 to 5 and k from 1 to 7. [any thread]
struct BandParameter {
    std::int64_t band;
    int kind;
};
inline constexpr std::optional<BandParameter> bandParameter(std::int64_t address)
{
    if (address < 1001 || address > 5007 || address % 1000 < 1 || address % 1000 > 7)
        return std::nullopt;
    return BandParameter{address / 1000, static_cast<int>(address % 1000)};
}

// The address of kind k (1 to 7) of band b. [any thread]
inline constexpr std::int64_t bandAddress(std::int64_t band, int kind) { return 1000 * band + kind; }

// The view option code base + index; none where the sum has no 64-bit value (an index that is no
// band makes a code the controller ignores anyway). [any thread]
inline constexpr std::optional<std::int64_t> optionCode(std::int64_t base, std::int64_t index)
{
    std::int64_t code = 0;
    if (__builtin_add_overflow(base, index, &code))
        return std::nullopt;
    return code;
}

} // namespace orv_zelk_pro_view
