#pragma once
// Two 4096-sample work buffers for a mid/side split, carried by the tube and limiter stages.

inline constexpr int kMidSideFrames = 4096;

class MidSideSplitter {
public:
    MidSideSplitter();

    // reset() → init() → clear(): all three zero both buffers. [while not rendering]
    void reset();
    void init();
    void clear();

    float buffer[2][kMidSideFrames];
};
