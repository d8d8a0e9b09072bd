#pragma once
// Engine nodes that host an audio unit: AVAudioUnit for any unit, AVAudioUnitEffect for effects.
//
// The node's busses are its unit's busses. Asynchronous instantiation goes through the component
// registry and completes on the registry's worker thread.

#include "platform/audiounit/AUAudioUnit.h"
#include "platform/audiounit/AudioUnitSetParameter.h"
#include "platform/avfaudio/AVAudioNode.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class AVAudioUnit : public AVAudioNode {
public:
    using InstantiationCompletion = std::function<void(std::shared_ptr<AVAudioUnit> audioUnit, std::optional<NSError> error)>;

    // A node around `unit` (which may be null: a node whose unit could not be made).
    explicit AVAudioUnit(std::shared_ptr<AUAudioUnit> unit, const AudioComponentDescription& description = {});

    // Creates the first registered unit that matches `description` and hands its node (an
    // AVAudioUnitEffect for effect types) to `completion`, on the registry's worker thread; on
    // failure the node is null and the error says why. Returns at once. [any thread]
    static void instantiate(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                            InstantiationCompletion completion);

    // The unit; the same object for the node's whole life, null when it could not be made.
    const std::shared_ptr<AUAudioUnit>& auAudioUnit() const { return unit_; }
    // The unit's instance handle (for AudioUnitSetParameter); null without a unit.
    AudioUnit audioUnit() const { return unit_.get(); }
    const AudioComponentDescription& audioComponentDescription() const { return description_; }
    std::string name() const;
    std::string manufacturerName() const;
    NSUInteger version() const { return unit_ ? unit_->componentVersion() : 0; }

    NSUInteger numberOfInputs() const override;
    NSUInteger numberOfOutputs() const override;
    AVAudioFormat inputFormatForBus(AVAudioNodeBus bus) const override;
    AVAudioFormat outputFormatForBus(AVAudioNodeBus bus) const override;
    std::optional<std::string> nameForInputBus(AVAudioNodeBus bus) const override;
    std::optional<std::string> nameForOutputBus(AVAudioNodeBus bus) const override;
    // "AVAudioUnit 'name'", or "AVAudioUnit" for a unit without a name.
    std::string nodeName() const override;
    NSTimeInterval latency() const override { return unit_ ? unit_->latency() : 0; }
    void reset() override;

    // Calls the unit's render block with a pull block that renders this node's inputs through
    // `graph` and a time stamp counting the frames pulled through `connection`. Renders silence
    // while the unit has no render resources or fails. [render thread]
    AUAudioUnitStatus render(AVAudioRenderGraph& graph, const AVAudioRenderConnection& connection,
                             const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                             AudioBufferList& output) noexcept override;

protected:
    // The bus of the unit takes the format (the resources this node allocated are released first
    // when it differs); an effect's output follows its input and takes no other format. Throws
    // NSErrorException when the engine cannot render the format or the unit refuses it.
    // [any thread but the render thread] The engine caller's thread.
    void setInputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format) override;
    void setOutputFormatForBus(AVAudioNodeBus bus, const AVAudioFormat& format) override;
    // Sets the unit's maximumFramesToRender and allocates its render resources once: again only
    // after deallocateRenderResources(). A unit that refuses stays silent; a unit its host already
    // allocated is not touched. The render block is taken here, off the render thread.
    // [any thread but the render thread] The engine caller's thread.
    void allocateRenderResources(AUAudioFrameCount maximumFrames) override;
    // Releases what allocateRenderResources() allocated, if anything. [any thread but the render
    // thread] The engine caller's thread.
    void deallocateRenderResources() override;

private:
    struct PullContext;
    static AUAudioUnitStatus pullInput(void* context, AudioUnitRenderActionFlags* actionFlags,
                                       const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                       NSInteger inputBusNumber, AudioBufferList* inputData);
    void setBusFormat(AUAudioUnitBusArray& busses, AVAudioNodeBus bus, const AVAudioFormat& format);
    // One input and one output, the output following the input.
    bool isEffect() const;

    std::shared_ptr<AUAudioUnit> unit_;
    AudioComponentDescription description_;
    AURenderBlock renderBlock_; // set while allocated; read by the render thread only then
    bool allocatedHere_ = false; // the unit's resources were allocated by this node and not yet released
};

class AVAudioUnitEffect : public AVAudioUnit {
public:
    // Creates, on the calling thread, the first registered unit that matches `description`. When
    // that fails the node has no unit: audioUnit() and auAudioUnit() are null. [any thread but the
    // render thread]
    explicit AVAudioUnitEffect(const AudioComponentDescription& description);
    AVAudioUnitEffect(std::shared_ptr<AUAudioUnit> unit, const AudioComponentDescription& description);

    bool bypass() const;
    void setBypass(bool bypass);
};

} // namespace platform
