#pragma once
// Copies of a good .m4a loop spoiled the ways a broken download or disk spoils a file, for the
// tests of what plays them: the opening of the sound data overwritten, the sound data cut off in
// its middle, text in place of audio; and a sound file without a frame.

#include "tests/support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

// The loop numbers writeSpoiledLoops() gives each kind of copy.
enum SpoiledLoop : int {
    kUndecodableLoop = 1, // opens, but not one frame decodes: bytes 44–400 (its first packets) overwritten
    kUnopenableLoop = 2, // text: cannot be opened as audio
    kCutLoop = 3, // decodes up to the middle of its sound data, where the file was cut off
    kGoodLoop = 4, // unspoiled
    kEmptyLoop = 5, // a sound file that opens and holds no frame
};

inline std::vector<char> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t bigEndian32(const std::vector<char>& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

inline void putBigEndian32(std::vector<char>& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// The offset of the top-level box of `type` ("mdat", "moov" …) in an .m4a file's bytes.
inline std::optional<std::size_t> topLevelBox(const std::vector<char>& bytes, const std::string& type)
{
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = bigEndian32(bytes, at);
        if (std::string(bytes.data() + at + 4, 4) == type)
            return at;
        if (size < 8)
            return std::nullopt; // a box to the end of the file, or a 64-bit size: not written by the tests' encoder
        at += size;
    }
    return std::nullopt;
}

// Writes bytes [first, last] of `path` over with a pattern that is no valid audio.
inline void overwriteBytes(const std::filesystem::path& path, std::size_t first, std::size_t last)
{
    std::vector<char> bytes = fileBytes(path);
    ASSERT_LT(last, bytes.size()) << path;
    for (std::size_t i = first; i <= last; ++i)
        bytes[i] = static_cast<char>(0xAB);
    writeFileBytes(path, bytes);
}

// Cuts the sound data (the "mdat" box) of the .m4a at `path` to its first half. The index (the
// "moov" box written after it) stays whole, so the file opens and decodes up to the cut, and the
// frames after it cannot be decoded.
inline void cutSoundDataInHalf(const std::filesystem::path& path)
{
    const std::vector<char> bytes = fileBytes(path);
    const auto mdat = topLevelBox(bytes, "mdat");
    const auto moov = topLevelBox(bytes, "moov");
    ASSERT_TRUE(mdat && moov && *mdat < *moov) << path << ": the sound data does not come before the index";
    const std::size_t kept = (*moov - *mdat - 8) / 2;
    std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*mdat + 8 + kept));
    cut.insert(cut.end(), bytes.begin() + static_cast<std::ptrdiff_t>(*moov), bytes.end());
    putBigEndian32(cut, *mdat, static_cast<std::uint32_t>(8 + kept));
    writeFileBytes(path, cut);
}

// A stereo 16-bit WAV file at 44.1 kHz without a single frame.
inline void writeEmptySoundFile(const std::filesystem::path& path)
{
    writeToneFile(path, 44100, 2, 0.0, 0.0);
}

// Fills `folder` with 1.m4a … 5.m4a, copies of the good loop `source` spoiled as SpoiledLoop says.
inline void writeSpoiledLoops(const std::filesystem::path& source, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const auto copy = [&](int number) {
        const auto path = folder / (std::to_string(number) + ".m4a");
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    };
    overwriteBytes(copy(kUndecodableLoop), 44, 400);
    std::ofstream(folder / (std::to_string(kUnopenableLoop) + ".m4a")) << "these are not audio samples\n";
    cutSoundDataInHalf(copy(kCutLoop));
    copy(kGoodLoop);
    writeEmptySoundFile(folder / (std::to_string(kEmptyLoop) + ".m4a"));
}

} // namespace orv::test
