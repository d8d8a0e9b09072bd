#pragma once
// The base of every node of an audio engine, and the render time a node reports.
//
// Threads: nodes are built, attached and inspected on any thread but the render thread; the engine
// that owns them serialises graph changes.

#include "platform/audiounit/AudioBufferList.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/avfaudio/AVAudioFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class AVAudioEngine;
class AVAudioRenderGraph;
struct AVAudioRenderConnection;
using AVAudioNodeBus = NSUInteger;

// A moment of the audio clock: a host time and, when known, a sample time at a rate.
struct AVAudioTime {
    std::uint64_t hostTime = 0;
    std::optional<AUEventSampleTime> sampleTime;
    double sampleRate = 0;

    static AVAudioTime withHostTime(std::uint64_t hostTime) { return AVAudioTime{hostTime, std::nullopt, 0}; }
    // "<AVAudioTime: hostTime 0, sampleTime invalid>"
    std::string description() const
    {
        return "<AVAudioTime: hostTime " + std::to_string(hostTime) + ", sampleTime "
            + (sampleTime ? std::to_string(*sampleTime) + " at " + std::to_string(sampleRate) + " Hz" : "invalid") + ">";
    }
};

class AVAudioNode : public std::enable_shared_from_this<AVAudioNode> {
public:
    virtual ~AVAudioNode();
    AVAudioNode(const AVAudioNode&) = delete;
    AVAudioNode& operator=(const AVAudioNode&) = delete;

    // The engine the node is attached to, or null. [any thread but the render thread]
    AVAudioEngine* engine() const { return engine_; }

    // Busses and their formats and names; a bus number out of range gives a format without
    // channels and no name. [any thread but the render thread]
    virtual NSUInteger numberOfInputs() const { return 0; }
    virtual NSUInteger numberOfOutputs() const { return 0; }
    virtual AVAudioFormat inputFormatForBus(AVAudioNodeBus bus) const;
    virtual AVAudioFormat outputFormatForBus(AVAudioNodeBus bus) const;
    virtual std::optional<std::string> nameForInputBus(AVAudioNodeBus bus) const;
    virtual std::optional<std::string> nameForOutputBus(AVAudioNodeBus bus) const;

    // What the engine's reports call the node: its class, and a unit's name when it has one.
    // [any thread but the render thread]
    virtual std::string nodeName() const { return "AVAudioNode"; }

    // The time of the node's last render; none until its engine has rendered it.
    virtual std::optional<AVAudioTime> lastRenderTime() const { return std::nullopt; }
    virtual NSTimeInterval latency() const { return 0; }
    virtual NSTimeInterval outputPresentationLatency() const { return 0; }
    // Clears the node's rendering state. [any thread but the render thread]
    virtual void reset() {}
    // A value that changes whenever what the node renders breaks off (a player's stop), before
    // the call that breaks it off returns: whoever keeps frames the node rendered before (a rate
    // converter) forgets them when it sees a change. The base never breaks off. [render thread]
    virtual std::uint64_t streamBreak() const noexcept { return 0; }

    // Renders `frameCount` frames of what the node sends through `connection` into `output`, whose
    // buffers (one per channel of the connection's format) always bring their memory. Upstream
    // nodes are pulled through `graph`. The base renders silence. Must not allocate, lock, print or
    // wait. [render thread]
    virtual AUAudioUnitStatus render(AVAudioRenderGraph& graph, const AVAudioRenderConnection& connection,
                                     const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                     AudioBufferList& output) noexcept;

protected:
    AVAudioNode() = default;
    // Called by the engine right after the node joined it and right before it leaves it, with the
    // engine's graph lock held. [any thread but the render thread] The engine caller's thread.
    virtual void didAttach(AVAudioEngine&) {}
    virtual void willDetach(AVAudioEngine&) {}

    // A connection gives a bus its format. The base records it, and refuses (throws
    // NSErrorException, kAudioUnitErr_FormatNotSupported) a format the engine cannot render; nodes
    // with busses of their own (audio units) may refuse more and keep theirs. [the engine caller's
    // thread, graph lock held, the node not in use by the render thread]
    virtual void setInputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format);
    virtual void setOutputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format);
    // The format a bus carries when no connection has set one yet; none by default.
    virtual std::optional<AVAudioFormat> defaultOutputFormat(AVAudioNodeBus) const { return std::nullopt; }
    // The engine is about to render the node (allocate) or has stopped rendering it (deallocate).
    // [any thread but the render thread] The engine caller's thread, graph lock held, the node not in use by the render thread.
    virtual void allocateRenderResources(AUAudioFrameCount /*maximumFrames*/) {}
    virtual void deallocateRenderResources() {}

    // The formats recorded by the base's setters.
    std::optional<AVAudioFormat> recordedInputFormat(AVAudioNodeBus bus) const;
    std::optional<AVAudioFormat> recordedOutputFormat(AVAudioNodeBus bus) const;

private:
    friend class AVAudioEngine;
    AVAudioEngine* engine_ = nullptr;
    std::map<AVAudioNodeBus, AVAudioFormat> inputFormats_;
    std::map<AVAudioNodeBus, AVAudioFormat> outputFormats_;
};

// Throws NSErrorException (kAudioUnitErr_FormatNotSupported) for a format the engine cannot render
// (AVAudioRenderGraph::canRender). [any thread]
void refuseUnrenderableFormat(const AVAudioFormat& format);

// Writes silence into every buffer of `list`. [any thread]
void silence(AudioBufferList& list, AUAudioFrameCount frameCount) noexcept;

} // namespace platform
