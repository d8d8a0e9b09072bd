#pragma once
// Float-to-integer truncation that behaves like a C cast inside the integer's range and saturates
// outside it. A plain cast of an out-of-range value (or NaN) is undefined behaviour, and the
// engine's index and counter conversions take values that arrive from hosts unchecked.

#include <cstdint>
#include <limits>
#include <type_traits>

// Truncates toward zero; values beyond the range of Integer give its limits, NaN gives 0.
// [any thread]
template <typename Integer, typename Real>
constexpr Integer saturatingTruncate(Real value)
{
    static_assert(std::is_integral_v<Integer> && std::is_floating_point_v<Real>);
    // Both limits of a signed 32- or 64-bit integer are powers of two (or one less), so the
    // bounds below are exact in float and double.
    constexpr Real upper = static_cast<Real>(std::numeric_limits<Integer>::max()) + Real(1);
    constexpr Real lower = static_cast<Real>(std::numeric_limits<Integer>::min());
    if (!(value == value))
        return 0;
    if (value >= upper)
        return std::numeric_limits<Integer>::max();
    if (value <= lower)
        return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(value);
}
