#pragma once
// Test signals and the bridge to the numpy/scipy reference scripts, shared by the audio tests.

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace audio_test {

// Seeded white noise in −amplitude … amplitude, as float.
inline std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> samples(n);
    for (float& s : samples)
        s = distribution(generator);
    return samples;
}

// A sum of sines (frequencies in Hz at 48 kHz) with a unit impulse at the start and a little
// noise: broadband and tonal content for filter checks, peak below 1.
inline std::vector<float> programme(std::size_t n, std::uint32_t seed)
{
    std::vector<float> samples = noise(n, 0.1f, seed);
    samples[0] += 0.5f;
    const double frequencies[] = {40.0, 300.0, 2500.0, 9000.0};
    for (std::size_t i = 0; i < n; ++i)
        for (double f : frequencies)
            samples[i] += static_cast<float>(0.15 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / 48000.0));
    return samples;
}

// Runs a reference script over `signal` (written as float64 into a temporary file) with the
// given extra arguments; returns the numbers it prints.
inline std::vector<double> referenceOver(const std::string& script, const std::vector<std::vector<float>>& signals,
                                         const std::vector<std::string>& arguments)
{
    orv::test::TemporaryFolder folder;
    std::vector<std::string> all;
    for (std::size_t k = 0; k < signals.size(); ++k) {
        const auto path = folder.path() / ("signal" + std::to_string(k) + ".f64");
        orv::test::writeFloat64File(path, signals[k]);
        all.push_back(path.string());
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    return orv::test::parseNumbers(orv::test::runReference(script, all));
}

inline std::string argument(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace audio_test
