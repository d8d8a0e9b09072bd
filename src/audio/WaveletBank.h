#pragma once
// The wavelet bank, SPECTRO::SuperSpectro.
// Resynthesises a signal through a bank of wavelet band filters: for each band, whose periods run
// geometrically from that of 880 Hz up to that of 110 Hz, the frame's spectrum is weighted by a
// Morlet-like wavelet centred on the band and transformed back, and all bands are added into the
// output. Several hundred inverse transforms per frame: far from real time at audio rates.
//
// Threads: construction, init and clear run while no render call runs; process and the frame
// steps run on the thread that owns the processor and allocate nothing.

#include "src/audio/FFTBase.h"

#include <cstdint>

namespace SPECTRO {

class SuperSpectro : public FFTBase {
public:
    // The band layout for a sample rate: periods in samples of 110 Hz (longest) and 880 Hz
    // (shortest, at least 2), the greatest band count and the period ratio between two bands.
    struct Bands {
        float longest;
        float shortest;
        std::uint32_t limit;
        double ratio;
    };
    // The layout the bank uses at `samplerate`. [any thread]
    static Bands bandsFor(float samplerate);

    // Frame size, overlap, sample rate in Hz. [while not rendering]
    SuperSpectro(int frameSize, int overlap, float samplerate);
    ~SuperSpectro() override;

    // Resynthesises `count` samples in place; nothing happens for a null array. [render thread]
    void process(float* samples, int count) override;
    // Adds one hop of finished samples from resynth to `out` (output). [render thread]
    void doOutput(float* out) override;
    // The engine's init, then the band spectrum sized. [while not rendering]
    void init() override;
    // The engine's clear, then the band spectrum zeroed. [while not rendering]
    void clear() override;
    // Runs the wavelet bank over the completed frame. [render thread]
    void onBufferReady() override;

    // Resynthesises one band's spectrum `cx` into output; `period` is not used. [render thread]
    virtual void complex2buffer2(float* cx, float period);

    // The wavelet's weight of bin `x` for a band of `scale` (period over frame size) and centre
    // frequency parameter `w0`. The centre term 2π·w0 is fixed by the first call of the program
    // and kept for every later call. [any thread]
    static double wavelet(double x, double scale, double w0);

protected:
    DynaBuffer wave;
};

} // namespace SPECTRO
