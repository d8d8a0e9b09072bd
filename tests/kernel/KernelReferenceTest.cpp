// The kernel's crossover path against the independent float64 crossover reference: with every
// band compander off, the output is the gain-weighted sum of the five bands at the split points
// the parameters set.

#include "tests/kernel/KernelTestSupport.h"

#include "tests/support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace kernel_test;

TEST(KernelReference, CrossoverGainsAndSplitPointsMatchTheReference)
{
    const std::size_t n = 4096;
    Stereo input(n, 17);
    for (std::size_t i = 0; i < n; ++i)
        input.right[i] = -input.left[i]; // the right channel must give the negated result

    const float split[] = {0.3f, 0.45f, 0.6f, 0.85f};
    const float gains[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    auto kernel = makeKernel();
    {
        orv::test::PrintCapture quiet;
        // Highest first: each is held below its upper neighbour until the mirrors settle at init.
        for (int i = 3; i >= 0; --i)
            kernel->setParameter(kFrequency1 + std::uint64_t(i), split[i]);
        for (int b = 1; b <= kBandCount; ++b) {
            kernel->setParameter(kCompander1Active + std::uint64_t(b - 1), 0.0f);
            kernel->setParameter(bandParameterAddress(b, 5), gains[b - 1]);
        }
    }
    kernel->init(2, 48000.0); // puts the crossover back to 0.5; the received values return
    Stereo output = Stereo::filled(n, 0.0f);
    renderKernel(*kernel, input, output);

    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "input.f64";
    orv::test::writeFloat64File(path, input.left);
    std::vector<std::string> arguments{path.string()};
    for (float p : split) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(p));
        arguments.push_back(text);
    }
    const std::vector<double> bands = orv::test::parseNumbers(orv::test::runReference("band_split_filter5.py", arguments));
    ASSERT_EQ(bands.size(), 5 * n);

    double worst = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double expected = 0.0;
        for (int b = 0; b < 5; ++b)
            expected += double(gains[b]) * bands[b * n + i];
        worst = std::max({worst, std::fabs(output.left[i] - expected), std::fabs(output.right[i] + expected)});
        energy += expected * expected;
    }
    EXPECT_LT(worst, 2e-5);
    EXPECT_GT(energy, 1.0);
}
