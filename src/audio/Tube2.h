#pragma once
// The stereo tube stage: two Tube1 stages and a mid/side splitter. The multiband compander gives
// it its sample rate and resets it; it processes no audio.

#include "src/audio/MidSideSplitter.h"
#include "src/audio/Tube1.h"

class Tube2 {
public:
    Tube2();

    // Stored and passed to both stages. [while not rendering]
    void setDrive(float drive);
    void setBlend(float blend);
    // Clamped to 0 … 1 and copied into both stages. [while not rendering]
    void setMix(float mix);
    // Stored, passed to both stages, then reset(). [while not rendering]
    void setSamplerate(float rate);
    // Clears the splitter and restores drive 0.1, blend 1 and mix 1. [render thread] Or while not
    // rendering.
    void reset();
    // Nothing to do. [while not rendering]
    void init();

    Tube1 t[2]; // left and right
    MidSideSplitter ms;
    float fSamplerate;
    float fBlend;
    float fDrive;
    float fMix;
};
