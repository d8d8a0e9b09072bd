#pragma once
// Busses and bus arrays: the format, enabling and buffer policy of each input and output of a unit.
//
// Threads: busses are configured on the host's threads while the unit is not rendering (the
// host's contract); nothing here is read on the render thread.

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/avfaudio/AVAudioFormat.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AUAudioUnit;

enum class AUAudioUnitBusType : NSInteger { input = 1, output = 2 };
std::string description(AUAudioUnitBusType type);

class AUAudioUnitBus {
public:
    // A bus carrying `format`; throws NSErrorException (kAudioUnitErr_FormatNotSupported) for a
    // format without channels or rate. [any thread but the render thread]
    explicit AUAudioUnitBus(const AVAudioFormat& format);
    virtual ~AUAudioUnitBus() = default;
    AUAudioUnitBus(const AUAudioUnitBus&) = delete;
    AUAudioUnitBus& operator=(const AUAudioUnitBus&) = delete;

    // [any thread but the render thread] for every member.
    const AVAudioFormat& format() const { return format_; }
    // Changes the format when the owning unit agrees (AUAudioUnit::shouldChangeToFormat) and the
    // format is valid and within maximumChannelCount; throws NSErrorException
    // (kAudioUnitErr_FormatNotSupported) otherwise, leaving the format as it was.
    void setFormat(const AVAudioFormat& format);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool shouldAllocateBuffer() const { return shouldAllocateBuffer_; }
    void setShouldAllocateBuffer(bool allocate) { shouldAllocateBuffer_ = allocate; }
    AUAudioChannelCount maximumChannelCount() const { return maximumChannelCount_; }
    void setMaximumChannelCount(AUAudioChannelCount count) { maximumChannelCount_ = count; }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    double contextPresentationLatency() const { return contextPresentationLatency_; }
    void setContextPresentationLatency(double seconds) { contextPresentationLatency_ = seconds; }

    // Position in the owning array, its type and its unit; 0, input and null outside an array.
    NSUInteger index() const { return index_; }
    AUAudioUnitBusType busType() const { return busType_; }
    AUAudioUnit* ownerAudioUnit() const { return owner_; }

private:
    friend class AUAudioUnitBusArray;

    AVAudioFormat format_;
    bool enabled_ = true;
    bool shouldAllocateBuffer_ = true;
    AUAudioChannelCount maximumChannelCount_ = 0xFFFFFFFFu;
    std::optional<std::string> name_;
    double contextPresentationLatency_ = 0;
    NSUInteger index_ = 0;
    AUAudioUnitBusType busType_ = AUAudioUnitBusType::input;
    AUAudioUnit* owner_ = nullptr;
};

// An ordered array of busses of one type and one unit. Units hand out references to their arrays,
// so a host always talks to the same objects.
class AUAudioUnitBusArray {
public:
    AUAudioUnitBusArray(AUAudioUnit* owner, AUAudioUnitBusType busType,
                        std::vector<std::shared_ptr<AUAudioUnitBus>> busses = {});
    AUAudioUnitBusArray(const AUAudioUnitBusArray&) = delete;
    AUAudioUnitBusArray& operator=(const AUAudioUnitBusArray&) = delete;

    // [any thread but the render thread] for every member.
    NSUInteger count() const { return busses_.size(); }
    AUAudioUnitBus& operator[](NSUInteger index) const { return *busses_.at(index); }
    std::shared_ptr<AUAudioUnitBus> busAtIndex(NSUInteger index) const { return busses_.at(index); }
    AUAudioUnitBusType busType() const { return busType_; }
    AUAudioUnit* ownerAudioUnit() const { return owner_; }
    bool isCountChangeable() const { return false; }
    // Replaces the busses, which take their positions, type and owner from this array.
    void replaceBusses(std::vector<std::shared_ptr<AUAudioUnitBus>> busses);
    // "<AUAudioUnitBusArray: input, 1 bus>"
    std::string description() const;

private:
    AUAudioUnit* owner_;
    AUAudioUnitBusType busType_;
    std::vector<std::shared_ptr<AUAudioUnitBus>> busses_;
};

} // namespace platform
