#pragma once
// Sound files of a pure tone in any rate and channel count, written at test time for the tests of
// what plays them, and the pitch of what came out, measured from its zero crossings, its level and
// its gaps.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orv::test {

// A 16-bit WAV file of `seconds` of a sine of `frequency` at `amplitude` in every one of its
// `channels` channels. A whole number of periods in the file lets it loop without a seam.
inline void writeToneFile(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
                          double frequency, double seconds, double amplitude = 0.5)
{
    const auto frames = std::uint32_t(std::lround(rate * seconds));
    const std::uint32_t dataBytes = frames * channels * 2u;
    // More than two channels need the extensible header, which names their speakers.
    const bool extensible = channels > 2;
    const std::uint32_t formatBytes = extensible ? 40 : 16;
    std::vector<char> bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(4 + 8 + formatBytes + 8 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(formatBytes, 4);
    put(extensible ? 0xFFFE : 1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2u, 4);
    put(channels * 2u, 2);
    put(16, 2);
    if (extensible) {
        put(22, 2); // the extension's size
        put(16, 2); // valid bits
        put((1u << channels) - 1u, 4); // the first `channels` speakers, in their standard order
        put(1, 4); // the PCM sub-format's identifier…
        for (const std::uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            bytes.push_back(static_cast<char>(b)); // …and the rest of its GUID
    }
    tag("data");
    put(dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * double(i) / double(rate));
        const auto sample = std::int16_t(std::lround(value * 32767.0));
        for (std::uint16_t c = 0; c < channels; ++c)
            put(std::uint16_t(sample), 2);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The frequency of a tone sampled at `rate`, from the first to the last rising zero crossing of
// `samples` (each placed between its two samples by linear interpolation); 0 with fewer than two.
inline double toneFrequency(const std::vector<float>& samples, double rate)
{
    double first = -1, last = -1;
    int periods = -1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double at = double(i - 1) + double(samples[i - 1]) / double(samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            last = at;
            ++periods;
        }
    }
    return periods > 0 ? periods * rate / (last - first) : 0.0;
}

// The longest run of consecutive `samples` below `threshold` in size. A tone of some loudness has
// at most one such sample at each zero crossing; a longer run is a gap.
inline std::size_t longestSilence(const std::vector<float>& samples, float threshold = 1e-3f)
{
    std::size_t longest = 0, run = 0;
    for (const float sample : samples) {
        run = std::abs(sample) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The root mean square of `samples`.
inline double rootMeanSquare(const std::vector<float>& samples)
{
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

} // namespace orv::test
