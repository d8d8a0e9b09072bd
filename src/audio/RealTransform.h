#pragma once
// The forward transform of a real frame for the frame engine: N real samples to the N/2 + 1
// complex values X[0] … X[N/2] of the unscaled DFT with the e^(-i…) sign, the same transform as
// the engine's complex FFT of the frame with zero imaginary parts, at about half the work.
//
// Built on FFmpeg's transforms (libavutil's av_tx, real-to-complex), which pick the fastest code
// for the running CPU. The context and the aligned buffers are made by prepare(); transforming
// allocates nothing.
//
// Threads: prepare() and destruction while no render call runs; the rest on the render thread.

#include <cstdint>

struct AVTXContext;

class RealTransform {
public:
    RealTransform() = default;
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;
    // Releases the context and the buffers. [configuration time]
    ~RealTransform();

    // Largest size taken on: setting up much larger transforms takes the library very long.
    static constexpr int kMaxSize = 1 << 16;

    // Sets up the transform of `size` samples (a power of two, 4 … kMaxSize); false, and nothing
    // usable, when it cannot be had. [configuration time]
    bool prepare(int size);
    // True after a successful prepare(). [any thread]
    bool ready() const { return context_ != nullptr; }
    int size() const { return size_; }

    // The frame to transform: size() samples, written by the caller. [render thread]
    float* input() { return input_; }
    // Transforms input() into output(): size()/2 + 1 interleaved (re, im) pairs. The input is kept.
    // [render thread]
    void forward();
    const float* output() const { return output_; }

private:
    void release();

    AVTXContext* context_ = nullptr;
    void (*transform_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    float* input_ = nullptr;
    float* output_ = nullptr;
    int size_ = 0;
};
