#pragma once
// The five-band crossover: splits a stereo slice into the bands LP, BPL, BP, BPH and HP (low to
// high), keeps them in band buffers of its own for the band companders, and afterwards mixes them
// back into the slice with a gain per band. Four complementary filter pairs each separate their
// input into a filtered part and the exact remainder, so the five bands always add up to the
// input. Four normalised split points, kept in ascending order, set the cutoffs.
//
// Threads: one thread at a time. In the engine the render thread splits, mixes and applies
// settings; init and reset happen while no render call runs.

#include "src/audio/FrameCapacity.h"
#include "src/audio/SVFilter4Pole1.h"

#include <array>
#include <cstdint>

inline constexpr std::int32_t kBandBufferFrames = std::int32_t(kSliceFrameCapacity);

class BandSplitFilter5 {
public:
    // Split point 1 … 4 at index 0 … 3.
    using SplitPoints = std::array<float, 4>;
    // Which split points a change names: bit 0 for split point 1 … bit 3 for split point 4.
    using SplitPointMask = unsigned;

    BandSplitFilter5();

    // True for a value a split point can take: 0 … 1; NaN and infinities are none. [any thread]
    static bool isSplitPoint(float value);
    // Where the points `current` settle when the points in `changed` ask for `requested` together:
    // each changed point with a value isSplitPoint accepts, in index order, is held between the
    // settled point below it and the nearest unchanged point above it (0 and 1 at the ends);
    // every other point keeps its place. One changed point is thus held between its neighbours,
    // which never move, and a group of ordered values lands exactly whatever order it came in.
    // [any thread]
    static SplitPoints settledSplitPoints(const SplitPoints& current, const SplitPoints& requested,
                                          SplitPointMask changed);

    // Split point 1 … 4 alone (0 … 1, anything else ignored), held between its neighbours, which
    // never move; both filters of the pair follow. [render thread]
    void setCutoff1(float value);
    void setCutoff2(float value);
    void setCutoff3(float value);
    void setCutoff4(float value);
    // The points in `changed` settle together at `requested` (settledSplitPoints); then every
    // filter pair works at its recorded point, also after a reset left the filters elsewhere.
    // [render thread] Or while not rendering.
    void setCutoffs(const SplitPoints& requested, SplitPointMask changed);
    // The recorded split points fCutoff1 … fCutoff4. [render thread] Or while not rendering.
    SplitPoints splitPoints() const;
    // Stores the rate for every filter. [render thread] Or while not rendering.
    void setSamplerate(float rate);
    // Clear the band buffers, put every filter back to cutoff 0.5 with cleared state, gains 1 and
    // mutes 0; the stored split points stay and are not applied. [render thread] Or while not
    // rendering.
    void init();
    void reset();
    // Zeros all band buffers. [render thread] Or while not rendering.
    void clear();

    // Splits the first n (at most 4096) samples of L and R into the band buffers; the input is
    // only read. [render thread]
    void split(const float* L, const float* R, std::int32_t n);
    // Writes the gain-weighted sum of the unmuted bands over the first n (at most 4096) samples of
    // L and R. [render thread]
    void mix(float* L, float* R, std::int32_t n);
    // Zeros the first n frames of band 1 (LP) … 5 (HP); other band numbers do nothing.
    // [render thread]
    void silentBuffers(std::int32_t band, std::int32_t n);

    // The band buffers. [render thread]
    float* getLPLeft();
    float* getLPRight();
    float* getBPLLeft();
    float* getBPLRight();
    float* getBPLeft();
    float* getBPRight();
    float* getBPHLeft();
    float* getBPHRight();
    float* getHPLeft();
    float* getHPRight();

    float fGainLP, fGainBPL, fGainBP, fGainBPH, fGainHP;
    // A band takes part in the mix only while its mute is 0.
    float fBandMuteLP, fBandMuteBPL, fBandMuteBP, fBandMuteBPH, fBandMuteHP;
    SVFilter4Pole1 lpf[2];  // split point 1, low-pass form; left and right
    SVFilter4Pole1 bpf1[2]; // split point 2, low-pass form
    SVFilter4Pole1 bpf2[2]; // split point 3, high-pass form
    SVFilter4Pole1 hpf[2];  // split point 4, high-pass form
    float fSamplerate;
    float fCutoff1, fCutoff2, fCutoff3, fCutoff4;
    // Channel 0 left, 1 right.
    float bufferLP[2][kBandBufferFrames];
    float bufferBPL[2][kBandBufferFrames];
    float bufferBP[2][kBandBufferFrames];
    float bufferBPH[2][kBandBufferFrames];
    float bufferHP[2][kBandBufferFrames];

private:
    // Settles the change into fCutoff1 … fCutoff4; the filters are left to the caller.
    void settle(const SplitPoints& requested, SplitPointMask changed);
    // Split point `index` alone at `value`, and its pair follows.
    void setOneCutoff(int index, float value);
    void applyCutoff(SVFilter4Pole1 (&pair)[2], float value);
    void splitInOnePass(const float* const (&input)[2], std::int32_t m);
};
