#pragma once
// The five-band stage: splits the stereo slice into LP, BPL, BP, BPH and HP, runs the compander of
// every active band (or only the soloed band, while the others fall silent), feeds each processed
// band into a pair of output followers for the meters, and mixes the bands back into the slice.
// It also carries a tube and a limiter stage that are prepared with it but process no audio.
//
// Threads: the owner applies every setting (the flag, mode and solo fields and the settings of
// `bands` and the companders) on the render thread between slices; setSamplerate, init and reset
// run while no render call runs. Nothing allocates after construction.

#include "src/audio/BandSplitFilter5.h"
#include "src/audio/Compander2.h"
#include "src/audio/Follower.h"
#include "src/audio/Limiter2.h"
#include "src/audio/Tube2.h"
#include "src/audio/WiderWhereAvailable.h"

#include <cstdint>

class MultiBandCompander {
public:
    MultiBandCompander();

    // Gives the rate to the crossover, the companders, the band followers (which return to their
    // default times) and the tube, then init(). [while not rendering]
    void setSamplerate(float rate);
    // Initialises every part, then reset(). [while not rendering]
    void init();
    // Switches every band compander on and resets the crossover (filters back to cutoff 0.5, gains
    // 1), the companders, the band followers, the limiter and the tube. The solo band and the
    // modes stay. [render thread] Or while not rendering.
    void reset();

    // Splits, compands and mixes the first n (at most 4096) frames of L and R in place.
    // [render thread]
    void processBuffer(float* L, float* R, std::int32_t n);
    // Compand band 1 (LP) … 5 (HP) in its mode and feed its meters. [render thread]
    void processBand1(std::int32_t n);
    void processBand2(std::int32_t n);
    void processBand3(std::int32_t n);
    void processBand4(std::int32_t n);
    void processBand5(std::int32_t n);

    float fSoloMode; // 0: no solo; 1 … 5: the soloed band, read as an integer
    // 0: the band's compander is on; any other value: off.
    float fCompanderBypassLP, fCompanderBypassBPL, fCompanderBypassBP, fCompanderBypassBPH, fCompanderBypassHP;
    // The band's stereo mode, read as an integer: 1 linked, 2 independent, 3 linked to the left
    // channel, anything else the compander's own mode.
    float fCompanderModeLP, fCompanderModeBPL, fCompanderModeBP, fCompanderModeBPH, fCompanderModeHP;
    float fTubeBypass;    // read by nothing
    float fLimiterBypass; // read by nothing
    BandSplitFilter5 bands;
    Compander2 companderLP, companderBPL, companderBP, companderBPH, companderHP;
    // Output meters of band 1 (LP) … 5 (HP): [0] left, [1] right.
    Follower follower1[2], follower2[2], follower3[2], follower4[2], follower5[2];
    Tube2 tube;
    Limiter2 limiter;
    float fSamplerate;

    // One band's meters and the buffers they follow.
    struct MeterFeed {
        Follower* meters = nullptr; // [0] left, [1] right
        const float* left = nullptr;
        const float* right = nullptr;
    };

    // One band's fields.
    struct Band {
        float& bypass; // fCompanderBypass…
        float& mode;   // fCompanderMode…
        Compander2& compander;
        Follower (&meters)[2];
        float* left; // the band's buffers in the crossover
        float* right;
        bool runsWhateverTheSwitch;
        float& crossoverGain; // the crossover's gain for the band when mixing back
    };
    // Band 1 (LP) … 5 (HP) by number; any other number gives band 5. The one place that maps a band
    // number to its fields. [any thread]
    Band band(std::int32_t number);

private:
    void processBand(std::int32_t number, std::int32_t n);
    // The band's compander in its mode, without the meters.
    void compandBand(std::int32_t number, std::int32_t n);
    // The band's compander job in its mode; false when the band's compander does not run.
    bool companderJob(std::int32_t number, Compander2::Job& job);
    // Feeds the meters of `count` (0 … 5) bands over m frames in one pass.
    ORV_WIDER_WHERE_AVAILABLE static void followMeters(const MeterFeed* fed, int count, std::int32_t m);
};
