#pragma once
// The audio unit's only door into the signal path. It holds the kernel, a buffered input bus that
// pulls the host's input into a buffer of its own, the output bus and copies of four host blocks.
// A render call checks the frame count, pulls the input, decides between separate and in-place
// output buffers, hands both lists to the kernel and runs its event-sliced render loop. Every
// other operation forwards a parameter access, a life-cycle step or an editor query to the kernel.
// The adapter logs nothing and takes no locks.
//
// Threads, as the host uses a unit: render calls (render, the block of internalRenderBlock,
// render2) on the render thread; allocation, deallocation, the frame maximum, the sample rate and
// the host blocks on the host's configuration thread, never while a render call runs; reset on
// any host thread at any time; parameter calls on whatever thread changes a parameter (not the
// render thread); the editor's queries on the main thread while rendering runs.
//
// The kernel and the MIDI output block bookkeeping (the block stored, the blocks it replaced and
// the kernel's copy) have one owner at a time: a render call, a reset, or an allocation,
// deallocation or block store. A render call never waits for them (it renders silence when a
// reset has them) and a reset never waits either (it leaves itself to the next render call); the
// configuration calls wait, yielding, until a reset on another thread is through.

#include "platform/audiounit/AUAudioUnitBus.h"
#include "platform/audiounit/AUBlocks.h"
#include "platform/audiounit/AUParameters.h"
#include "platform/audiounit/AudioBufferList.h"
#include "platform/audiounit/AURenderEvent.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "src/kernel/BufferedAudioBus.h"
#include "src/kernel/MidiOutputBlockHandover.h"
#include "src/kernel/Orv_Zelk_Pro_Extension_DSPKernel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class Orv_Zelk_Pro_ExtensionDSPKernelAdapter {
public:
    // The kernel at the standard format (48000 Hz, two channels, deinterleaved float), an input
    // bus and an output bus of that format, each for at most two channels; no buffer yet.
    // [while not rendering]
    Orv_Zelk_Pro_ExtensionDSPKernelAdapter();
    ~Orv_Zelk_Pro_ExtensionDSPKernelAdapter();
    Orv_Zelk_Pro_ExtensionDSPKernelAdapter(const Orv_Zelk_Pro_ExtensionDSPKernelAdapter&) = delete;
    Orv_Zelk_Pro_ExtensionDSPKernelAdapter& operator=(const Orv_Zelk_Pro_ExtensionDSPKernelAdapter&) = delete;

    // The input buffer for maximumFramesToRender frames; the kernel re-initialised to the output
    // bus's channel count and rate, then reset once more; the replaced MIDI output blocks given
    // back. Render calls may follow. [while not rendering]
    void allocateRenderResources();
    // Releases the input buffer and gives the replaced MIDI output blocks back; the kernel keeps
    // its state. Render calls answer kAudioUnitErr_Uninitialized from now on.
    // [while not rendering]
    void deallocateRenderResources();
    // Kernel reset. A host may ask at any moment: when nothing else owns the kernel it happens
    // here and now, and the replaced MIDI output blocks are given back (a render call that starts
    // meanwhile renders silence); otherwise (a render call runs, or another host thread
    // allocates, deallocates, stores a block or resets) the render thread carries out the kernel
    // reset before its next slice. [any thread but the render thread]
    void reset();

    // Kept in the kernel; any value is accepted. [any thread]
    platform::AUAudioFrameCount maximumFramesToRender() const;
    // [while not rendering]
    void setMaximumFramesToRender(platform::AUAudioFrameCount frames);

    // The host's bypass: a bypassed slice is only copied. [any thread]
    void setBypass(bool shouldBypass);
    bool shouldBypassEffect() const;
    void setShouldBypassEffect(bool shouldBypass);

    // Replaces the stored MIDI output block (an empty block clears it). Handing over the block
    // already stored does nothing; a replaced owning block is kept alive until the next
    // allocation, deallocation or reset, so its last owner is never dropped on the render thread,
    // and storing never allocates. [while not rendering]
    void setAUMIDIOutputEventBlock(const platform::AUMIDIOutputEventBlock& block);
    // Leaves `block` for the render thread, which stores it as above at the start of its next
    // render call, once the replaced blocks kept leave it room (a reset, an allocation or a
    // deallocation gives them back); a later block takes the place of one not yet stored.
    // [any thread but the render thread] One thread at a time.
    void publishMIDIOutputEventBlock(const platform::AUMIDIOutputEventBlock& block)
    {
        midiBlockHandover_.publish(block);
    }
    // Forgets a published block not yet stored; true when there was one. [while not rendering]
    bool discardPublishedMIDIOutputEventBlock() { return midiBlockHandover_.discard(); }
    // Stored only. [while not rendering]
    void setAUHostMusicalContextBlock(const platform::AUHostMusicalContextBlock& block);
    void setAUHostTransportStateBlock(const platform::AUHostTransportStateBlock& block);
    void setAUScheduleMIDIEventBlock(const platform::AUScheduleMIDIEventBlock& block);

    // Renders one host buffer: kAudioUnitErr_Uninitialized before allocation;
    // kAudioUnitErr_TooManyFramesToProcess for more frames than maximumFramesToRender (or than the
    // input buffer holds); kAudio_ParamError, writing nothing, for a missing output list or one
    // that does not match the output bus (one buffer per channel, one channel per buffer, each
    // with room for frameCount frames); the pull block's status when it fails; otherwise 0.
    // Without a pull block the input is silence. An output buffer without memory is rendered in
    // place, in the input buffer of its index: the adapter's own memory, sized for
    // maximumFramesToRender, never memory an upstream handed back from a pull. [render thread]
    platform::AUAudioUnitStatus render(platform::AudioUnitRenderActionFlags* actionFlags,
                                       const platform::AudioTimeStamp* timestamp,
                                       platform::AUAudioFrameCount frameCount, platform::NSInteger outputBusNumber,
                                       platform::AudioBufferList* outputData,
                                       const platform::AURenderEvent* realtimeEventListHead,
                                       const platform::AURenderPullInputBlock& pullInputBlock);
    // A block doing the render's work, except that it always pulls (kAudioUnitErr_NoConnection
    // without a pull block), renders output number 0 and uses the MIDI output block stored now.
    // The block must not outlive the adapter. [while not rendering] The block itself runs on the render thread.
    platform::AUInternalRenderBlock internalRenderBlock();
    // Hands the lists to the kernel, whose process2 renders nothing; 0. [render thread]
    platform::AUAudioUnitStatus render2(platform::AUAudioFrameCount frameCount, platform::AudioBufferList* outputData);

    // Kernel setParameter / getParameter by the parameter's address. [any thread but the render thread]
    void setParameter(const platform::AUParameter* parameter, platform::AUValue value);
    platform::AUValue valueForParameter(const platform::AUParameter* parameter) const;
    // The same by address. [any thread but the render thread]
    void setParameterEx(std::int32_t address, float value);
    // A known address is one atomic load, so the render block may read kFinalLimiter. [any thread]
    float getParameterEx(std::int32_t address) const;
    // Values set between the two arrive together: the split points among them settle as one
    // group (see the kernel). [any thread but the render thread]
    void beginParameterGroup();
    void endParameterGroup();

    // Editor queries (see the kernel). [main thread]
    const float* getMagnitutes();
    const float* getMagnitutesScaled(std::int32_t count, float scaling);
    // [any thread]
    const float* getFrequencyScale() const;
    float getFrequency(std::int32_t n) const;
    float getSplitPoint(std::int32_t n) const;
    float getChromaticFrequency(std::int32_t n) const;
    float getPeakInput() const;
    float getPeakOutput() const;
    float getDynamicsValue1(std::int32_t band) const;
    float getDynamicsValue2(std::int32_t band) const;
    float getOutputValue1(std::int32_t band) const;
    float getOutputValue2(std::int32_t band) const;
    // [any thread but the render thread]
    void setSoloMode(std::int32_t band, bool on);
    // [any thread]
    float getSoloMode() const;

    // [any thread]
    float getSamplerate() const;
    // [while not rendering]
    void setSamplerate(float rate);

    // The bus objects. [while not rendering]
    std::shared_ptr<platform::AUAudioUnitBus> inputBus() const;
    std::shared_ptr<platform::AUAudioUnitBus> outputBus() const;

    // Queues a line for the main-queue logger from the render thread: `prefix` (a string that lives
    // for the whole program) followed by `number`. [render thread]
    void logFromRenderThread(const char* prefix, std::int64_t number) noexcept
    {
        _kernel.logFromRenderThread(prefix, number);
    }

    // The kernel itself, for tests and the benchmark. [as the kernel's members say]
    Orv_Zelk_Pro_Extension_DSPKernel& kernel() { return _kernel; }

private:
    // What a render call does when the host gives no pull block.
    enum class WithoutPullBlock { renderSilence, fail };
    // One render call of either form: the checks, the input, then the kernel.
    platform::AUAudioUnitStatus renderCall(const platform::AudioTimeStamp* timestamp,
                                           platform::AUAudioFrameCount frameCount, platform::NSInteger outputBusNumber,
                                           platform::AudioBufferList* outputData,
                                           const platform::AURenderEvent* realtimeEventListHead,
                                           const platform::AURenderPullInputBlock& pullInputBlock,
                                           WithoutPullBlock withoutPullBlock,
                                           const platform::AUMIDIOutputEventBlock& midiOut);
    bool isAllocated() const { return _inputBus.mutableAudioBufferList != nullptr; }
    bool tooManyFrames(platform::AUAudioFrameCount frameCount) const;
    // Whether the kernel can render frameCount frames of the output bus into `outputData`.
    bool matchesOutputBus(const platform::AudioBufferList* outputData, platform::AUAudioFrameCount frameCount) const;
    // setAUMIDIOutputEventBlock's work. Only by the gate's owner.
    void storeOutputEventBlock(const platform::AUMIDIOutputEventBlock& block);
    // Drops the replaced MIDI output blocks. Only by a host thread that owns the gate.
    void releaseRetiredBlocks();

    // Who owns the kernel and the block bookkeeping right now (see the class comment).
    enum RenderGate : int { gateIdle, gateRendering, gateHostThread };
    std::atomic<int> renderGate_{gateIdle};
    std::atomic<bool> resetRequested_{false};
    // The gate for a configuration call, for its whole length: taken as soon as no reset on
    // another thread (or, against the host's contract, no render call) owns it.
    class ConfigurationHold;

    Orv_Zelk_Pro_Extension_DSPKernel _kernel;
    BufferedInputBus _inputBus;
    platform::AUHostMusicalContextBlock _musicalContext;
    platform::AUMIDIOutputEventBlock _outputEventBlock;
    platform::AUHostTransportStateBlock _transportStateBlock;
    platform::AUScheduleMIDIEventBlock _scheduleMIDIEventBlock;
    std::shared_ptr<platform::AUAudioUnitBus> _outputBus;

    // Blocks published while rendering, for the render thread to store.
    MidiOutputBlockHandover midiBlockHandover_;
    // Replaced MIDI output blocks, kept until no render call can run. Sixteen different blocks
    // between two resets or allocations fill it; from then on the render thread stores no block
    // (dropped there, a replaced one's last owner would go on the render thread), and only a
    // replacement while not rendering reuses the last place.
    static constexpr std::size_t kRetiredBlockCapacity = 16;
    std::array<platform::AUMIDIOutputEventBlock, kRetiredBlockCapacity> retiredOutputEventBlocks_;
    std::size_t retiredCount_ = 0;
};
