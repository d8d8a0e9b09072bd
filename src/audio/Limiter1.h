#pragma once
// A limiter for one channel: its settings and the coefficients derived from them. The engine
// resets it but never runs audio through it.

class Limiter1 {
public:
    Limiter1();

    // Recomputes the derived values and clears the level. [while not rendering]
    void reset();
    // The derived values from the settings. [while not rendering]
    void updateParameters();

    float fGain;
    float fAttack;
    float fRelease;
    float fThreshold;
    float fTrim;
    float fKnee;
    float fMix;
    float fInvert;
    float thresh;
    float att;
    float rel;
    float trim;
    float level;
    float gain;
    float pgain;
};
