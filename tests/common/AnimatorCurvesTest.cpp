/*
 * Tests the easing curves of Animator. It checks how raw integers map to EnumEasing, how well each
 * curve matches a single-precision reference produced by a script, and the curves' exact end and
 * middle values. It also checks how composite curves split on whole frames and how far the Back
 * curves overshoot. Curves are called through pointers to member functions on a fresh Animator,
 * with t the frame, b the start value, c the amount to add, and d the frame count, so each curve
 * runs from b to b + c.
 */
#include "src/common/Animator.h"

#include "tests/support/reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace {

using Curve = Animator::Curve;

float evaluate(EnumEasing type, std::int64_t t, float b, float c, std::int64_t d)
{
    Animator animator;
    // Animator::curve() returns a pointer to a member function, which is called on a throwaway
    // default Animator.
    return (animator.*Animator::curve(type))(t, b, c, d);
}

// This overload takes the member pointer itself, so the half curves (easeOutQuad, easeInBounce)
// can be called without going through the enum.
float evaluate(Curve curve, std::int64_t t, float b, float c, std::int64_t d)
{
    Animator animator;
    return (animator.*curve)(t, b, c, d);
}

// Distance in representable floats (both finite).
std::int64_t ulpDistance(float a, float b)
{
    auto ordered = [](float x) {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(x));
        // Non-negative floats keep their bit pattern as the integer. Negative floats have negative
        // int32 bits, which are mirrored by INT32_MIN - bits so the order stays monotonic across
        // zero. For example, -0.0f maps to 0, the same as +0.0f, and the smallest negative
        // denormal maps to -1. The 64-bit type keeps the subtraction in ulpDistance from
        // overflowing.
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : bits;
    };
    return std::llabs(ordered(a) - ordered(b));
}

bool usesTranscendental(std::int64_t raw)
{
    // Sine, Expo and Elastic; Circ uses only the exactly rounded square root.
    return (raw >= 17 && raw <= 24) || (raw >= 29 && raw <= 32);
}

} // namespace

TEST(EnumEasing, RawValues)
{
    EXPECT_EQ(makeEnumEasing(0), EnumEasing::EASING_easeNone);
    EXPECT_EQ(makeEnumEasing(41), EnumEasing::EASING_easeLast);
    EXPECT_EQ(makeEnumEasing(23), EnumEasing::EASING_easeInOutExpo);
    EXPECT_EQ(makeEnumEasing(4), EnumEasing::EASING_easeOutInQuad);
    EXPECT_EQ(makeEnumEasing(40), EnumEasing::EASING_easeOutInBounce);
    // The valid raw range is 0..41, and both neighbours outside it give nullopt.
    EXPECT_EQ(makeEnumEasing(42), std::nullopt);
    EXPECT_EQ(makeEnumEasing(-1), std::nullopt);
}

TEST(AnimatorCurves, MatchTheSinglePrecisionReference)
{
    std::istringstream reference(orv::test::runReference("animator_curves.py"));
    std::size_t cases = 0;
    std::int64_t worstTranscendental = 0;
    std::int64_t raw, d, t;
    double b, c;
    std::uint32_t bits;
    // Each record is raw, b, c, d, t and the expected result as raw float bits. The loop stops at
    // the end of the output or at the first record that does not parse.
    while (reference >> raw >> b >> c >> d >> t >> bits) {
        ++cases;
        const float expected = std::bit_cast<float>(bits);
        // Dereferencing the optional relies on the reference emitting only raw values in range.
        const float actual = evaluate(*makeEnumEasing(raw), t, static_cast<float>(b), static_cast<float>(c), d);
        ASSERT_TRUE(std::isfinite(actual)) << "curve " << raw << " t " << t << " d " << d;
        const std::int64_t distance = ulpDistance(actual, expected);
        // Curves using sin, exp or pow may differ by up to 2 ulps between math libraries, while
        // all the other curves must match bit for bit. The worst distance seen is recorded as a
        // test property.
        if (usesTranscendental(raw)) {
            worstTranscendental = std::max(worstTranscendental, distance);
            EXPECT_LE(distance, 2) << "curve " << raw << " b " << b << " c " << c << " d " << d << " t " << t
                                   << ": " << actual << " vs " << expected;
        } else {
            EXPECT_EQ(distance, 0) << "curve " << raw << " b " << b << " c " << c << " d " << d << " t " << t
                                   << ": " << actual << " vs " << expected;
        }
    }
    // A fixed record count makes a truncated or empty reference output fail instead of passing
    // with fewer checks.
    EXPECT_EQ(cases, 20418u);
    RecordProperty("worstTranscendentalUlps", static_cast<int>(worstTranscendental));
}

// (With one frame the OutIn curves begin in their In half at frame -1, so they start elsewhere.)
TEST(AnimatorCurves, EveryCurveRunsFromSourceToSourcePlusAmount)
{
    // The frame count d = 1 is left out for the reason given above the test.
    for (std::int64_t raw = 0; raw <= 40; ++raw)
        for (std::int64_t d : {2, 5, 100}) {
            const EnumEasing type = *makeEnumEasing(raw);
            EXPECT_NEAR(evaluate(type, 0, 10.0f, 20.0f, d), 10.0f, 2e-4f) << raw << " d " << d;
            EXPECT_NEAR(evaluate(type, d, 10.0f, 20.0f, d), 30.0f, 2e-4f) << raw << " d " << d;
        }
}

TEST(AnimatorCurves, ExactEndsAndDocumentedValues)
{
    using enum EnumEasing;
    // Exact start and end where the curves test for them.
    for (EnumEasing type : {EASING_easeInExpo, EASING_easeInElastic, EASING_easeOutElastic, EASING_easeInOutElastic,
                            EASING_easeInOutExpo})
        EXPECT_EQ(evaluate(type, 0, 10.0f, 20.0f, 100), 10.0f);
    for (EnumEasing type : {EASING_easeOutExpo, EASING_easeInOutExpo, EASING_easeInElastic, EASING_easeOutElastic,
                            EASING_easeInOutElastic})
        EXPECT_EQ(evaluate(type, 100, 10.0f, 20.0f, 100), 30.0f);

    EXPECT_EQ(evaluate(EASING_easeOutQuart, 0, 10.0f, 20.0f, 100), 10.0f);
    EXPECT_EQ(evaluate(EASING_easeOutQuart, 100, 10.0f, 20.0f, 100), 30.0f);
    // The midpoint frame 50 of 100 must give exactly b + c / 2, which is 20.
    EXPECT_EQ(evaluate(EASING_easeInOutQuart, 50, 10.0f, 20.0f, 100), 20.0f);
    EXPECT_EQ(evaluate(EASING_easeInOutExpo, 50, 10.0f, 20.0f, 100), 20.0f);
    // easeInOutQuart rises without a jump from the middle to the end.
    float previous = evaluate(EASING_easeInOutQuart, 49, 10.0f, 20.0f, 100);
    // From the middle onward, each frame must not fall and must rise by less than 1, and the last
    // value must be exactly 30.
    for (std::int64_t t = 50; t <= 100; ++t) {
        const float value = evaluate(EASING_easeInOutQuart, t, 10.0f, 20.0f, 100);
        EXPECT_GE(value, previous);
        EXPECT_LT(value - previous, 1.0f);
        previous = value;
    }
    EXPECT_EQ(previous, 30.0f);

    // The last identifier moves linearly, as the first.
    EXPECT_EQ(Animator::curve(EASING_easeLast), &Animator::easeNone);
    for (std::int64_t t = 0; t <= 7; ++t)
        EXPECT_EQ(evaluate(EASING_easeLast, t, 3.0f, 11.0f, 7), evaluate(EASING_easeNone, t, 3.0f, 11.0f, 7));
}

TEST(AnimatorCurves, CompositeCurvesSplitOnWholeFrames)
{
    using enum EnumEasing;
    const float b = 10.0f, c = 20.0f;
    // easeOutInQuad over 5 frames: frames 0 and 1 play the Out half at frames 0 and 2, frame 2 the
    // In half at frame -1 from the middle value.
    EXPECT_EQ(evaluate(EASING_easeOutInQuad, 0, b, c, 5), evaluate(&Animator::easeOutQuad, 0, b, c / 2, 5));
    EXPECT_EQ(evaluate(EASING_easeOutInQuad, 1, b, c, 5), evaluate(&Animator::easeOutQuad, 2, b, c / 2, 5));
    EXPECT_EQ(evaluate(EASING_easeOutInQuad, 2, b, c, 5), evaluate(&Animator::easeInQuad, -1, b + c / 2, c / 2, 5));
    // The value 20.4 is 20 + 10 * (-1/5)^2, which is the In half at frame -1 starting from the
    // middle value 20 with the remaining amount of 10.
    EXPECT_NEAR(evaluate(EASING_easeOutInQuad, 2, b, c, 5), 20.4f, 1e-5f);
    // easeInOutBounce over 5 frames splits at 2.5, so frame 2 is still in the In half (frame 4).
    EXPECT_EQ(evaluate(EASING_easeInOutBounce, 2, b, c, 5),
              evaluate(&Animator::easeInBounce, 4, 0.0f, c, 5) * 0.5f + b);
    EXPECT_EQ(evaluate(EASING_easeInOutBounce, 3, b, c, 5),
              evaluate(&Animator::easeOutBounce, 1, 0.0f, c, 5) * 0.5f + c * 0.5f + b);
}

TEST(AnimatorCurves, BackUndershootsAndOvershootsByAboutATenth)
{
    // Starting at the two ends means only excursions beyond them are recorded.
    float lowest = 10.0f, highest = 30.0f;
    for (std::int64_t t = 0; t <= 1000; ++t) {
        // There are 1001 samples over 1000 frames, fine enough to land within 1e-3 of the
        // closed-form extreme.
        lowest = std::min(lowest, evaluate(EnumEasing::EASING_easeInBack, t, 10.0f, 20.0f, 1000));
        highest = std::max(highest, evaluate(EnumEasing::EASING_easeOutBack, t, 10.0f, 20.0f, 1000));
    }
    // The closed-form extreme of u^2 (2.70158 u - 1.70158) is -0.100004 (at u = 0.41989).
    EXPECT_NEAR(lowest, 10.0f - 0.100004f * 20.0f, 1e-3f);
    EXPECT_NEAR(highest, 30.0f + 0.100004f * 20.0f, 1e-3f);
}
