#include "src/audio/FrameLanes.h"

#include "src/audio/WiderWhereAvailable.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// The eight-lane helpers below are internal and inlined; the note that their vector arguments
// would pass differently with and without AVX concerns no interface.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace SPECTRO::FrameLanes {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.78539816f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTanEighthPi = 0.41421356f;

// Eight lanes: two SSE registers on the baseline, one AVX register where the wider code runs.
constexpr int kLanes = 8;
using Floats = float __attribute__((vector_size(4 * kLanes)));
using Ints = std::int32_t __attribute__((vector_size(4 * kLanes)));

inline Floats load(const float* from)
{
    Floats v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store(float* to, Floats v) { std::memcpy(to, &v, sizeof v); }

// The real and the imaginary parts of eight interleaved (re, im) pairs held in two vectors.
inline Floats realParts(Floats first, Floats second) { return __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14); }
inline Floats imaginaryParts(Floats first, Floats second) { return __builtin_shufflevector(first, second, 1, 3, 5, 7, 9, 11, 13, 15); }

inline Floats absolute(Floats v) { return Floats(Ints(v) & 0x7FFFFFFF); }

inline Floats squareRoot(Floats v)
{
    Floats r;
    for (int lane = 0; lane < kLanes; ++lane)
        r[lane] = std::sqrt(v[lane]);
    return r;
}

// A subnormal value becomes 0; read from the exponent and mantissa bits, without a call.
inline float flushSubnormal(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0 ? 0.0f : value;
}

inline Floats flushSubnormal(Floats value)
{
    const Ints bits = Ints(value);
    const Ints subnormal = ((bits & 0x7F800000) == 0) & ((bits & 0x007FFFFF) != 0);
    return Floats(bits & ~subnormal);
}

// atan2(im, re) within a few units in the last place of the library's, from selects and one
// polynomial: the ratio of the smaller to the larger magnitude (0 … 1) is brought into
// 0 … tan(pi/8) (Cephes' single-precision reduction), its arctangent taken by the odd polynomial,
// and the octant and quadrant restored. The signs of zeros are honoured as atan2 honours them (a
// -0 real part points left). Every candidate is computed and one selected, so that lanes need no
// branches.
inline float phaseOf(float re, float im)
{
    const float x = std::fabs(re);
    const float y = std::fabs(im);
    const float larger = x > y ? x : y;
    const float smaller = x > y ? y : x;
    // A divisor held at the smallest normal number turns 0 / 0 into 0 (and leaves every normal
    // divisor as it is).
    const float ratio = smaller / (larger > FLT_MIN ? larger : FLT_MIN);
    const bool reduced = ratio > kTanEighthPi;
    const float folded = (ratio - 1.0f) / (ratio + 1.0f);
    const float t = reduced ? folded : ratio;
    const float z = t * t;
    float a = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    const float shifted = a + kQuarterPi;
    a = reduced ? shifted : a;
    const float mirrored = kHalfPi - a;
    a = y > x ? mirrored : a;
    const float turned = kPi - a;
    a = std::signbit(re) ? turned : a;
    const float negated = -a;
    return std::signbit(im) ? negated : a;
}

inline Floats phaseOf(Floats re, Floats im)
{
    const Floats x = absolute(re);
    const Floats y = absolute(im);
    const Ints xLarger = x > y;
    const Floats larger = xLarger ? x : y;
    const Floats smaller = xLarger ? y : x;
    const Floats ratio = smaller / (larger > FLT_MIN ? larger : Floats{} + FLT_MIN);
    const Ints reduced = ratio > kTanEighthPi;
    const Floats folded = (ratio - 1.0f) / (ratio + 1.0f);
    const Floats t = reduced ? folded : ratio;
    const Floats z = t * t;
    Floats a = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    a = reduced ? a + kQuarterPi : a;
    a = y > x ? kHalfPi - a : a;
    a = Ints(re) < 0 ? kPi - a : a;
    return Ints(im) < 0 ? -a : a;
}

// A phase deviation brought into -pi … pi: an even number of half turns is taken off (rounded
// towards zero to an even count; deviations beyond a billion half turns, and NaN, are left).
inline float deviationWithinHalfTurn(float d)
{
    const float turns = d / kPi;
    const float bounded = std::fabs(turns) < 1e9f ? turns : 0.0f; // NaN fails the test
    std::int32_t q = static_cast<std::int32_t>(bounded);
    q = q >= 0 ? q + (q & 1) : q - (q & 1);
    return d - kPi * static_cast<float>(q);
}

inline Floats deviationWithinHalfTurn(Floats d)
{
    const Floats turns = d / kPi;
    const Floats bounded = absolute(turns) < 1e9f ? turns : Floats{};
    Ints q = __builtin_convertvector(bounded, Ints);
    const Ints odd = q & 1;
    q = q >= 0 ? q + odd : q - odd;
    return d - kPi * __builtin_convertvector(q, Floats);
}

// The lane numbers 0 … kLanes-1.
inline Ints laneNumbers()
{
    Ints n;
    for (int lane = 0; lane < kLanes; ++lane)
        n[lane] = lane;
    return n;
}

} // namespace

ORV_WIDER_WHERE_AVAILABLE
void analyse(const float* cx, int count, int frequencyCount, float advance, float binWidth, float overlap,
             float* magnitude, float* phase, float* frequency)
{
    const Ints lanes = laneNumbers();
    int bin = 0;
    for (; bin + kLanes <= count; bin += kLanes) {
        const Floats first = load(cx + 2 * bin);
        const Floats second = load(cx + 2 * bin + kLanes);
        const Floats re = realParts(first, second);
        const Floats im = imaginaryParts(first, second);
        store(magnitude + bin, 2.0f * squareRoot(re * re + im * im));
    }
    for (; bin < count; ++bin) {
        const float re = cx[2 * bin];
        const float im = cx[2 * bin + 1];
        magnitude[bin] = 2.0f * std::sqrt(re * re + im * im);
    }

    // The phases (kept in `frequency` for the moment), then the true frequencies: each pass's
    // chain of dependent steps is half as long as both together, so the processor overlaps more
    // bins.
    const int phaseCount = frequencyCount < count ? frequencyCount : count;
    const int vectorBins = phaseCount - phaseCount % kLanes;
    for (bin = 0; bin < vectorBins; bin += kLanes) {
        const Floats first = load(cx + 2 * bin);
        const Floats second = load(cx + 2 * bin + kLanes);
        store(frequency + bin, phaseOf(realParts(first, second), imaginaryParts(first, second)));
    }
    for (bin = 0; bin < vectorBins; bin += kLanes) {
        const Floats now = load(frequency + bin);
        Floats d = now - load(phase + bin);
        store(phase + bin, now);
        const Floats k = __builtin_convertvector(lanes + bin, Floats);
        d -= k * advance;
        store(frequency + bin, k * binWidth + (overlap * deviationWithinHalfTurn(d) / kTwoPi) * binWidth);
    }
    for (bin = vectorBins; bin < phaseCount; ++bin) {
        const float now = phaseOf(cx[2 * bin], cx[2 * bin + 1]);
        float d = now - phase[bin];
        phase[bin] = now;
        const float k = static_cast<float>(bin);
        d -= k * advance;
        frequency[bin] = k * binWidth + (overlap * deviationWithinHalfTurn(d) / kTwoPi) * binWidth;
    }
}

ORV_WIDER_WHERE_AVAILABLE
void sumChannels(const float* __restrict left, const float* __restrict right, int count, float limit,
                 float* __restrict out)
{
    // Selects only (a NaN fails every comparison), so the loop stays vectorised.
    for (int i = 0; i < count; ++i) {
        const float l = std::fabs(left[i]) <= FLT_MAX ? left[i] : 0.0f;
        const float r = std::fabs(right[i]) <= FLT_MAX ? right[i] : 0.0f;
        const float sum = l + r;
        const float low = sum < -limit ? -limit : sum;
        out[i] = low > limit ? limit : low;
    }
}

ORV_WIDER_WHERE_AVAILABLE
void applyWindow(const float* __restrict in, const float* __restrict window, int count, float* __restrict out)
{
    for (int k = 0; k < count; ++k)
        out[k] = in[k] * window[k];
}

// One running maximum per lane; like the single comparison, each lane passes over NaN, and the
// lanes' maxima then give the same value.
ORV_WIDER_WHERE_AVAILABLE
float loudest(const float* magnitude, int count)
{
    Floats lanes = Floats{} + 1.0f;
    int k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const Floats m = load(magnitude + k);
        lanes = m > lanes ? m : lanes;
    }
    float result = 1.0f;
    for (int lane = 0; lane < kLanes; ++lane)
        result = lanes[lane] > result ? lanes[lane] : result;
    for (; k < count; ++k)
        result = magnitude[k] > result ? magnitude[k] : result;
    return result;
}

ORV_WIDER_WHERE_AVAILABLE
void normalise(const float* magnitude, int count, float largest, float* normalised, float* peaks)
{
    int k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const Floats value = load(magnitude + k) / largest;
        store(normalised + k, value);
        const Floats previous = load(peaks + k);
        store(peaks + k, flushSubnormal((value >= previous) & (value <= FLT_MAX) ? value : previous * 0.93f));
    }
    for (; k < count; ++k) {
        const float value = magnitude[k] / largest;
        normalised[k] = value;
        const float decayed = peaks[k] * 0.93f;
        peaks[k] = flushSubnormal(value >= peaks[k] && value <= FLT_MAX ? value : decayed);
    }
}

} // namespace SPECTRO::FrameLanes
