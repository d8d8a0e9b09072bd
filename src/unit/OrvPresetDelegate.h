#pragma once
// The party that applies parameter values read from a preset dictionary (the audio unit).

#include <cstdint>
#include <string>

class OrvPresetDelegate {
public:
    virtual ~OrvPresetDelegate() = default;
    // One parameter read from a dictionary, reported as soon as it has been read.
    // [any thread but the render thread] The thread that reads the dictionary.
    virtual void onFoundParameter(std::int64_t group, const std::string& identifier, std::uint64_t address,
                                  float value) = 0;
};
