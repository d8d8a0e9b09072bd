#pragma once
// One spectrum bin filed under a musical tone by the chromatic walk.

struct ToneBin {
    float magnitude = 0.0f; // the bin's magnitude
    float frequency = 0.0f; // the bin's true frequency in Hz
    float phase = 0.0f;     // the bin's phase in radians
};
