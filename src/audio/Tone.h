#pragma once
// One semitone of the chromatic scale: its frequency band and note name, and the bins the
// chromatic walk filed under it (the tone owns those records).

#include "src/audio/ToneBin.h"
#include "src/tools/CPointerList.h"
#include "src/tools/FixedPool.h"

#include <cstdint>

class Tone {
public:
    using ToneBinPool = Qvt::FixedPool<ToneBin>;

    Tone() = default;
    Tone(const Tone&) = delete;
    Tone& operator=(const Tone&) = delete;
    // Releases the records, then the list.
    ~Tone();

    // Releases every record filed under the tone and empties the list. [render thread]
    void clear();
    // Sum of the magnitudes of the filed records; 0 for none. [render thread]
    float getSum();
    // Files a record of one bin (appended in filing order). Allocation-free when the tone draws
    // on pools (usePools). [render thread]
    void file(float magnitude, float frequency, float phase);
    // Records and list items come from these pools from now on (the heap for null); the tone is
    // cleared first. The pools must outlive the tone's records. [while not rendering]
    void usePools(ToneBinPool* records, Qvt::CPointerList::ItemPool* items);

    Qvt::CPointerList bins;
    std::int32_t exclusive = 0;
    std::int32_t index = -1;
    std::int32_t note = -1;
    std::int32_t octave = -2;
    std::int32_t group = -1;
    std::int32_t white = -1;
    float lowerfreq = 0.0f;
    float centerfreq = 0.0f;
    float upperfreq = 0.0f;
    char name[5] = {};

private:
    ToneBinPool* recordPool = nullptr;
};
