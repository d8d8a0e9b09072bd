#pragma once
// The platform's peak-limiter effect unit (type aufx, subtype lmtr, manufacturer appl).
//
// One input and one output bus, each taking deinterleaved 32-bit float stereo at any rate (48 kHz
// until a host sets one). Three global parameters, clamped into range on every write:
//   0 attack time  0.001 – 0.03 s, default 0.012
//   1 decay time   0.001 – 0.06 s, default 0.024
//   2 pre-gain     −40 – 40 dB,    default 0
// Render resources are sized by maximumFramesToRender (4096 unless the host sets another value
// before allocating). The internal render block takes its input through the pull block it is given,
// writes the limited signal into the output list (into its own input memory when the output list
// brings none, never into buffers an upstream handed back) and never exceeds the ceiling of 1.0
// (0 dBFS); an input sample that is not a number or is infinite counts as silence, so every
// output sample is a number. It allocates, locks and prints nothing. It fails, leaving the output
// untouched, with kAudioUnitErr_Uninitialized before allocation,
// kAudioUnitErr_TooManyFramesToProcess for more frames than allocated,
// kAudioUnitErr_NoConnection without a pull block, or the pull block's own status.
//
// Threads: as every unit (AUAudioUnit.h); parameters may change from any thread while rendering.

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/peaklimiter/PeakLimiterProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

namespace platform {

class PeakLimiterAudioUnit : public AUAudioUnit {
public:
    static constexpr AudioComponentDescription peakLimiterDescription{fourCC("aufx"), fourCC("lmtr"), fourCC("appl"), 0, 0};
    static constexpr AUParameterAddress kLimiterParam_AttackTime = 0;
    static constexpr AUParameterAddress kLimiterParam_DecayTime = 1;
    static constexpr AUParameterAddress kLimiterParam_PreGain = 2;

    explicit PeakLimiterAudioUnit(const AudioComponentDescription& description = peakLimiterDescription);
    ~PeakLimiterAudioUnit() override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    void reset() override;
    AUAudioUnitBusArray& inputBusses() override { return *inputBusses_; }
    AUAudioUnitBusArray& outputBusses() override { return *outputBusses_; }
    bool shouldChangeToFormat(const AVAudioFormat& format, const AUAudioUnitBus& bus) override;
    AUInternalRenderBlock internalRenderBlock() override { return renderBlock_; }
    bool canProcessInPlace() override { return true; }
    std::optional<std::vector<NSNumber>> channelCapabilities() override { return std::vector<NSNumber>{2, 2}; }

private:
    struct RenderState;

    std::shared_ptr<RenderState> state_;
    std::unique_ptr<AUAudioUnitBusArray> inputBusses_;
    std::unique_ptr<AUAudioUnitBusArray> outputBusses_;
    AUInternalRenderBlock renderBlock_;
};

// Adds the peak limiter to `registry` as "Apple: AUPeakLimiter". [any thread]
void registerPeakLimiter(class AudioComponentRegistry& registry);

} // namespace platform
