#pragma once
// What the engine player tells the window that plays the demonstration loops.

#include "platform/audiounit/AudioUnitTypes.h"

#include <string>

class AUEnginePlayerDelegate {
public:
    virtual ~AUEnginePlayerDelegate() = default;

    // Playback started (true) or stopped (false). [main thread]
    virtual void onPlayerStateChanged(bool playing) = 0;
    // A demonstration file was loaded; `file` is its file-system path. [main thread]
    virtual void onFileSelect(const std::string& file) = 0;
    // The loaded file has played through once more; `count` passes were complete before this one.
    // [main thread]
    virtual void onLoop(platform::NSInteger count) = 0;
};
