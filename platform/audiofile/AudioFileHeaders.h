#pragma once
// What an audio file's own headers state about its sound, read from a few of its bytes at fixed
// places (never by decoding): where a WAV or CAF file's sound data lies and how long it is, where
// its chunks end, how many
// frames an MP3 file's Xing/Info or VBRI tag says it decodes to, how many frames a FLAC frame
// holds, and the rate and channels of an MPEG audio frame. Used by AVAudioFile only; every read
// stays inside the file as it was when opened.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::audiofile {

// The bytes of one opened file, up to the size it had when it was opened.
class FileBytes {
public:
    FileBytes(int descriptor, std::int64_t size) : descriptor_(descriptor), size_(size) {}

    std::int64_t size() const { return size_; }
    // Reads `count` bytes at `offset`; false when the file holds fewer there or cannot be read.
    bool read(std::int64_t offset, std::uint8_t* into, std::size_t count) const;

private:
    int descriptor_;
    std::int64_t size_;
};

// Where a WAV or CAF file's sound data begins, and its size in bytes as its header states it
// (empty when the header says it runs to the end of the file: a WAV size of 0 or 0xFFFFFFFF, as
// recorders write while they record, or a CAF size of -1). The RIFF, RIFX, RF64 and BW64 forms of
// WAV are read; empty when the chunks lead to no sound data.
struct SoundData {
    std::int64_t offset = 0;
    std::optional<std::int64_t> size;
};
std::optional<SoundData> soundData(const FileBytes& file);

// Where the chunks of a WAV or CAF file end: at the first bytes after a chunk that are no chunk
// (a chunk's type is four printable characters), or at the end of the file. Empty for other files
// and for more chunks than are followed.
std::optional<std::int64_t> chunksEnd(const FileBytes& file);

// The frames an MP3 file decodes to as its Xing/Info or VBRI tag states them: the tag's frame
// count times the samples a frame holds, less the encoder's delay and padding its LAME tag gives,
// trimmed as the decoder trims them. Empty when the file has no such tag or its frame count is not
// taken (the file is far longer than the tag says: files joined after encoding).
std::optional<std::int64_t> mp3StatedFrames(const FileBytes& file);

// The frames a FLAC frame decodes to, from the header at the start of `packet`; empty when the
// packet does not begin with a frame header.
std::optional<std::int64_t> flacFrameLength(const std::uint8_t* packet, std::size_t size);

// Whether `at` (with `size` bytes from there) begins with a FLAC frame header whose CRC-8 holds,
// or with an MPEG audio frame header: the places a raw stream's parser cuts a packet.
bool isFlacFrameHeader(const std::uint8_t* at, std::size_t size);
bool isMpegFrameHeader(const std::uint8_t* at, std::size_t size);

// Whether an MPEG audio packet begins with a frame header, after zero bytes the decoder skips.
bool beginsWithMpegFrameHeader(const std::uint8_t* packet, std::size_t size);

// The frames an MPEG audio packet decodes to: those of the frame whose header it begins with
// (after zero bytes, which the decoder skips) when it holds that whole frame, else 0: the bytes
// a parser hands out between or after frames, and free-format frames, which the decoder refuses.
std::int64_t mpegFrameLength(const std::uint8_t* packet, std::size_t size);

// The sample rate and channel count an MPEG audio frame header states.
struct FrameFormat {
    std::int64_t sampleRate = 0;
    std::uint32_t channelCount = 0;
};

// The format the MPEG audio frame header an MPEG audio packet begins with (after zero bytes)
// states; empty when it begins with none.
std::optional<FrameFormat> mpegFrameFormat(const std::uint8_t* packet, std::size_t size);

// The format the FLAC frame header at the start of `packet` states; empty when the packet does
// not begin with a frame header. A sample rate of 0: the header leaves it to STREAMINFO.
std::optional<FrameFormat> flacFrameFormat(const std::uint8_t* packet, std::size_t size);

// The frames (at 48 kHz) an Opus packet decodes to, from its table-of-contents byte; 0 for a
// packet the format does not allow (empty, longer than 120 ms, or framed wrongly), which the
// decoder refuses.
std::int64_t opusPacketLength(const std::uint8_t* packet, std::size_t size);

} // namespace platform::audiofile
