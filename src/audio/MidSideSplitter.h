#pragma once
// Two work buffers of one slice each for a mid/side split, carried by the tube and limiter stages.

#include "src/audio/FrameCapacity.h"

inline constexpr int kMidSideFrames = int(kSliceFrameCapacity);

class MidSideSplitter {
public:
    MidSideSplitter();

    // reset() → init() → clear(): all three zero both buffers. [while not rendering]
    void reset();
    void init();
    void clear();

    float buffer[2][kMidSideFrames];
};
