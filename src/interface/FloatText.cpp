#include "src/interface/FloatText.h"

#include <charconv>
#include <cmath>

std::string shortestFloatText(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const float magnitude = std::fabs(value);
    // Plain notation where it stays short; whole numbers up to 2^24 are exact in a float.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4f && magnitude < 16777216.0f);
    const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string text(buffer, result.ptr);
    if (plain && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}
