#include "src/common/DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The shortest round-trip digits of `value` (to_chars gives them as "d.ddde±x"), laid out plain
// or, when `exponentForm` says so or the decimal exponent of the first digit is below -4 or above
// `largestPlainExponent`, in exponent form.
template <typename Real>
std::string layOut(Real value, bool exponentForm, int largestPlainExponent)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const bool negative = scientific.front() == '-';
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const std::string sign = negative ? "-" : "";

    if (exponentForm || exponent < -4 || exponent > largestPlainExponent) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + mantissa + exponentText;
    }
    if (exponent < 0)
        return sign + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// The special values, or nothing when `value` is an ordinary nonzero number.
template <typename Real>
const char* specialText(Real value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    return nullptr;
}

} // namespace

std::string shortestDecimalText(float value)
{
    if (const char* special = specialText(value))
        return special;
    // The switch to exponent form looks at the binary value for large numbers: 16777216 is still
    // written out, the next float is not.
    return layOut(value, std::fabs(value) > 16777216.0f, std::numeric_limits<int>::max());
}

std::string shortestDecimalText(double value)
{
    if (const char* special = specialText(value))
        return special;
    return layOut(value, false, 15);
}
