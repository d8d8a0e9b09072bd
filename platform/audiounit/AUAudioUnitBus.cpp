/*
 * Validates and stores the formats of busses and ties each bus to the array that holds it. A bus
 * rejects a format without channels or sample rate when built; setFormat also checks the bus's
 * maximum channel count and then asks the owning unit. The new format is assigned only after every
 * check passes, so a throw leaves the old one. An array stamps each bus with its index, type and
 * owner whenever its busses are replaced, and that owner is what setFormat consults.
 */
#include "platform/audiounit/AUAudioUnitBus.h"

#include "platform/audiounit/AUAudioUnit.h"

namespace platform {

std::string description(AUAudioUnitBusType type)
{
    return type == AUAudioUnitBusType::input ? "input" : "output";
}

namespace {
NSError formatError(const AVAudioFormat& format, const char* why)
{
    return makeOSStatusError(kAudioUnitErr_FormatNotSupported,
                             "The format " + format.description() + " is not supported: " + why);
}
} // namespace

AUAudioUnitBus::AUAudioUnitBus(const AVAudioFormat& format) : format_(format)
{
    if (!format.isValid())
        throw NSErrorException(formatError(format, "it has no channels or no sample rate"));
}

void AUAudioUnitBus::setFormat(const AVAudioFormat& format)
{
    if (!format.isValid())
        throw NSErrorException(formatError(format, "it has no channels or no sample rate"));
    // The default maximum is 0xFFFFFFFF, so this check only bites once a smaller maximum has been
    // set.
    if (format.channelCount() > maximumChannelCount_)
        throw NSErrorException(formatError(format, "too many channels for the bus"));
    // A bus outside any array has a null owner and skips the unit's approval, so only the validity
    // and channel checks apply to it.
    if (owner_ != nullptr && !owner_->shouldChangeToFormat(format, *this))
        throw NSErrorException(formatError(format, "the audio unit refuses it"));
    format_ = format;
}

AUAudioUnitBusArray::AUAudioUnitBusArray(AUAudioUnit* owner, AUAudioUnitBusType busType,
                                         std::vector<std::shared_ptr<AUAudioUnitBus>> busses)
    : owner_(owner), busType_(busType)
{
    replaceBusses(std::move(busses));
}

void AUAudioUnitBusArray::replaceBusses(std::vector<std::shared_ptr<AUAudioUnitBus>> busses)
{
    busses_ = std::move(busses);
    // Positions follow vector order, so the bus at element 2 reports index 2.
    for (std::size_t i = 0; i < busses_.size(); ++i) {
        busses_[i]->index_ = i;
        busses_[i]->busType_ = busType_;
        busses_[i]->owner_ = owner_;
    }
}

std::string AUAudioUnitBusArray::description() const
{
    // Only a count of exactly one is singular: 0 busses gives "<AUAudioUnitBusArray: output, 0
    // busses>".
    return "<AUAudioUnitBusArray: " + platform::description(busType_) + ", " + std::to_string(busses_.size())
        + (busses_.size() == 1 ? " bus>" : " busses>");
}

} // namespace platform
