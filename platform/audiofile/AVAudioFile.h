#pragma once
// An audio file opened for reading, decoded with FFmpeg (libavformat, libavcodec, libswresample).
//
// The processing format is deinterleaved 32-bit float at the file's own sample rate and channel
// count. Reading is gapless: the encoder's priming frames at the start and its padding at the end
// are trimmed, so `length()` and the frames read are exactly those the encoder was given (for AAC
// in an .m4a, as the file's edit list records them). An edit list that claims more frames than the
// stream's packets hold is held to what they hold, so every position up to `length()` can be read.
//
// Decoding runs on the caller's thread; it allocates and does file I/O, so it never belongs on the
// render thread. One object serves one reader at a time.

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/avfaudio/AVAudioFormat.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

// The platform's codes for a file error it cannot name more closely ('wht?') and for a file whose
// data it cannot use ('dta?').
inline constexpr std::int64_t kAudioFileUnspecifiedError = 0x7768743F;
inline constexpr std::int64_t kAudioFileInvalidFileError = 0x6474613F;

class AVAudioFile {
public:
    // Opens `url` for reading. Throws NSErrorException when the file is missing, unreadable, holds no
    // audio stream or its decoder cannot be opened. [any thread but the render thread]
    explicit AVAudioFile(const std::filesystem::path& url);
    ~AVAudioFile();
    AVAudioFile(const AVAudioFile&) = delete;
    AVAudioFile& operator=(const AVAudioFile&) = delete;

    // [any thread]
    const std::filesystem::path& url() const;
    // Frames per second of the processing format. [any thread]
    double sampleRate() const;
    // Channels of the processing format. [any thread]
    std::uint32_t channelCount() const;
    // Deinterleaved 32-bit float at the file's rate and channel count. [any thread]
    AVAudioFormat processingFormat() const { return AVAudioFormat(sampleRate(), channelCount()); }
    // The file's length in frames, priming and padding excluded; never more than the stream's
    // packets hold. [any thread]
    std::int64_t length() const;

    // The frame the next read starts at. [any thread] The reader's thread only.
    std::int64_t framePosition() const;
    // Moves the read position (clamped to 0 … length()). [any thread but the render thread] The reader's thread only.
    void setFramePosition(std::int64_t frame);

    // Decodes up to `frameCount` frames from the read position into `channels` (channelCount()
    // pointers, each with room for `frameCount` floats) and advances the position. Returns the
    // frames written: fewer than asked only at the end of the file. Throws NSErrorException when the
    // data cannot be decoded. [any thread but the render thread] The reader's thread only.
    std::uint32_t read(float* const* channels, std::uint32_t frameCount);

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
};

} // namespace platform
