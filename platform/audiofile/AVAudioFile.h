#pragma once
// An audio file opened for reading, decoded with FFmpeg (libavformat, libavcodec, libswresample).
//
// The processing format is deinterleaved 32-bit float at the file's own sample rate and channel
// count. Reading is gapless: the encoder's priming frames at the start and its padding at the end
// are trimmed, so `length()` and the frames read are exactly those the encoder was given (for AAC
// in an .m4a, as the file's edit list records them). The length is what the file decodes to: an
// edit list that claims more frames than the stream's packets decode to is held to what they
// decode to, so every position up to `length()` can be read.
//
// Opening costs little beside the file's size: the length is found without decoding wherever the
// file states it exactly (PCM from the size of its sound data, an AIFF file's frame count, FLAC's
// STREAMINFO, an MP3 file's Xing and LAME tags, a movie's sample tables) and otherwise by reading
// the packets without decoding them (FLAC and MPEG audio frame headers, Opus tables of contents,
// durations). Only packets nothing measures (ALAC in a CAF file) are decoded to count them, and
// never more than a few thousand frames for each byte read. A raw FLAC or MP3 stream ends where
// 16 MiB after its headers hold no frame header (a tail of zeros is no audio, however long), and
// MPEG audio or Opus packets the decoder takes none of (bytes between frames, a joined file's
// tag, a packet the format forbids) count nothing and are passed over.
//
// Only a regular local file is read, through the descriptor opened at construction: moving back
// and every further reader (newReader()) read that same file, even once another file has been
// renamed over its path, and only as many of its bytes as it had when it was opened (a file still
// growing is read as it was; one that shrinks since ends where it ends now). Only the container
// formats below are read; each is one local file that names no other (playlists, concatenation
// lists and the like are refused, and no other file or protocol is ever opened on a file's
// behalf).
//
// Decoding runs on the caller's thread; it allocates and does file I/O, so it never belongs on the
// render thread. One object serves one reader at a time.

#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/avfaudio/AVAudioFormat.h"
#include "platform/avfaudio/AVAudioRenderGraph.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

// The platform's codes for a file error it cannot name more closely ('wht?') and for a file whose
// data it cannot use ('dta?').
inline constexpr std::int64_t kAudioFileUnspecifiedError = 0x7768743F;
inline constexpr std::int64_t kAudioFileInvalidFileError = 0x6474613F;
// The platform's codes for a file of a kind it does not read ('typ?') and for audio in a format it
// does not take ('fmt?').
inline constexpr std::int64_t kAudioFileUnsupportedFileTypeError = 0x7479703F;
inline constexpr std::int64_t kAudioFileUnsupportedDataFormatError = 0x666D743F;

// The container formats read, by FFmpeg's demuxer names: the .m4a/.mp4/.mov family the
// demonstration loops and the platform's own encoders write, and the single-file formats the
// platform's file reader also reads (WAV, AIFF, CAF, FLAC, MP3). Each is one local file whose
// frames are all inside it.
inline constexpr const char* kAudioFileReadFormats[] = {"mov", "mp4", "m4a", "wav", "aiff", "caf", "flac", "mp3"};

// Sample rates a file may have: those the engine renders (8 kHz telephony to 768 kHz
// high-resolution PCM). The engine converts a file's rate to its output's by a ratio that sizes
// its buffers, so a header claiming another rate is refused at open.
inline constexpr double kAudioFileMinimumSampleRate = AVAudioRenderGraph::kMinimumSampleRate;
inline constexpr double kAudioFileMaximumSampleRate = AVAudioRenderGraph::kMaximumSampleRate;
// Channels a file may have: the most the converter to the processing format takes (libswresample's
// limit). A header claiming more would size every reader's buffers and no frame could be read.
inline constexpr std::uint32_t kAudioFileMaximumChannelCount = 64;

class AVAudioFile {
public:
    // Opens `url` for reading. Throws NSErrorException when the file is missing, unreadable, not a
    // regular file, not in one of kAudioFileReadFormats, holds no audio stream, its decoder cannot
    // be opened, its sample rate or channel count is outside the ranges above, or its frames must
    // be counted by decoding and they cannot be (or decode to more than their bytes can hold).
    // [any thread but the render thread]
    explicit AVAudioFile(const std::filesystem::path& url);
    ~AVAudioFile();
    AVAudioFile(const AVAudioFile&) = delete;
    AVAudioFile& operator=(const AVAudioFile&) = delete;

    // A reader of its own of the file this object opened (not of whatever is at url() now), at frame
    // 0, with the same format and length. Throws NSErrorException when that file no longer reads in
    // this format (it was written over in place). [any thread but the render thread] Also while
    // another thread reads this object: it uses only what never changes after opening.
    std::unique_ptr<AVAudioFile> newReader() const;

    // [any thread]
    const std::filesystem::path& url() const;
    // Frames per second of the processing format. [any thread]
    double sampleRate() const;
    // Channels of the processing format. [any thread]
    std::uint32_t channelCount() const;
    // Deinterleaved 32-bit float at the file's rate and channel count. [any thread]
    AVAudioFormat processingFormat() const { return AVAudioFormat(sampleRate(), channelCount()); }
    // The file's length in frames, priming and padding excluded: what its packets decode to, never
    // more. For a file cut short — it ends before the length its container states exactly (a WAV,
    // AIFF or CAF file's data size or frame count, FLAC's STREAMINFO, an MP3 file's Xing and LAME
    // tags, a movie's sample tables) — it is that stated length, and read() reports the cut where
    // the frames end. A file whose container states no exact length (an MP3 file without a Xing
    // tag) is as long as what it decodes to. MPEG audio, or FLAC whose STREAMINFO states no total,
    // whose frame headers change their rate or channel count (files joined byte for byte) ends
    // where they change, and read() there reports the change. [any thread]
    std::int64_t length() const;

    // The frame the next read starts at. [any thread] The reader's thread only.
    std::int64_t framePosition() const;
    // Moves the read position (clamped to 0 … length()); a move back reads the opened file from its
    // start again. Throws NSErrorException when the frames on the way cannot be decoded (the position
    // is then where they stop), and when a move back finds the file written over in place so that
    // it no longer opens in the format it had: the reader then holds no frames any more — the
    // position stays, and every later read and move throws that error.
    // [any thread but the render thread] The reader's thread only.
    void setFramePosition(std::int64_t frame);

    // Decodes up to `frameCount` frames from the read position into `channels` (channelCount()
    // pointers, each with room for `frameCount` floats) and advances the position. Returns the
    // frames written: fewer than asked only at length() or where an error stops them. Throws
    // NSErrorException when the data cannot be decoded, when the file ends before length() (it was
    // cut short, between packets or inside one: "The audio file was cut short"), when the stream
    // changes its channel count or sample rate, and after a failed move back. A read that meets
    // such an error after writing frames returns them, and the next read (of any count, 0 too)
    // throws the error, so no frame before it is lost. Bytes after a WAV file's last whole frame
    // are no frame. [any thread but the render thread] The reader's thread only.
    std::uint32_t read(float* const* channels, std::uint32_t frameCount);

private:
    struct Decoder;
    explicit AVAudioFile(std::unique_ptr<Decoder> decoder);
    std::unique_ptr<Decoder> decoder_;
};

} // namespace platform
