#pragma once

// Keys built to share one value of the standard library's string hash, as a crafted file could
// hold them. libstdc++ hashes strings with its 64-bit Murmur variant and a fixed seed; every step
// of it can be undone, so for any 8 bytes the next 8 that take the hash to a chosen value can be
// worked out. A key is two such pairs of blocks, the first from the start to a middle value, the
// second from there to the end value: m pairs of each give m² keys of 32 printable characters,
// none of them one XML escapes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orv::test {

inline std::vector<std::string> keysOfOneStandardHash(std::size_t count)
{
    constexpr std::uint64_t kMultiplier = (std::uint64_t(0xc6a4a793) << 32) + 0x5bd1e995;
    constexpr std::uint64_t kSeed = 0xc70f6907;
    constexpr std::uint64_t kLength = 32;
    const auto inverse = [](std::uint64_t a) { // modulo 2^64, by Newton's iteration
        std::uint64_t x = a;
        for (int i = 0; i < 6; ++i)
            x *= 2 - a * x;
        return x;
    };
    const std::uint64_t multiplierInverse = inverse(kMultiplier);
    const auto shiftMix = [](std::uint64_t v) { return v ^ (v >> 47); }; // its own inverse
    const auto mixedBlock = [&](std::uint64_t block) { return shiftMix(block * kMultiplier) * kMultiplier; };
    const auto usable = [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '<' && c != '&' && c != '>'; };

    // `m` pairs of blocks, each taking the hash from `from` to `to`.
    const auto pairs = [&](std::uint64_t from, std::uint64_t to, std::size_t m) {
        std::vector<std::string> found;
        for (std::uint64_t counter = 0; found.size() < m; ++counter) {
            char first[8]; // the counter in base 26, in letters: every pair's first block is its own
            std::uint64_t digits = counter;
            for (char& letter : first) {
                letter = char('A' + digits % 26);
                digits /= 26;
            }
            std::uint64_t a = 0;
            std::memcpy(&a, first, 8);
            const std::uint64_t between = (from ^ mixedBlock(a)) * kMultiplier;
            const std::uint64_t b = shiftMix((between ^ (to * multiplierInverse)) * multiplierInverse) * multiplierInverse;
            char second[8];
            std::memcpy(second, &b, 8);
            bool printable = true;
            for (const char c : second)
                printable = printable && usable(static_cast<unsigned char>(c));
            if (printable)
                found.push_back(std::string(first, 8) + std::string(second, 8));
        }
        return found;
    };
    const auto m = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    const std::uint64_t middle = 0x0123456789abcdefULL;
    const std::vector<std::string> heads = pairs(kSeed ^ (kLength * kMultiplier), middle, m);
    const std::vector<std::string> tails = pairs(middle, 0xfedcba9876543210ULL, m);
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(heads[i / m] + tails[i % m]);
    return keys;
}

} // namespace orv::test
