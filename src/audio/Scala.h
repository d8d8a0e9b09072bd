#pragma once
// The chromatic scale: 140 semitone tones from the A three semitones below MIDI note 0 up to MIDI
// note 136, each with its band (a quarter tone either side of its equal-tempered centre on
// A = 440 Hz) and note name, and the per-note magnitude sums of the chromatic walk.
//
// Threads: built and reserved at configuration time; the walk (clear, filing, sums) runs on the
// render thread and, once reserve() has sized the pools, never touches the heap.

#include "src/audio/Names.h"
#include "src/audio/Tone.h"

#include <cstdint>

class Scala {
public:
    static constexpr int kTones = 140;
    // Tone index of MIDI note 0.
    static constexpr int kNoteOffset = 3;

    // Builds the tone table; sums zeroed. [while not rendering]
    Scala();
    Scala(const Scala&) = delete;
    Scala& operator=(const Scala&) = delete;

    // Keeps records and list items for `records` filed bins in reserve, so a walk over that many
    // bins allocates nothing. Filed records stay valid. [while not rendering]
    void reserve(int records);
    // Releases the records of every tone. [render thread]
    void clear();
    // Releases every tone's records, then files `bins` analysed bins (magnitude, true frequency,
    // phase) under the tone whose band holds the bin's frequency, and writes each bin's tone index
    // to toneOfBin[k] for k below toneOfBinSize (toneOfBin may be null). The frequencies must rise
    // with the bin. [render thread]
    void fileBins(const float* magnitudes, const float* frequencies, const float* phases, int bins,
                  std::int32_t* toneOfBin, int toneOfBinSize);
    // Adds each tone's magnitude sum to the sums of MIDI notes from … to-1 (clamped to the notes
    // the table holds) and counts one summing; starts from zero when clearChromatic is set.
    // [render thread]
    void chromaticScaleSums(int from, int to);
    // Turns the sums of notes from … to-1 into means per summing, optionally scaled so that the
    // largest is at most 1; the next summing then starts afresh. Returns the sums array.
    // [any thread] The thread that runs the walk.
    float* getChromatic(int from, int to, bool normalise);

    // Note names shared by every scale.
    static Names names;

    // The pools come first so that they outlive the tones' records.
    Tone::ToneBinPool recordPool;
    Qvt::CPointerList::ItemPool itemPool;

    Tone tones[kTones];
    float chromatic[kTones];
    float spectrum[kTones];
    bool clearChromatic = false;
    std::int32_t chromaticCount = 0;
};
