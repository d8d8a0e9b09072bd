#pragma once
// The kernel's spare compander: an input and an output envelope follower, a ratio multiplier and a
// gain factor. It follows the kernel's sample rate and resets, but is never fed audio, so its
// followers' peaks stay 0.

#include "src/audio/Follower.h"

class Compander {
public:
    Compander();

    // Clears both followers' peaks and sets the factor to 1. [render thread] Or while not rendering.
    void init();
    void reset();
    // Stores the rate and gives it to both followers. [while not rendering]
    void setSamplerate(float rate);
    // Held at −1 from below. [any thread]
    void setMultiplier(float multiplier);
    void setInverted(bool inverted);

    Follower inputFollower;
    Follower outputFollower;
    float fSamplerate;
    float fMultiplier;
    float factor;
    bool bInverted;
};
