#pragma once
// Audio formats: sample rate, channel count, sample type and layout of a stream.
//
// Header-only on purpose: the audio-unit layer, the kernel and the engine all pass formats around,
// and neither of the first two links the engine library. A format is an immutable value; any
// thread may read it.

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class AVAudioCommonFormat : std::uint32_t {
    otherFormat = 0,
    pcmFormatFloat32 = 1,
    pcmFormatFloat64 = 2,
    pcmFormatInt16 = 3,
    pcmFormatInt32 = 4,
};

inline std::string description(AVAudioCommonFormat format)
{
    switch (format) {
    case AVAudioCommonFormat::pcmFormatFloat32: return "pcmFormatFloat32";
    case AVAudioCommonFormat::pcmFormatFloat64: return "pcmFormatFloat64";
    case AVAudioCommonFormat::pcmFormatInt16: return "pcmFormatInt16";
    case AVAudioCommonFormat::pcmFormatInt32: return "pcmFormatInt32";
    case AVAudioCommonFormat::otherFormat: break;
    }
    return "otherFormat";
}

// A channel layout named by its tag (the number of channels in the low 16 bits).
struct AVAudioChannelLayout {
    std::uint32_t layoutTag = 0;
    AVAudioChannelCount channelCount() const { return layoutTag & 0xFFFF; }
    std::string description() const
    {
        return "AVAudioChannelLayout(layoutTag: " + std::to_string(layoutTag) + ", channels: "
            + std::to_string(channelCount()) + ")";
    }
    friend bool operator==(const AVAudioChannelLayout&, const AVAudioChannelLayout&) = default;
};

class AVAudioFormat {
public:
    // The standard format: deinterleaved 32-bit float. [any thread]
    AVAudioFormat(double sampleRate, AVAudioChannelCount channels)
        : AVAudioFormat(AVAudioCommonFormat::pcmFormatFloat32, sampleRate, channels, false)
    {
    }
    AVAudioFormat(AVAudioCommonFormat commonFormat, double sampleRate, AVAudioChannelCount channels,
                  bool interleaved, std::optional<AVAudioChannelLayout> layout = std::nullopt)
        : commonFormat_(commonFormat), sampleRate_(sampleRate), channelCount_(channels),
          interleaved_(interleaved && channels > 1), channelLayout_(layout)
    {
    }
    static AVAudioFormat standardFormat(double sampleRate, AVAudioChannelCount channels)
    {
        return AVAudioFormat(sampleRate, channels);
    }

    double sampleRate() const { return sampleRate_; }
    AVAudioChannelCount channelCount() const { return channelCount_; }
    AVAudioCommonFormat commonFormat() const { return commonFormat_; }
    bool isInterleaved() const { return interleaved_; }
    // Deinterleaved 32-bit float, the format units process natively.
    bool isStandard() const { return commonFormat_ == AVAudioCommonFormat::pcmFormatFloat32 && !interleaved_; }
    const std::optional<AVAudioChannelLayout>& channelLayout() const { return channelLayout_; }
    // A usable stream format: a positive, finite rate and at least one channel.
    bool isValid() const { return channelCount_ > 0 && sampleRate_ > 0 && std::isfinite(sampleRate_); }

    std::uint32_t bytesPerSample() const
    {
        switch (commonFormat_) {
        case AVAudioCommonFormat::pcmFormatFloat32: return 4;
        case AVAudioCommonFormat::pcmFormatFloat64: return 8;
        case AVAudioCommonFormat::pcmFormatInt16: return 2;
        case AVAudioCommonFormat::pcmFormatInt32: return 4;
        case AVAudioCommonFormat::otherFormat: break;
        }
        return 0;
    }

    // The settings dictionary of the format, in the platform's keys.
    PropertyList::Dictionary settings() const
    {
        PropertyList::Dictionary settings;
        settings.set("AVFormatIDKey", PropertyList(std::int64_t(fourCC("lpcm"))));
        settings.set("AVSampleRateKey", PropertyList(sampleRate_));
        settings.set("AVNumberOfChannelsKey", PropertyList(std::int64_t(channelCount_)));
        settings.set("AVLinearPCMBitDepthKey", PropertyList(std::int64_t(bytesPerSample() * 8)));
        settings.set("AVLinearPCMIsFloatKey",
                     PropertyList(commonFormat_ == AVAudioCommonFormat::pcmFormatFloat32
                                  || commonFormat_ == AVAudioCommonFormat::pcmFormatFloat64));
        settings.set("AVLinearPCMIsNonInterleaved", PropertyList(!interleaved_));
        settings.set("AVLinearPCMIsBigEndianKey", PropertyList(false));
        return settings;
    }

    // "<AVAudioFormat: 2 ch, 48000 Hz, Float32, deinterleaved>"
    std::string description() const
    {
        std::string rate = std::to_string(sampleRate_);
        rate.erase(rate.find_last_not_of('0') + 1);
        if (!rate.empty() && rate.back() == '.')
            rate.pop_back();
        std::string type;
        switch (commonFormat_) {
        case AVAudioCommonFormat::pcmFormatFloat32: type = "Float32"; break;
        case AVAudioCommonFormat::pcmFormatFloat64: type = "Float64"; break;
        case AVAudioCommonFormat::pcmFormatInt16: type = "Int16"; break;
        case AVAudioCommonFormat::pcmFormatInt32: type = "Int32"; break;
        case AVAudioCommonFormat::otherFormat: type = "other"; break;
        }
        return "<AVAudioFormat: " + std::to_string(channelCount_) + " ch, " + rate + " Hz, " + type
            + (interleaved_ ? ", interleaved>" : ", deinterleaved>");
    }

    friend bool operator==(const AVAudioFormat&, const AVAudioFormat&) = default;

private:
    AVAudioCommonFormat commonFormat_;
    double sampleRate_;
    AVAudioChannelCount channelCount_;
    bool interleaved_;
    std::optional<AVAudioChannelLayout> channelLayout_;
};

} // namespace platform
