#pragma once
// The forward transform of a real frame for the frame engine: N real samples to the N/2 + 1
// complex values X[0] … X[N/2] of the unscaled DFT with the e^(-i…) sign, the same transform as
// the engine's complex FFT of the frame with zero imaginary parts, at about half the work.
//
// The frame is transformed as a complex sequence of half the length with FFmpeg's transforms
// (libavutil's av_tx, which picks the fastest code for the running processor), and the half-length
// spectrum is then combined into the real frame's, on vector units. The context, the aligned
// buffers and the twiddle factors are made by prepare(); transforming allocates nothing.
//
// Threads: prepare() and destruction while no render call runs; the rest on the render thread.

#include <cstddef>

struct AVTXContext;

class RealTransform {
public:
    RealTransform() = default;
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;
    // Releases the context and the buffers. [while not rendering]
    ~RealTransform();

    // Largest size taken on: setting up much larger transforms takes the library very long.
    static constexpr int kMaxSize = 1 << 16;

    // Sets up the transform of `size` samples (a power of two, 4 … kMaxSize); false, and nothing
    // usable, when it cannot be had. [while not rendering]
    bool prepare(int size);
    // True after a successful prepare(). [any thread]
    bool ready() const { return context_ != nullptr; }
    // The size prepared, 0 when none. [any thread]
    int size() const { return size_; }

    // The frame to transform: size() samples, written by the caller. [render thread]
    float* input() { return input_; }
    // Transforms input() into output(): size()/2 + 1 interleaved (re, im) pairs. The input is kept.
    // [render thread]
    void forward();
    // The last transform's result; the caller may work on it in place until the next forward().
    // [render thread]
    float* output() { return output_; }

private:
    void release();

    AVTXContext* context_ = nullptr;
    void (*transform_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    float* input_ = nullptr;
    float* output_ = nullptr;
    float* half_ = nullptr;   // the half-length complex spectrum
    float* cosine_ = nullptr; // cos and sin of 2 pi k / size, k = 0 … size/2 - 1
    float* sine_ = nullptr;
    int size_ = 0;
};
