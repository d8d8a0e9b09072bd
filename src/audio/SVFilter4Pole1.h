#pragma once
// The state-variable filter the crossover is built from. Each call gives two outputs: the filtered
// sample (high-pass or low-pass form, chosen by the operation called) and the remainder, input
// minus filtered sample, so that the two always add up to the input. The cutoff is a normalised
// 0 … 1 value mapped through the shared logarithmic ramp; the coefficient does not depend on the
// sample rate.
//
// Up to four stages run. Every stage is fed the same input (half the input sample), not the output
// of the stage before, so the running stages hold equal values and the filter responds like one
// two-pole stage; this response is the crossover's sound.
//
// Threads: one thread at a time. In the engine the render thread filters and applies the cutoff;
// reset happens while no render call runs.

#include "src/audio/Interpolator2.h"
#include "src/audio/Modulator.h"

#include <cstdint>

class SVFilter4Pole1 {
public:
    SVFilter4Pole1();

    // Clears coefficients and state, then reset(). [render thread] Or while not rendering.
    void init();
    // Clears the state and returns to cutoff 0.5 and resonance 0. [render thread] Or while not
    // rendering.
    void reset();
    // Normalised cutoff (not clamped here); the coefficients follow at once. [render thread]
    void setCutoff(float value);
    // Stored only. [any thread]
    void setSamplerate(float rate);
    // Recomputes the coefficients when the clamped cutoff or resonance changed. [render thread]
    void processParameters();

    // Filter one sample in place. [render thread]
    void processSampleHP(float* x);
    void processSampleLP(float* x);
    // Filter the sample at `in` into `out` and write in − out to `rest`, read after `out` is
    // written. [render thread]
    void processSampleHP(const float* in, float* out, float* rest);
    void processSampleLP(const float* in, float* out, float* rest);
    // The three-pointer form over n samples; `in` and `rest` may be the same buffer.
    // [render thread]
    void processBufferHP(const float* in, float* out, float* rest, std::int32_t n);
    void processBufferLP(const float* in, float* out, float* rest, std::int32_t n);

    // The note frequency freqTable[(int)(fCutoff × 127)]; 0 outside the table. [render thread]
    float getFrequency() const;
    // The same for any normalised cutoff. [any thread]
    static float frequencyOfCutoff(float cutoff);
    // The shared 4096-entry falling logarithmic ramp. [any thread]
    const float* getFrequencyScale() const;

    // True while every running stage holds the same state as the first. They are fed the same
    // input with the same coefficients, so once equal (as reset leaves them) they stay equal,
    // and one stage computed gives the value of all. [render thread]
    bool sharesOneStage() const;

    // The coefficients and the shared stage state taken into locals for a block, valid while
    // sharesOneStage() holds: each call filters one sample exactly as the one-sample forms do,
    // store() writes the state back to every running stage. [render thread]
    class PairRun;
    class Run {
    public:
        explicit Run(const SVFilter4Pole1& filter)
            : cf(filter.cf), cq(filter.cq), booster(filter.booster), b(filter.b1), r(filter.r1) {}
        float highPass(float x)
        {
            const float in = 0.5f * x;
            const float rNext = r + cf * b;
            const float hp = in - rNext - cq * b;
            b = b + cf * hp;
            r = rNext;
            return hp * booster;
        }
        float lowPass(float x)
        {
            const float in = 0.5f * x;
            const float rNext = r + cf * b;
            const float hp = in - rNext - cq * b;
            b = b + cf * hp;
            r = rNext;
            return rNext * booster;
        }
        void store(SVFilter4Pole1& filter) const;

    private:
        friend class PairRun;
        float cf, cq, booster;
        float b, r;
    };

    // Two filters (the left and the right channel's) as Run does it, one in each of the first two
    // lanes of a float vector: each lane computes exactly the one-sample arithmetic, so both
    // channels take one instruction per step instead of two. [render thread]
    class PairRun {
    public:
        using Lanes = float __attribute__((vector_size(16))); // [0] first, [1] second, the rest 0
        PairRun(const SVFilter4Pole1& first, const SVFilter4Pole1& second)
            : cf{first.cf, second.cf, 0.0f, 0.0f}, cq{first.cq, second.cq, 0.0f, 0.0f},
              booster{first.booster, second.booster, 0.0f, 0.0f}, b{first.b1, second.b1, 0.0f, 0.0f},
              r{first.r1, second.r1, 0.0f, 0.0f} {}
        Lanes highPass(Lanes x)
        {
            const Lanes in = 0.5f * x;
            const Lanes rNext = r + cf * b;
            const Lanes hp = in - rNext - cq * b;
            b = b + cf * hp;
            r = rNext;
            return hp * booster;
        }
        Lanes lowPass(Lanes x)
        {
            const Lanes in = 0.5f * x;
            const Lanes rNext = r + cf * b;
            const Lanes hp = in - rNext - cq * b;
            b = b + cf * hp;
            r = rNext;
            return rNext * booster;
        }
        void store(SVFilter4Pole1& first, SVFilter4Pole1& second) const
        {
            Run one(first);
            one.b = b[0];
            one.r = r[0];
            one.store(first);
            Run other(second);
            other.b = b[1];
            other.r = r[1];
            other.store(second);
        }

    private:
        Lanes cf, cq, booster;
        Lanes b, r;
    };

    // Empties the state of every stage, keeping cutoff and coefficients: the way back after the
    // state overflowed. [render thread]
    void clearState();
    // False when a stage holds a NaN or an infinity. [render thread]
    bool hasFiniteState() const;

    float fPoles;      // stage k runs when fPoles > k − 1
    float fMode;       // read by nothing
    float fSamplerate; // stored only
    float f;           // read by nothing
    float fCutoff;     // requested, normalised 0 … 1
    float fResonance;  // requested, 0 … 1
    float cutoff;      // values the coefficients were last computed from
    float resonance;
    float booster;     // output gain
    float cf;          // frequency coefficient
    float cq;          // damping coefficient
    float b1, r1, b2, r2, b3, r3, b4, r4; // band-pass (b) and low-pass (r) state per stage
    Interpolator2 interpolator; // the filter never moves it
    Modulator modulator;        // only its shared tables matter

private:
    enum class Form { HighPass, LowPass };
    // Stages that run: 1 to 4, as fPoles allows.
    int runningStages() const;
    template <Form form>
    float filter(float x);
};
