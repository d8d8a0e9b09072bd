#pragma once
// Text of four-character codes such as component types ("aumf") and manufacturers ("LMBX").

#include <cstdint>
#include <string>

// The four characters of `code`, most significant byte first, decoded as Mac OS Roman (UTF-8
// result); "FAIL" when the bytes yield no text. [any thread]
std::string stringValue(std::uint32_t code);

// The code of four characters written as text ("aumf" → 0x61756D66); for ASCII codes. [any thread]
constexpr std::uint32_t fourCharCode(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}
