#pragma once
// Hands the analyser's per-bin arrays from the render thread to one reader thread (the editor's)
// without locks and without tearing: three slots, one being written, one being read, and the
// latest complete one in between, swapped with a single atomic exchange on either side.
//
// Thread rules:
// - prepare() sizes the slots; it runs while neither side uses the buffer (configuration time).
// - publish() runs on one writer thread only (the render thread); it copies and never allocates.
// - latest() runs on one reader thread only (the main thread). The frame it returns stays intact
//   until that thread calls latest() again.

#include <atomic>
#include <cstdint>
#include <vector>

class AnalysisTripleBuffer {
public:
    struct Frame {
        std::uint64_t sequence = 0;          // 1 for the first published frame, then counting up
        int bins = 0;                        // values in each array
        std::vector<float> magnitudes;       // raw magnitudes
        std::vector<float> magnitudesNormalized;
        std::vector<float> frequencies;      // true frequency of each bin in Hz
    };

    AnalysisTripleBuffer() = default;
    AnalysisTripleBuffer(const AnalysisTripleBuffer&) = delete;
    AnalysisTripleBuffer& operator=(const AnalysisTripleBuffer&) = delete;

    // Sizes every slot for `bins` values and forgets what was published. [while not rendering]
    void prepare(int bins);
    // Copies one analysed frame into the free slot and makes it the latest. Arrays shorter than
    // the prepared size are not accepted (nothing published). [render thread]
    void publish(const float* magnitudes, const float* magnitudesNormalized, const float* frequencies, int bins);
    // The latest complete frame, or null before the first one. [main thread]
    const Frame* latest();

private:
    static constexpr int kIndexMask = 3;
    static constexpr int kFresh = 4; // set while the middle slot holds a frame the reader has not taken

    Frame slots[3];
    int writeSlot = 0;                // the writer's own
    int readSlot = 1;                 // the reader's own
    std::atomic<int> middleSlot{2};   // index, plus kFresh
    std::uint64_t published = 0;      // the writer's count
};
