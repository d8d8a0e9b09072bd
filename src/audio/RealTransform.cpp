#include "src/audio/RealTransform.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "src/audio/WiderWhereAvailable.h"

#include <cmath>
#include <cstring>
#include <numbers>

// The eight-lane helpers below are internal and inlined; the note that their vector arguments
// would pass differently with and without AVX concerns no interface.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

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

// Lane masks for splitting 2 × kLanes interleaved (re, im) floats into their real and imaginary
// parts, in order or reversed, and for interleaving them again.
struct LaneMasks {
    Ints even, odd, evenReversed, oddReversed, low, high;
    LaneMasks()
    {
        for (int lane = 0; lane < kLanes; ++lane) {
            even[lane] = 2 * lane;
            odd[lane] = 2 * lane + 1;
            evenReversed[lane] = 2 * (kLanes - 1 - lane);
            oddReversed[lane] = 2 * (kLanes - 1 - lane) + 1;
            // Interleaving re (0 … kLanes-1) with im (kLanes … 2kLanes-1).
            low[lane] = lane % 2 == 0 ? lane / 2 : kLanes + lane / 2;
            high[lane] = lane % 2 == 0 ? kLanes / 2 + lane / 2 : kLanes + kLanes / 2 + lane / 2;
        }
    }
};

// One output bin X[k] of the real transform from the half-length complex transform Z of the
// even/odd samples: with A = Z[k] and B = Z[m - k],
//   E = (A + conj B) / 2,  O = (A - conj B) / 2i,  X[k] = E + e^(-2 pi i k / 2m) O.
inline void combineBin(const float* z, int m, int k, const float* cosine, const float* sine, float* x)
{
    const float ar = z[2 * k];
    const float ai = z[2 * k + 1];
    const float br = z[2 * (m - k)];
    const float bi = z[2 * (m - k) + 1];
    const float er = 0.5f * (ar + br);
    const float ei = 0.5f * (ai - bi);
    const float orr = 0.5f * (ai + bi);
    const float oi = 0.5f * (br - ar);
    x[2 * k] = er + (cosine[k] * orr + sine[k] * oi);
    x[2 * k + 1] = ei + (cosine[k] * oi - sine[k] * orr);
}

// Bins 1 … m-1 (bins 0 and m are made by the caller), eight at a time where they fit.
ORV_WIDER_WHERE_AVAILABLE
void combineBins(const float* z, int m, const float* cosine, const float* sine, float* x)
{
    const LaneMasks masks;
    int k = 1;
    for (; k + kLanes <= m; k += kLanes) {
        const Floats a0 = load(z + 2 * k);
        const Floats a1 = load(z + 2 * k + kLanes);
        // Z[m - k - kLanes + 1] … Z[m - k], read forwards and reversed into lane order.
        const float* b = z + 2 * (m - k - kLanes + 1);
        const Floats b0 = load(b);
        const Floats b1 = load(b + kLanes);
        const Floats ar = __builtin_shuffle(a0, a1, masks.even);
        const Floats ai = __builtin_shuffle(a0, a1, masks.odd);
        const Floats br = __builtin_shuffle(b0, b1, masks.evenReversed);
        const Floats bi = __builtin_shuffle(b0, b1, masks.oddReversed);
        const Floats er = 0.5f * (ar + br);
        const Floats ei = 0.5f * (ai - bi);
        const Floats orr = 0.5f * (ai + bi);
        const Floats oi = 0.5f * (br - ar);
        const Floats c = load(cosine + k);
        const Floats s = load(sine + k);
        const Floats xr = er + (c * orr + s * oi);
        const Floats xi = ei + (c * oi - s * orr);
        store(x + 2 * k, __builtin_shuffle(xr, xi, masks.low));
        store(x + 2 * k + kLanes, __builtin_shuffle(xr, xi, masks.high));
    }
    for (; k < m; ++k)
        combineBin(z, m, k, cosine, sine, x);
}

} // namespace

RealTransform::~RealTransform() { release(); }

void RealTransform::release()
{
    av_tx_uninit(&context_);
    transform_ = nullptr;
    av_freep(&input_);
    av_freep(&output_);
    av_freep(&half_);
    av_freep(&cosine_);
    av_freep(&sine_);
    size_ = 0;
}

bool RealTransform::prepare(int size)
{
    if (size == size_ && ready())
        return true;
    release();
    if (size < 4 || size > kMaxSize || (size & (size - 1)) != 0)
        return false;
    const int m = size / 2;
    // av_malloc aligns for the widest vector unit the transforms may use.
    const auto floats = [](int count) { return static_cast<float*>(av_malloc(sizeof(float) * static_cast<std::size_t>(count))); };
    input_ = floats(size);
    output_ = floats(size + 2);
    half_ = floats(size);
    cosine_ = floats(m);
    sine_ = floats(m);
    const float unscaled = 1.0f;
    av_tx_fn transform = nullptr;
    if (input_ == nullptr || output_ == nullptr || half_ == nullptr || cosine_ == nullptr || sine_ == nullptr
        || av_tx_init(&context_, &transform, AV_TX_FLOAT_FFT, 0, m, &unscaled, 0) < 0 || context_ == nullptr) {
        release();
        return false;
    }
    transform_ = transform;
    size_ = size;
    std::memset(input_, 0, sizeof(float) * static_cast<std::size_t>(size));
    std::memset(output_, 0, sizeof(float) * static_cast<std::size_t>(size + 2));
    for (int k = 0; k < m; ++k) {
        // Computed in double precision, so each factor is the nearest float to the true value.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        cosine_[k] = static_cast<float>(std::cos(angle));
        sine_[k] = static_cast<float>(std::sin(angle));
    }
    return true;
}

// The real frame, read as m = size/2 complex values (even samples real, odd imaginary), is
// transformed at half length; its spectrum Z gives the frame's through the symmetry of real
// input (see combineBin). Bins 0 and m are real: the sum and the difference of Z[0]'s parts.
void RealTransform::forward()
{
    if (!ready())
        return;
    transform_(context_, half_, input_, 2 * sizeof(float));
    const int m = size_ / 2;
    combineBins(half_, m, cosine_, sine_, output_);
    output_[0] = half_[0] + half_[1];
    output_[1] = 0.0f;
    output_[2 * m] = half_[0] - half_[1];
    output_[2 * m + 1] = 0.0f;
}
