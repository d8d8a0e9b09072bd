#pragma once
// A fixed reference list: one capital-city name per country, 197 entries, UTF-8.

#include <array>
#include <string_view>

extern const std::array<std::string_view, 197> capitals;
