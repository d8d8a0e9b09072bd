#pragma once
// The stereo limiter stage: two Limiter1 stages and a mid/side splitter. The multiband compander
// resets it but keeps it at its own 48000 Hz; it processes no audio.

#include "src/audio/Limiter1.h"
#include "src/audio/MidSideSplitter.h"

class Limiter2 {
public:
    Limiter2();

    // Stored, then reset(). [while not rendering]
    void setSamplerate(float rate);
    // Resets both stages and clears the splitter. [render thread] Or while not rendering.
    void reset();
    // Nothing to do. [while not rendering]
    void init();

    Limiter1 l[2]; // left and right
    float fSamplerate;
    MidSideSplitter ms;
};
