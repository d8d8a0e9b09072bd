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

inline Floats load(const float* from)
{
    Floats v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void store(float* to, Floats v) { std::memcpy(to, &v, sizeof v); }

// Splitting eight interleaved (re, im) pairs held in two vectors into their real and imaginary
// parts, in order or reversed, and interleaving them again.
inline Floats evens(Floats a, Floats b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
inline Floats odds(Floats a, Floats b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }
inline Floats evensReversed(Floats a, Floats b) { return __builtin_shufflevector(a, b, 14, 12, 10, 8, 6, 4, 2, 0); }
inline Floats oddsReversed(Floats a, Floats b) { return __builtin_shufflevector(a, b, 15, 13, 11, 9, 7, 5, 3, 1); }
inline Floats interleavedLow(Floats re, Floats im) { return __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11); }
inline Floats interleavedHigh(Floats re, Floats im) { return __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15); }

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
    int k = 1;
    for (; k + kLanes <= m; k += kLanes) {
        const Floats a0 = load(z + 2 * k);
        const Floats a1 = load(z + 2 * k + kLanes);
        // Z[m - k - kLanes + 1] … Z[m - k], read forwards and reversed into lane order.
        const float* b = z + 2 * (m - k - kLanes + 1);
        const Floats b0 = load(b);
        const Floats b1 = load(b + kLanes);
        const Floats ar = evens(a0, a1);
        const Floats ai = odds(a0, a1);
        const Floats br = evensReversed(b0, b1);
        const Floats bi = oddsReversed(b0, b1);
        const Floats er = 0.5f * (ar + br);
        const Floats ei = 0.5f * (ai - bi);
        const Floats orr = 0.5f * (ai + bi);
        const Floats oi = 0.5f * (br - ar);
        const Floats c = load(cosine + k);
        const Floats s = load(sine + k);
        const Floats xr = er + (c * orr + s * oi);
        const Floats xi = ei + (c * oi - s * orr);
        store(x + 2 * k, interleavedLow(xr, xi));
        store(x + 2 * k + kLanes, interleavedHigh(xr, xi));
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
