#pragma once
// A tube-saturation stage for one channel: it keeps the drive, blend and mix settings and the
// coefficients derived from them. The engine builds, configures and resets it but never runs
// audio through it.

class Tube1 {
public:
    Tube1();

    // Drive clamped to 0 … 1; the derived drive is 0.1 … 10. [while not rendering]
    void setDrive(float drive);
    // Blend clamped to 0 … 1; the derived blend is −10 … 10. [while not rendering]
    void setBlend(float blend);
    // [while not rendering]
    void setSamplerate(float rate);
    // Clears the coefficients and the sample state and restores the default settings; the derived
    // drive and blend and the rate stay. The next setter recomputes the coefficients.
    // [while not rendering]
    void init();
    // Nothing to do. [while not rendering]
    void reset();
    // Recomputes the coefficients when the derived drive or blend changed since the last time.
    // [while not rendering]
    void updateParameters();

    // √x for x > 1e-9, √(−x) for x < −1e-9, else 0. [any thread]
    static float D(float x);

    float fDrive;
    float fBlend;
    float fMix;
    float fSamplerate;
    float _drive;      // fDrive·9.9 + 0.1
    float _blend;      // (fBlend·2 − 1)·10
    float prev_drive;  // the derived values the coefficients were computed from
    float prev_blend;
    float prev_med;
    float prev_out;
    float pwrq, kpa, kpb, kna, knb, ap, an, srct;
};
