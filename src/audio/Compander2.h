#pragma once
// The stereo compander of one band. It scales the band so that the threshold sits at a followed
// peak of 1, derives a gain factor from the followed peak (limiting above the threshold, raising or
// lowering the level below it by the ratio multiplier), applies it with an output gain and mixes
// the result with the dry band. The stereo mode decides which followers drive the two factors.
//
// Threads: one thread at a time. In the engine the render thread processes and applies settings;
// the sample-rate and reset calls happen while no render call runs.

#include "src/audio/Follower.h"
#include "src/audio/WiderWhereAvailable.h"

#include <cstddef>
#include <cstdint>

class Compander2 {
public:
    Compander2();

    // Attack and release in seconds for both input followers; the output followers keep their
    // default times. [render thread]
    void setAttack(float seconds);
    void setRelease(float seconds);
    // Threshold t in 0 … 1: the input scale becomes 0.05 + (1 − t)·1.9, at least 0.01.
    // [render thread]
    void setThreshold(float t);
    // Ratio multiplier, held at −1 from below. [render thread]
    void setMultiplier(float multiplier);
    // Output gain: stores twice the value. [render thread]
    void setGain(float g);
    // Wet share of the output. [render thread]
    void setMix(float mix);
    // Output dry minus wet instead of the mix. [render thread]
    void setInverted(bool inverted);
    // Stereo mode for processBuffers: 1 linked, 3 linked to the left channel, any other value
    // independent. [render thread]
    void setMode(std::int32_t mode);
    // Stores the rate and gives it to all four followers, which return to their default times.
    // [render thread] Or while not rendering.
    void setSamplerate(float rate);
    // Both clear the four followers and set both factors to 1; the settings stay. [render thread]
    void init();
    void reset();

    // The gain factors last applied. [render thread]
    float getFactorL() const;
    float getFactorR() const;

    // Process n samples of the band in place. [render thread]
    void processBuffers(float* L, float* R, std::int64_t n);
    // Mid and side drive the followers; the mid's factor scales both channels. [render thread]
    void processBuffersLinked(float* L, float* R, std::int64_t n);
    // Each channel has its own follower and factor. [render thread]
    void processBuffersIndependent(float* L, float* R, std::int64_t n);
    // Each channel has its own follower; the left one's factor scales both channels.
    // [render thread]
    void processBuffersLinked2(float* L, float* R, std::int64_t n);

    // Which followers drive which factor; processBuffersLinked, processBuffersIndependent and
    // processBuffersLinked2 process in these modes.
    enum class Stereo { Linked, Independent, Linked2 };
    // The stereo form of a mode number: 1 linked, 2 independent, 3 linked to the left channel,
    // `otherwise` for any other number. [any thread]
    static Stereo stereoOf(std::int32_t mode, Stereo otherwise);
    // The mode processBuffers() uses for the mode last set. [render thread]
    Stereo stereoOfMode() const;
    // One compander's share of a block processed side by side with others.
    struct Job {
        Compander2* compander = nullptr;
        float* left = nullptr;
        float* right = nullptr;
        Stereo stereo = Stereo::Independent;
    };
    // Processes `count` (0 … 5) companders over the same n frames, each exactly as its own
    // processBuffers call would. Their followers step side by side: each follower's step waits
    // on its last, but not on the other companders', so the steps overlap. [render thread]
    ORV_WIDER_WHERE_AVAILABLE static void processTogether(const Job* jobs, int count, std::int64_t n);

    Follower inputFollower[2];  // follow the threshold-scaled band; drive the factors
    // Would follow the processed band; nothing reads them, so processing leaves them alone.
    Follower outputFollower[2];
    float fSamplerate;
    float fMultiplier;   // at least −1
    std::int32_t lMode;
    float fMix;
    float fGain;
    float vThreshold;    // input scale that puts the threshold at a followed peak of 1
    float vThresholdInv; // 1 / vThreshold
    float factor[2];     // [0] left (or mid), [1] right
    bool bInverted;

private:
    static constexpr std::int64_t kStageFrames = 128;
    // One compander processed alone in the given stereo form.
    void processAlone(Stereo stereo, float* L, float* R, std::int64_t n);
    template <std::size_t kJobs>
    static void processSideBySide(const Job* jobs, std::int64_t n);
    // The followers' inputs for a stage of at most kStageFrames frames.
    template <Stereo mode>
    void feedStage(const float* left, const float* right, std::int64_t count, float* in0, float* in1) const;
    void feedStage(Stereo mode, const float* left, const float* right, std::int64_t count, float* in0, float* in1) const;
    // What a stage's mix reads of the settings, taken once per stage.
    struct Mix {
        float threshold;
        float outputScale; // 1 / threshold × output gain
        float multiplier;
        float wet;
        float dry;
        bool inverted;
    };
    template <Stereo mode, typename V>
    static void applyFrames(const Mix& mix, float* left, float* right, const float* peak0, const float* peak1);
    // Applies the factors of the followed peaks to a stage in place.
    template <Stereo mode>
    void applyStage(float* left, float* right, std::int64_t count, const float* peak0, const float* peak1) const;
    void applyStage(Stereo mode, float* left, float* right, std::int64_t count, const float* peak0, const float* peak1) const;
    // Keeps the factors of the followers' last peaks.
    void finish(Stereo mode);
    template <typename V>
    static V factorOfPeak(V peak, float multiplier);
};
