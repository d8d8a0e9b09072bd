// The easing curves of the Animator. Every operation is single precision and evaluated left to
// right as written; this file is compiled without floating-point contraction (see
// src/CMakeLists.txt), so no multiply-add is fused and the results are the same on every machine.

#include "src/common/Animator.h"

#include <cmath>

namespace {

using std::int64_t;

// Pi truncated toward zero in single precision: one step below the nearest float.
constexpr float kPi = 3.1415925f;

// With these values, easeInBack first moves below the source: at u = 0.4 the factor u*u*(2.70158*u
// - 1.70158) is 0.16*(1.080632 - 1.70158), about -0.099. The plus-one value must stay equal to the
// first value plus one.
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackOvershootPlusOne = 2.70158f;
constexpr float kBackInOutOvershoot = 2.5949094f;        // 1.70158 * 1.525
constexpr float kBackInOutOvershootPlusOne = 3.5949094f; // 1.70158 * 1.525 + 1
// The elastic period is a fraction of the frame count: a 100-frame run has p = 30 frames per
// oscillation and a shift s = 7.5.
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticInOutPeriod = 0.45000002f; // 0.3 * 1.5 in single precision

// These are the ends of the bounce segments in u. Each offset below is the middle of its segment,
// for example 1.5 between 1 and 2, where the value dips lowest. At both ends of a segment the
// factor reaches 1: for the second segment v = -0.5/2.75 gives 0.25 + 0.75.
constexpr float kBounceBreak1 = 1.0f / 2.75f;
constexpr float kBounceBreak2 = 2.0f / 2.75f;
constexpr float kBounceBreak3 = 2.5f / 2.75f;
constexpr float kBounceOffset2 = 1.5f / 2.75f;
constexpr float kBounceOffset3 = 2.25f / 2.75f;
constexpr float kBounceOffset4 = 2.625f / 2.75f;
// This equals 2.75 * 2.75, so at u = kBounceBreak1 the first segment gives 1. At u = 1 the last
// segment gives 7.5625 * (0.125 / 2.75)^2 + 0.984375 = 0.015625 + 0.984375 = 1.
constexpr float kBounceFactor = 7.5625f;

// Uses the float overload of std::pow, which keeps the power in single precision.
float pow2(float x) { return std::pow(2.0f, x); }

// Converts a single-precision frame count back to a whole number, truncating toward zero.
int64_t whole(float x) { return static_cast<int64_t>(x); }

} // namespace

// Linear and power curves --------------------------------------------------------------------

float Animator::easeNone(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    // Every curve divides by numFrames. animate() calls them only while _step < _frames, so
    // numFrames is at least 1 there. Here c * t is formed before the division: c = 100, t = 3, d =
    // 4 gives 300 / 4 = 75.
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    return c * t / d + b;
}

float Animator::easeInQuad(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    // At u = 0.5 the value is b + c / 4.
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    return c * u * u + b;
}

float Animator::easeOutQuad(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    // At u = 0.5 this is -c * 0.5 * -1.5, so b + 0.75 c, the mirror of easeInQuad.
    return -c * u * (u - 2.0f) + b;
}

float Animator::easeInOutQuad(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    // u runs from 0 to 2, one unit per half of the run. Example d = 10, t = 5: u = 1 takes the
    // second branch with v = 0, giving -c/2 * -1 = c/2, where the first half ends.
    const float u = static_cast<float>(currentFrame) / (static_cast<float>(numFrames) / 2.0f);
    if (u < 1.0f)
        return c / 2.0f * u * u + b;
    const float v = u - 1.0f;
    return -c / 2.0f * (v * (v - 2.0f) - 1.0f) + b;
}

float Animator::easeInCubic(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    return c * u * u * u + b;
}

float Animator::easeOutCubic(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    // v runs from -1 to 0, so t = d gives c * 1 + b.
    const float v = static_cast<float>(currentFrame) / static_cast<float>(numFrames) - 1.0f;
    return c * (v * v * v + 1.0f) + b;
}

float Animator::easeInOutCubic(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / (static_cast<float>(numFrames) / 2.0f);
    if (u < 1.0f)
        return c / 2.0f * u * u * u + b;
    // v = u - 2 runs from -1 to 0 over the second half. At u = 1 it gives c/2 * (-1 + 2) = c/2,
    // which meets the first branch.
    const float v = u - 2.0f;
    return c / 2.0f * (v * v * v + 2.0f) + b;
}

float Animator::easeInQuart(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    return c * u * u * u * u + b;
}

float Animator::easeOutQuart(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float v = static_cast<float>(currentFrame) / static_cast<float>(numFrames) - 1.0f;
    // Even powers of v are never negative, so the signs are flipped compared with the cubic and
    // quintic forms.
    return -c * (v * v * v * v - 1.0f) + b;
}

float Animator::easeInOutQuart(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / (static_cast<float>(numFrames) / 2.0f);
    if (u < 1.0f)
        return c / 2.0f * u * u * u * u + b;
    const float v = u - 2.0f;
    return -c / 2.0f * (v * v * v * v - 2.0f) + b;
}

float Animator::easeInQuint(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    return c * u * u * u * u * u + b;
}

float Animator::easeOutQuint(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float v = static_cast<float>(currentFrame) / static_cast<float>(numFrames) - 1.0f;
    return c * (v * v * v * v * v + 1.0f) + b;
}

float Animator::easeInOutQuint(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / (static_cast<float>(numFrames) / 2.0f);
    if (u < 1.0f)
        return c / 2.0f * u * u * u * u * u + b;
    const float v = u - 2.0f;
    return c / 2.0f * (v * v * v * v * v + 2.0f) + b;
}

// Sine, exponential and circular curves -------------------------------------------------------

float Animator::easeInSine(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    // kPi sits just below pi, so at t = d the cosine is slightly above 0 and the end value is
    // close to b + c but not exactly b + c. animate() still sets the destination on its end step.
    return -c * std::cos(t / d * kPi / 2.0f) + c + b;
}

float Animator::easeOutSine(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    return c * std::sin(t / d * kPi / 2.0f) + b;
}

float Animator::easeInOutSine(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    return -c / 2.0f * (std::cos(kPi * t / d) - 1.0f) + b;
}

float Animator::easeInExpo(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    // pow2(-10) is 1/1024, not 0, so without this check the first frame would give b + c/1024.
    if (t == 0.0f)
        return b;
    return c * pow2(10.0f * (t / d - 1.0f)) + b;
}

float Animator::easeOutExpo(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    // Likewise, without this check the formula would give b + c * (1 - 1/1024) at the end.
    if (t == d)
        return b + c;
    return c * (-pow2(-10.0f * t / d) + 1.0f) + b;
}

float Animator::easeInOutExpo(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    if (t == 0.0f)
        return b;
    if (t == d)
        return b + c;
    // At u = 1 the first branch is skipped and the second gives c/2 * (-1 + 2) = c/2.
    const float u = t / (d / 2.0f);
    if (u < 1.0f)
        return c / 2.0f * pow2(10.0f * (u - 1.0f)) + b;
    return c / 2.0f * (-pow2(-10.0f * (u - 1.0f)) + 2.0f) + b;
}

float Animator::easeInCirc(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    // The square root needs u between -1 and 1, which holds while currentFrame is no more than
    // numFrames.
    return -c * (std::sqrt(1.0f - u * u) - 1.0f) + b;
}

float Animator::easeOutCirc(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float v = static_cast<float>(currentFrame) / static_cast<float>(numFrames) - 1.0f;
    return c * std::sqrt(1.0f - v * v) + b;
}

float Animator::easeInOutCirc(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / (static_cast<float>(numFrames) / 2.0f);
    if (u < 1.0f)
        return -c / 2.0f * (std::sqrt(1.0f - u * u) - 1.0f) + b;
    const float v = u - 2.0f;
    return c / 2.0f * (std::sqrt(1.0f - v * v) + 1.0f) + b;
}

// Elastic curves: amplitude c, period and shift from the frame count -------------------------

float Animator::easeInElastic(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    if (t == 0.0f)
        return b;
    const float u = t / d;
    // The formula would reach b + c only as nearly as kPi allows, so the end is pinned here.
    if (u == 1.0f)
        return b + c;
    // Example d = 100, t = 90: u = 0.9, v = -0.1, p = 30 and s = 7.5. The angle is -17.5 * 2π /
    // 30, about -3.665, whose sine is about 0.5. With pow2(-1) = 0.5 the value is about b - 0.25
    // c.
    const float p = d * kElasticPeriod;
    const float s = p / 4.0f;
    const float v = u - 1.0f;
    return -(c * pow2(10.0f * v) * std::sin((v * d - s) * (2.0f * kPi) / p)) + b;
}

float Animator::easeOutElastic(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    if (t == 0.0f)
        return b;
    const float u = t / d;
    if (u == 1.0f)
        return b + c;
    const float p = d * kElasticPeriod;
    const float s = p / 4.0f;
    // This is the mirror of easeInElastic: the decay pow2(-10u) shrinks the swing around b + c as
    // u grows.
    return c * pow2(-10.0f * u) * std::sin((u * d - s) * (2.0f * kPi) / p) + c + b;
}

float Animator::easeInOutElastic(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    if (t == 0.0f)
        return b;
    const float u = t / (d / 2.0f);
    if (u == 2.0f)
        return b + c;
    // Both halves share one period of 0.45 of the frame count. v = u - 1 is negative in the first
    // half and not negative in the second, and each half's swing is scaled by 0.5.
    const float p = d * kElasticInOutPeriod;
    const float s = p / 4.0f;
    const float v = u - 1.0f;
    if (u < 1.0f)
        return -0.5f * (c * pow2(10.0f * v) * std::sin((v * d - s) * 2.0f * kPi / p)) + b;
    return c * pow2(-10.0f * v) * std::sin((v * d - s) * 2.0f * kPi / p) * 0.5f + c + b;
}

// Back curves ---------------------------------------------------------------------------------

float Animator::easeInBack(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    return c * u * u * (kBackOvershootPlusOne * u - kBackOvershoot) + b;
}

float Animator::easeOutBack(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float v = static_cast<float>(currentFrame) / static_cast<float>(numFrames) - 1.0f;
    return c * (v * v * (kBackOvershootPlusOne * v + kBackOvershoot) + 1.0f) + b;
}

float Animator::easeInOutBack(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / (static_cast<float>(numFrames) / 2.0f);
    if (u < 1.0f)
        return c / 2.0f * u * u * (kBackInOutOvershootPlusOne * u - kBackInOutOvershoot) + b;
    const float v = u - 2.0f;
    return c / 2.0f * (v * v * (kBackInOutOvershootPlusOne * v + kBackInOutOvershoot) + 2.0f) + b;
}

// Bounce curves -------------------------------------------------------------------------------

float Animator::easeOutBounce(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float u = static_cast<float>(currentFrame) / static_cast<float>(numFrames);
    if (u < kBounceBreak1)
        return c * (kBounceFactor * u * u) + b;
    if (u < kBounceBreak2) {
        const float v = u - kBounceOffset2;
        return c * (kBounceFactor * v * v + 0.75f) + b;
    }
    if (u < kBounceBreak3) {
        const float v = u - kBounceOffset3;
        return c * (kBounceFactor * v * v + 0.9375f) + b;
    }
    const float v = u - kBounceOffset4;
    return c * (kBounceFactor * v * v + 0.984375f) + b;
}

float Animator::easeInBounce(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    // Mirrors easeOutBounce in both time and value. Converting d - t back through whole() is exact
    // while frame counts stay within 2^24, beyond which floats stop holding every integer.
    return c - easeOutBounce(whole(d - t), 0.0f, c, whole(d)) + b;
}

float Animator::easeInOutBounce(int64_t currentFrame, float b, float c, int64_t numFrames)
{
    const float t = static_cast<float>(currentFrame), d = static_cast<float>(numFrames);
    // Example d = 10: t = 3 takes half of easeInBounce at frame 6. t = 5 takes easeOutBounce at
    // frame 0, which is 0, so the value is b + c/2.
    if (t < d / 2.0f)
        return easeInBounce(whole(t * 2.0f), 0.0f, c, whole(d)) * 0.5f + b;
    return easeOutBounce(whole(t * 2.0f - d), 0.0f, c, whole(d)) * 0.5f + c * 0.5f + b;
}

// OutIn curves: the Out curve over the first half of the run, the In curve over the second ----

#define ORV_OUT_IN_CURVE(Family)                                                                       \
    float Animator::easeOutIn##Family(int64_t currentFrame, float b, float c, int64_t numFrames)      \
    {                                                                                                  \
        if (currentFrame < numFrames / 2)                                                              \
            return easeOut##Family(currentFrame * 2, b, c / 2.0f, numFrames);                          \
        return easeIn##Family(currentFrame * 2 - numFrames, b + c / 2.0f, c / 2.0f, numFrames);        \
    }

// numFrames / 2 is integer division. Example numFrames = 10: frame 4 gives easeOutQuad(8, b, c/2,
// 10) = b + 0.48 c, and frame 5 gives easeInQuad(0, b + c/2, c/2, 10) = b + c/2. Each half runs
// over the full numFrames with the frame doubled.
ORV_OUT_IN_CURVE(Quad)
ORV_OUT_IN_CURVE(Cubic)
ORV_OUT_IN_CURVE(Quart)
ORV_OUT_IN_CURVE(Quint)
ORV_OUT_IN_CURVE(Sine)
ORV_OUT_IN_CURVE(Expo)
ORV_OUT_IN_CURVE(Circ)
ORV_OUT_IN_CURVE(Elastic)
ORV_OUT_IN_CURVE(Back)
ORV_OUT_IN_CURVE(Bounce)

#undef ORV_OUT_IN_CURVE
