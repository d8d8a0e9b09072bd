/*
 * Checks RealTransform, which is prepared for one size and then transforms its input buffer into
 * an output buffer. The first test compares the output with numpy's transform through a Python
 * reference, and the second checks which sizes are refused. The output holds n + 2 floats:
 * interleaved real and imaginary parts for bins 0 to n/2.
 */
#include "src/audio/RealTransform.h"

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Every size from the smallest (whose bins all fall outside the eight-bin vector steps) to the
// largest, against numpy's transform of the same real frame.
TEST(RealTransform, LowerHalfOfTheSpectrumAgreesWithNumpy)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    orv::test::TemporaryFolder folder;
    for (int n : {4, 8, 16, 32, 64, 1024, 4096, RealTransform::kMaxSize}) {
        RealTransform transform;
        ASSERT_TRUE(transform.prepare(n)) << n;
        ASSERT_EQ(transform.size(), n);
        // The real frame is written with zero imaginary parts, so the reference sees the same
        // signal as a complex array and returns 2n values.
        std::vector<float> complex(static_cast<std::size_t>(2 * n), 0.0f);
        for (int i = 0; i < n; ++i)
            transform.input()[i] = complex[static_cast<std::size_t>(2 * i)] = value(random);
        const auto path = folder.path() / ("frame" + std::to_string(n) + ".f64");
        orv::test::writeFloat64File(path, std::span<const float>(complex));
        const std::vector<double> expected =
            orv::test::parseNumbers(orv::test::runReference("FFTBase.py", {"fft", path.string(), std::to_string(n)}));
        ASSERT_EQ(expected.size(), complex.size());

        // A copy of the input, so the test can show that forward() leaves its input in place.
        const std::vector<float> frame(transform.input(), transform.input() + n);
        transform.forward();
        double largest = 0.0;
        for (int k = 0; k <= n / 2; ++k)
            largest = std::max(largest, std::hypot(expected[2 * k], expected[2 * k + 1]));
        // For n = 4 this checks indices 0 to 5, which are bins 0, 1 and 2.
        for (int i = 0; i < n + 2; ++i)
            ASSERT_NEAR(transform.output()[i], expected[static_cast<std::size_t>(i)], 2e-6 * largest) << "n " << n << " value " << i;
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), transform.input())) << "the input is kept";
    }
}

TEST(RealTransform, SizesItCannotTakeLeaveItUnprepared)
{
    // The refused sizes are negatives, zero, 2, non-powers of two and twice kMaxSize, so 4 is the
    // smallest size that is accepted.
    for (int n : {-4, 0, 2, 3, 12, 4095, RealTransform::kMaxSize * 2}) {
        RealTransform transform;
        EXPECT_FALSE(transform.prepare(n)) << n;
        EXPECT_FALSE(transform.ready()) << n;
        transform.forward(); // nothing to transform, nothing happens
    }
    RealTransform transform;
    ASSERT_TRUE(transform.prepare(64));
    EXPECT_FALSE(transform.prepare(100)) << "a failed request releases the earlier transform";
    EXPECT_FALSE(transform.ready());
}

} // namespace
