#pragma once
// What the spectrum drawing reads, once per frame: the analyser's latest magnitudes, the
// frequency-scale table that places each bin, the crossover positions and the soloed band. The
// editor reads them from its audio unit (AudioUnitAnalysisSource); tests hand in their own.

#include <cstdint>

class AnalysisSource {
public:
    virtual ~AnalysisSource() = default;

    // Whether there is a unit to draw from; without one the spectrum draws nothing. [main thread]
    virtual bool hasAudioUnit() = 0;
    // The latest complete analysis, one magnitude a bin (at least 2048 bins), or null. It must stay
    // intact until this is asked again: never an array the render thread is writing. [main thread]
    virtual const float* getMagnitudes() = 0;
    // The table placing bin i at 1 - table[i] of the strip's width (at least 2048 entries), or
    // null. [main thread]
    virtual const float* getFrequencyScale() = 0;
    // A parameter's current value; the drawing asks for the four crossover positions, addresses 5
    // to 8. [main thread]
    virtual float getParameter(std::int32_t address) = 0;
    // The soloed band, 1 to 5, or 0 when no band is soloed. [main thread]
    virtual std::int64_t getSolo() = 0;
};
