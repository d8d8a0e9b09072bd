#pragma once
// The kernel: owns every piece of state of the audible signal path. It mirrors every parameter
// value, applies each one to the signal-processing objects, renders slices of the host buffer
// (copy input to output, then, unless bypassed, the five-band stage, the audition difference and
// the analyser feed) and answers the editor's queries for meters, spectrum and crossover.
//
// How values cross threads without locks:
// - Parameter mirrors are single-word atomics. setParameter() from a configuration or editor
//   thread stores the mirror and raises the parameter's pending bit; the render thread applies
//   every pending mirror at the start of each slice, so filter coefficients and compander
//   settings are only ever written by the thread that uses them. Parameter events inside a render
//   call (setParameterAutomated) apply at once, on the render thread.
// - While render resources are not allocated no render call can run (the host's contract), and
//   setParameter() then applies at once on the calling thread. The adapter switches this with
//   setRenderingActive(): on at the end of its allocation, off at its deallocation. The switch
//   flips only while no render call runs. Other threads serialise what they do to the settings
//   under one mutex that the render thread never takes: the look at the switch and the act that
//   follows it are one step, so nothing is applied on a calling thread once rendering is on, and
//   two threads never apply at once. While rendering is active, a value set without a render call
//   following shows in the objects (and in getFrequency) from the next render call on.
// - Meter values are published once per slice into atomics; the analyser's arrays reach the main
//   thread through its latestSpectrum() triple buffer.
// - Split points settle as groups (SplitPointCommit): the points changed together settle as one
//   group against those that stay; a group open on another thread stays out of every slice and
//   of getFrequency until it ends.
// - The "unit received parameter" line is printed at once on the calling thread by setParameter();
//   from the render thread it goes through a ring that another thread prints.
// - After init, reset and setSamplerate every mirror that has received a value is applied again,
//   so restored settings stay in force; the received split points settle as one group.

#include "platform/audiounit/AudioBufferList.h"
#include "src/audio/Analyzer.h"
#include "src/audio/Compander.h"
#include "src/audio/Follower.h"
#include "src/audio/MultiBandCompander.h"
#include "src/kernel/ParameterLogRing.h"
#include "src/kernel/PendingParameters.h"
#include "src/kernel/SplitPointCommit.h"
#include "src/kernel/dsp/DSPKernel.h"

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/avfaudio/AVAudioRenderGraph.h"
#include "src/audio/FrameCapacity.h"
#include "src/audio/MidSideSplitter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class Orv_Zelk_Pro_Extension_DSPKernel : public DSPKernel {
public:
    static constexpr int kDisplayArraySize = 4096;

    // 48000 Hz, two channels, 4096 frames at most per render call. [while not rendering]
    Orv_Zelk_Pro_Extension_DSPKernel();
    ~Orv_Zelk_Pro_Extension_DSPKernel();

    // setSamplerate(rate), the channel count, then reset(). [while not rendering]
    void init(std::int32_t channelCount, double sampleRate);
    // The analyser's tone spectrum off (nothing reads it), then resetState(). [while not rendering]
    void reset();
    // Analyser, followers, multiband stage and spare compander reset; then every received
    // parameter is applied again. Allocates nothing, so the render thread can carry out a reset
    // that a host asked for while it rendered. [render thread] Or while not rendering.
    void resetState();
    // The rate for the analyser, followers, multiband stage and spare compander; then every
    // received parameter is applied again. [while not rendering]
    void setSamplerate(float rate);
    float getSamplerate() const; // [any thread]

    // Stores the mirror and applies the value (see the class comment for when), then prints
    // "unit received parameter : …". Addresses outside the map store nothing but still print.
    // Values are held to the parameter's range (ParameterAddresses.h); NaN and infinities are
    // ignored, and so is a split point outside 0 … 1. A split point set while rendering shows in
    // getFrequency at once, or, inside a group, when the group ends. [any thread but the render
    // thread]
    void setParameter(std::uint64_t address, float value);
    // The split points set between begin and end settle as one group when the outermost end comes
    // (at the next slice while rendering); until then the crossover and getFrequency keep them
    // where they were. Other parameters apply as usual. Pairs may nest, also across threads: a
    // split point set on any thread while a group is open joins that group. An end without a
    // begin does nothing. [any thread but the render thread]
    void beginParameterGroup();
    void endParameterGroup();
    // The mirrored value; for an address outside the map prints the WARNING line and returns 0.
    // [any thread] On the render thread only for addresses of the map, which never print.
    float getParameter(std::uint64_t address) const;

    // While off (the default), setParameter applies at once on the calling thread; while on, it
    // leaves the application to the render thread. [while not rendering]
    void setRenderingActive(bool active);

    // Stores the current render call's lists and output number. [render thread]
    void setBuffers(platform::AudioBufferList* in, platform::AudioBufferList* out, std::int32_t outputNumber);

    // [any thread]
    std::uint32_t getMaximumFramesToRender() const;
    void setMaximumFramesToRender(std::uint32_t frames);
    bool getBypassed() const;
    void setBypassed(bool bypassed);

    // The latest analysed magnitudes (N/2 + 1 values; zeros before the first analysis). The array
    // stays intact until this thread asks for spectrum data again. [main thread]
    const float* getMagnitudes();
    // The analyser's bins below a quarter of the sample rate folded onto count (1 … 4096) display
    // positions, linear for scaling 0 and logarithmic for 1; square roots of the summed
    // magnitudes. [main thread]
    const float* getMagnitudesScaled(std::int32_t count, float scaling);
    // The shared 4096-entry falling logarithmic ramp. [any thread]
    const float* getFrequencyScale() const;
    // 1 … 4: the displayed frequency of that split point as it settles with the changes made so
    // far, even those the render thread has yet to apply; 5: half the sample rate; else 0.
    // [any thread]
    float getFrequency(std::int32_t n) const;
    // 1 … 4: the split point in force (0 … 1) as getFrequency settles it: what a saved state must
    // hold to sound the same; else 0. [any thread]
    float getSplitPoint(std::int32_t n) const;
    // Band 1 … 5: the band compander's last gain factor for the left (or mid) / right channel;
    // any other band 0. [any thread]
    float getDynamicsValue1(std::int32_t band) const;
    float getDynamicsValue2(std::int32_t band) const;
    // Band 1 … 5: twice the band's left / right output peak clamped to 0 … 1; any other band 0.
    // [any thread]
    float getOutputValue1(std::int32_t band) const;
    float getOutputValue2(std::int32_t band) const;
    // The spare compander's input and output peaks (it is never fed, so 0). [any thread]
    float getPeakInput() const;
    float getPeakOutput() const;
    // Solos `band` while on; off clears any solo. [any thread but the render thread]
    void setSoloMode(std::int32_t band, bool on);
    // The band the last setSoloMode solos, 0 for none. [any thread]
    float getSoloMode() const;

    // Hands a line of the render thread (a fixed text and a number) to the main-queue logger
    // without allocating or blocking. [render thread]
    void logFromRenderThread(const char* prefix, std::int64_t number) noexcept
    {
        parameterLog.pushQueuedLine(prefix, number);
    }
    // Render-thread log lines not yet printed are printed now. [any thread but the render thread]
    void flushParameterLog();
    // Render-thread log lines lost to a full ring. [any thread]
    std::uint64_t droppedParameterLogLines() const;

    // The five-band stage, for inspection. [while not rendering]
    const MultiBandCompander& multiband() const { return zelk; }
    // Passes received MIDI events on to the MIDI output block while on (nothing switches it on
    // in the product). [while not rendering]
    void setMidiThruForTesting(bool on) { midiThru = on; }

    // DSPKernel overrides. [render thread]
    void process2(std::uint32_t frameCount, std::uint32_t bufferOffset) override;
    void process(std::uint32_t frameCount, std::uint32_t bufferOffset) override;
    void setParameterAutomated(std::uint64_t address, float value, std::int64_t) override;
    void handleMIDIEvent(const platform::AUMIDIEvent& event) override;

private:
    // The analyser's bins the scaled spectrum folds: the lowest quarter. [any thread]
    std::int32_t scaledSpectrumBins() { return analyzer.getSize() / 4; }
    // The mirror of `address`, or null outside the map.
    std::atomic<float>* mirror(std::uint64_t address);
    const std::atomic<float>* mirror(std::uint64_t address) const;
    // Stores the value, held to its range, in the mirror and marks it received; false outside the
    // map and for a value that is not finite (which stores nothing).
    bool storeMirror(std::uint64_t address, float value);
    // setParameter's work for a split point. Only under settingMutex.
    void setSplitPoint(std::uint64_t address, float value);
    // The bodies of init, reset and setSamplerate. Only under settingMutex.
    void resetLocked();
    void setSamplerateLocked(float rate);
    // Applies the mirror of `address` to the signal-processing objects. [render thread, or while
    // no render call runs]
    void apply(std::uint64_t address);
    void applyPending();
    // Every received parameter again, the received split points as one group. [render thread] Or
    // while not rendering.
    void reapplyReceived();
    // A channel whose output is no audio or whose state is no longer finite is cleaned and
    // emptied. [render thread]
    void recoverBadChannels(float* L, float* R, std::uint32_t n);
    void publishMeters();
    bool isSwitchOn(std::uint64_t address) const;

    // Dry signal of the slice, kept for the audition difference.
    float bufferL[kDisplayArraySize];
    float bufferR[kDisplayArraySize];
    // Results of getMagnitudesScaled (main thread).
    float scaled_magnitudes[kDisplayArraySize];
    float scaled_frequencies[kDisplayArraySize];
    // Handed out before the analyser's first frame.
    float silentSpectrum[kDisplayArraySize];

    std::int32_t numChannels = 2;
    platform::AudioBufferList* inBufferListPtr = nullptr;
    platform::AudioBufferList* outBufferListPtr = nullptr;
    std::int32_t currentOutputNumber = 0;
    std::atomic<float> fSamplerate{48000.0f};

    // Parameter mirrors: globals by address; band b's element k holds address 1000·b + k.
    std::atomic<float> fParameters[kGlobalParameterCount];
    std::atomic<float> fParameters1[8], fParameters2[8], fParameters3[8], fParameters4[8], fParameters5[8];

    SPECTRO::Analyzer analyzer;
    Follower follower1[2], follower2[2];
    MultiBandCompander zelk;
    Compander compander;

    std::atomic<bool> bBypass{false};
    bool midiThru = false;
    std::atomic<std::uint32_t> maxFrames{kSliceFrameCapacity};

    // Cross-thread hand-over state.
    PendingParameters pending;
    std::atomic<std::uint64_t> received{0}; // parameters that ever got a value (by index)
    std::atomic<float> soloMode{0.0f};
    std::atomic<bool> renderingActive{false};
    ParameterLogRing parameterLog;

    struct BandMeters {
        std::atomic<float> dynamics[2]{};
        std::atomic<float> output[2]{};
    };
    BandMeters meters[kBandCount];
    std::atomic<float> peakInput{0.0f}, peakOutput{0.0f};
    // Serialises other threads' work on the settings (see the class comment). Never taken on the
    // render thread.
    std::mutex settingMutex;
    // The split points' commits across threads, on the mirrors of fParameters, the pending bits
    // and the crossover above.
    SplitPointCommit splitPoints{&fParameters[kFrequency1], pending, zelk.bands};
};

// One capacity, many buffers: every fixed buffer a slice passes through holds a whole slice, and
// the largest call the engine or a fresh unit makes is one slice, so no copy of the number can
// drift from the others.
static_assert(DSPKernel::kMaxSliceFrames == kSliceFrameCapacity);
static_assert(std::uint32_t(kBandBufferFrames) == kSliceFrameCapacity);
static_assert(std::uint32_t(kMidSideFrames) == kSliceFrameCapacity);
static_assert(platform::AVAudioRenderGraph::kMaximumFramesToRender == kSliceFrameCapacity);
static_assert(platform::AUAudioUnit::kDefaultMaximumFramesToRender == kSliceFrameCapacity);
