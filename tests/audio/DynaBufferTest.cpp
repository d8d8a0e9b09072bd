/*
 * Checks DynaBuffer's storage rules: an empty buffer has null storage and size 0, and new or grown
 * storage is zeroed and 16-byte aligned. A smaller request keeps the larger storage and its
 * contents, while readjust shrinks to the exact size. A size of zero or below, or free, releases
 * everything.
 */
#include "src/audio/DynaBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// True when the address is a multiple of 16 bytes.
bool aligned16(const float* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }
}

TEST(DynaBuffer, GrowsZeroedKeepsLargerStorageAndReleases)
{
    DynaBuffer empty;
    EXPECT_EQ(empty.getBuffer(), nullptr);
    EXPECT_EQ(empty.getSize(), 0);
    empty.clear(); // nothing to zero, nothing to crash

    DynaBuffer buffer(5);
    ASSERT_NE(buffer.getBuffer(), nullptr);
    EXPECT_TRUE(aligned16(buffer.getBuffer()));
    EXPECT_EQ(buffer.getSize(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer[i], 0.0f);

    buffer[4] = 7.0f;
    float* before = buffer.getBuffer();
    EXPECT_EQ(buffer.allocate(3), before) << "a smaller size keeps the larger capacity";
    EXPECT_EQ(buffer.ensure(5), before);
    EXPECT_EQ(buffer.getSize(), 5);
    EXPECT_EQ(buffer[4], 7.0f) << "kept storage keeps its contents";

    // 37 exceeds the kept capacity of 5, so fresh storage is expected, zeroed rather than copied.
    float* grown = buffer.ensure(37);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(aligned16(grown));
    EXPECT_EQ(buffer.getSize(), 37);
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(buffer[i], 0.0f) << "grown storage starts zeroed";

    buffer[0] = 1.0f;
    buffer.clear();
    EXPECT_EQ(buffer[0], 0.0f);

    EXPECT_NE(buffer.readjust(4), nullptr);
    EXPECT_EQ(buffer.getSize(), 4) << "readjust shrinks to the exact size";
    EXPECT_TRUE(aligned16(buffer.getBuffer()));

    EXPECT_EQ(buffer.allocate(0), nullptr);
    EXPECT_EQ(buffer.getSize(), 0);
    buffer.allocate(8);
    EXPECT_EQ(buffer.readjust(-1), nullptr);
    EXPECT_EQ(buffer.getSize(), 0);
    buffer.allocate(8);
    buffer.free();
    EXPECT_EQ(buffer.getBuffer(), nullptr);
    EXPECT_EQ(buffer.getSize(), 0);
}
