#include "platform/audiofile/AudioFileHeaders.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::audiofile {
namespace {

std::uint32_t littleEndian32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

std::uint64_t littleEndian64(const std::uint8_t* at)
{
    return std::uint64_t(littleEndian32(at)) | std::uint64_t(littleEndian32(at + 4)) << 32;
}

std::uint32_t bigEndian32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | std::uint32_t(at[3]);
}

bool isTag(const std::uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

std::uint64_t bigEndian64(const std::uint8_t* at)
{
    return std::uint64_t(bigEndian32(at)) << 32 | bigEndian32(at + 4);
}

// The chunks of a WAV or CAF file followed before giving up: far more than any writer puts in
// one, and few enough that following them costs nothing beside the demuxer's own reading.
constexpr int kMostChunks = 4096;

// A chunk's type is four printable characters ("fmt ", "data", "LIST"): what is not, is no chunk.
bool isChunkType(const std::uint8_t* at)
{
    return std::all_of(at, at + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// The sound data of a WAV or CAF file, and where its chunks end: at the first bytes after a chunk
// that are no chunk, where a chunk runs to the end of the file (sound data of no stated size) or
// past it (the file was cut), or at the end of the file. `end` is empty when there were more
// chunks than are followed.
struct ChunkWalk {
    std::optional<SoundData> soundData;
    std::optional<std::int64_t> end;
};

ChunkWalk walkChunks(const FileBytes& file)
{
    ChunkWalk walk;
    std::uint8_t form[12];
    if (!file.read(0, form, 8))
        return walk;
    const bool caf = isTag(form, "caff");
    if (!caf && (!file.read(0, form, sizeof form) || !isTag(form + 8, "WAVE")))
        return walk;
    const bool bigEndian = isTag(form, "RIFX");
    const bool wide = isTag(form, "RF64") || isTag(form, "BW64"); // sizes past 4 GiB in a "ds64" chunk
    if (!caf && !bigEndian && !wide && !isTag(form, "RIFF"))
        return walk;
    // A CAF chunk header is a type and a signed 64-bit size; a RIFF one a type and a 32-bit size,
    // chunks beginning on even offsets.
    const std::int64_t headerSize = caf ? 12 : 8;
    std::optional<std::int64_t> wideDataSize;
    std::int64_t at = caf ? 8 : 12;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        std::uint8_t header[12];
        if (!file.read(at, header, static_cast<std::size_t>(headerSize)) || !isChunkType(header)) {
            walk.end = std::min(at, file.size());
            return walk;
        }
        const std::int64_t body = at + headerSize;
        std::optional<std::int64_t> size;
        if (caf) {
            const auto stated = static_cast<std::int64_t>(bigEndian64(header + 4));
            if (stated >= 0)
                size = stated;
        } else {
            const std::uint32_t stated = bigEndian ? bigEndian32(header + 4) : littleEndian32(header + 4);
            size = stated;
            if (wide && chunk == 0 && isTag(header, "ds64")) { // the first chunk, as the demuxer reads it
                std::uint8_t sizes[16]; // the RIFF size, then the data size
                if (stated >= 24 && file.read(body, sizes, sizeof sizes) && littleEndian64(sizes + 8) <= INT64_MAX)
                    wideDataSize = static_cast<std::int64_t>(littleEndian64(sizes + 8));
            }
        }
        if (isTag(header, "data")) {
            if (caf) {
                constexpr std::int64_t kEditCount = 4; // before the sound data
                walk.soundData = SoundData{body + kEditCount, std::nullopt};
                if (size && *size >= kEditCount)
                    walk.soundData->size = *size - kEditCount;
                else
                    size.reset(); // -1: to the end of the file
            } else {
                walk.soundData = SoundData{body, std::nullopt};
                if (wide)
                    size = wideDataSize;
                else if (*size == 0 || *size == 0xFFFFFFFF)
                    size.reset(); // to the end of the file, as recorders write while they record
                walk.soundData->size = size;
            }
        }
        if (!size || *size > file.size() - body) {
            walk.end = file.size();
            return walk;
        }
        at = body + *size + (caf ? 0 : (*size & 1));
    }
    return walk;
}

// Where the first MPEG audio frame of an MP3 file begins: after the ID3v2 tags at its start, which
// the demuxer skips the same way.
std::int64_t firstMpegFrame(const FileBytes& file)
{
    std::int64_t at = 0;
    std::uint8_t tag[10];
    while (file.read(at, tag, sizeof tag) && std::memcmp(tag, "ID3", 3) == 0) {
        if (tag[3] == 0xFF || tag[4] == 0xFF || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
            break;
        const std::int64_t size = std::int64_t(tag[6]) << 21 | std::int64_t(tag[7]) << 14 | std::int64_t(tag[8]) << 7
                                  | std::int64_t(tag[9]);
        at += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
    }
    return at;
}

} // namespace

bool FileBytes::read(std::int64_t offset, std::uint8_t* into, std::size_t count) const
{
    if (offset < 0 || offset > size_ || static_cast<std::uint64_t>(size_ - offset) < count)
        return false;
    while (count > 0) {
        const ssize_t got = ::pread(descriptor_, into, count, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // an error, or the file shrank since it was opened
        into += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<SoundData> soundData(const FileBytes& file) { return walkChunks(file).soundData; }

std::optional<std::int64_t> chunksEnd(const FileBytes& file) { return walkChunks(file).end; }

std::optional<std::int64_t> mp3StatedFrames(const FileBytes& file)
{
    const std::int64_t frameStart = firstMpegFrame(file);
    std::uint8_t frame[4 + 32 + 120 + 36];
    std::memset(frame, 0, sizeof frame);
    if (!file.read(frameStart, frame, 4))
        return std::nullopt;
    const std::uint32_t header = bigEndian32(frame);
    const std::uint32_t version = (header >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const std::uint32_t layer = (header >> 17) & 3; // 1: layer III
    const std::uint32_t bitRate = (header >> 12) & 15;
    // The tags are read from a layer III frame of a fixed bit rate only, as the demuxer reads them.
    if (!isMpegFrameHeader(frame, 4) || layer != 1 || bitRate == 0)
        return std::nullopt;
    const bool lowSamplingFrequencies = version != 3;
    const bool mono = ((header >> 6) & 3) == 3;
    const std::int64_t framesPerFrame = lowSamplingFrequencies ? 576 : 1152;
    // The rest of the frame as far as the tags reach; a shorter file leaves zeros, which read as no tag.
    const std::int64_t available = std::min<std::int64_t>(sizeof frame, file.size() - frameStart);
    if (available > 4)
        (void)file.read(frameStart + 4, frame + 4, static_cast<std::size_t>(available - 4));

    std::int64_t frames = 0;
    std::int64_t statedBytes = 0;
    std::optional<std::int64_t> delay, padding;
    // The Xing or Info tag follows the frame's side information.
    const std::size_t sideInformation = lowSamplingFrequencies ? (mono ? 9 : 17) : (mono ? 17 : 32);
    const std::uint8_t* tag = frame + 4 + sideInformation;
    if (isTag(tag, "Xing") || isTag(tag, "Info")) {
        const std::uint32_t flags = bigEndian32(tag + 4);
        const std::uint8_t* next = tag + 8;
        if (flags & 1) {
            frames = bigEndian32(next);
            next += 4;
        }
        if (flags & 2) {
            statedBytes = bigEndian32(next);
            next += 4;
        }
        // The demuxer takes no frame count from a tag far shorter than the file: files joined
        // after encoding, the first one's tag heading them all.
        const std::int64_t rest = std::max<std::int64_t>(file.size() - (frameStart + 4), 0);
        if (rest > 0 && statedBytes > 0 && rest > statedBytes && rest - statedBytes > statedBytes >> 4)
            frames = 0;
        if (flags & 4)
            next += 100; // the table of contents
        if (flags & 8)
            next += 4; // the quality
        // The LAME tag: the encoder's name, 12 bytes of settings, then its delay and padding.
        const std::uint8_t* encoder = next;
        const std::uint8_t* delays = next + 9 + 12;
        if (isTag(encoder, "LAME") || isTag(encoder, "Lavf") || isTag(encoder, "Lavc")) {
            const std::uint32_t both = std::uint32_t(delays[0]) << 16 | std::uint32_t(delays[1]) << 8 | delays[2];
            delay = both >> 12;
            padding = both & 0xFFF;
        }
    }
    // A VBRI tag sits 32 bytes after the frame header whatever the channels.
    const std::uint8_t* vbri = frame + 4 + 32;
    if (isTag(vbri, "VBRI") && vbri[4] == 0 && vbri[5] == 1) {
        statedBytes = bigEndian32(vbri + 10);
        frames = bigEndian32(vbri + 14);
    }
    if (frames <= 0)
        return std::nullopt;
    std::int64_t decoded = frames * framesPerFrame;
    if (delay) {
        // The decoder's own delay of 529 frames comes on top of the encoder's; the padding is cut
        // from where the encoder's frames end in the decoder's output, and only as far as it goes
        // past that delay.
        constexpr std::int64_t kDecoderDelay = 528 + 1;
        decoded -= *delay + kDecoderDelay + std::max<std::int64_t>(*padding - kDecoderDelay, 0);
    }
    return std::max<std::int64_t>(decoded, 0);
}

namespace {
// Where the fields after a FLAC frame header's frame number begin: the number is coded in one to
// seven bytes from byte 4, as UTF-8 codes characters. Empty for a lead byte no such code has.
std::optional<std::size_t> afterFlacFrameNumber(std::uint8_t lead)
{
    int more = 0;
    while (more < 8 && (lead & (0x80 >> more)) != 0)
        ++more;
    if (more == 1 || more == 8)
        return std::nullopt;
    return 5 + static_cast<std::size_t>(more > 0 ? more - 1 : 0);
}
} // namespace

std::optional<std::int64_t> flacFrameLength(const std::uint8_t* packet, std::size_t size)
{
    if (size < 5 || packet[0] != 0xFF || (packet[1] & 0xFE) != 0xF8)
        return std::nullopt;
    const int code = packet[2] >> 4;
    const std::optional<std::size_t> after = afterFlacFrameNumber(packet[4]);
    if (!after)
        return std::nullopt;
    const std::size_t at = *after;
    if (code == 6 && at + 1 <= size)
        return std::int64_t(packet[at]) + 1;
    if (code == 7 && at + 2 <= size)
        return (std::int64_t(packet[at]) << 8 | packet[at + 1]) + 1;
    if (code == 1)
        return 192;
    if (code >= 2 && code <= 5)
        return std::int64_t(576) << (code - 2);
    if (code >= 8)
        return std::int64_t(256) << (code - 8);
    return std::nullopt;
}

bool isFlacFrameHeader(const std::uint8_t* at, std::size_t size)
{
    if (size < 6 || at[0] != 0xFF || (at[1] & 0xFE) != 0xF8)
        return false;
    const int blockCode = at[2] >> 4, rateCode = at[2] & 15, channels = at[3] >> 4, bitsCode = (at[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 15 || channels > 10 || bitsCode == 3 || (at[3] & 1) != 0)
        return false;
    const std::optional<std::size_t> afterNumber = afterFlacFrameNumber(at[4]);
    if (!afterNumber)
        return false;
    std::size_t length = *afterNumber;
    length += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    length += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (length >= size)
        return false;
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= at[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc == at[length];
}

bool isMpegFrameHeader(const std::uint8_t* at, std::size_t size)
{
    if (size < 4)
        return false;
    const std::uint32_t header = bigEndian32(at);
    return (header & 0xFFE00000) == 0xFFE00000 && ((header >> 19) & 3) != 1 && ((header >> 17) & 3) != 0
           && ((header >> 12) & 15) != 15 && ((header >> 10) & 3) != 3;
}

namespace {
std::size_t leadingZeros(const std::uint8_t* packet, std::size_t size)
{
    std::size_t zeros = 0;
    while (zeros < size && packet[zeros] == 0)
        ++zeros;
    return zeros;
}

// The sample rate an MPEG audio frame header states.
std::int64_t mpegSampleRate(std::uint32_t header)
{
    const std::uint32_t version = (header >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: none
    static constexpr std::int64_t kRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5
    return kRates[(header >> 10) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
}
} // namespace

bool beginsWithMpegFrameHeader(const std::uint8_t* packet, std::size_t size)
{
    const std::size_t zeros = leadingZeros(packet, size);
    return isMpegFrameHeader(packet + zeros, size - zeros);
}

std::int64_t mpegFrameLength(const std::uint8_t* packet, std::size_t size)
{
    const std::size_t zeros = leadingZeros(packet, size);
    packet += zeros;
    size -= zeros;
    if (!isMpegFrameHeader(packet, size))
        return 0;
    const std::uint32_t header = bigEndian32(packet);
    const std::uint32_t version = (header >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: none
    const std::uint32_t layer = (header >> 17) & 3;   // 3: I, 2: II, 1: III, 0: none
    const std::uint32_t bitRateIndex = (header >> 12) & 15;
    const bool mpeg1 = version == 3;
    static constexpr int kBitRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 and 2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 and 2.5 layers II, III
    };
    const int table = mpeg1 ? 3 - static_cast<int>(layer) : (layer == 3 ? 3 : 4);
    const std::int64_t bitRate = std::int64_t(kBitRates[table][bitRateIndex]) * 1000;
    const std::int64_t rate = mpegSampleRate(header);
    const std::int64_t padding = (header >> 9) & 1;
    const std::int64_t frames = layer == 3 ? 384 : (layer == 1 && !mpeg1) ? 576 : 1152;
    if (bitRate == 0)
        return 0; // free format: the decoder takes none
    const std::int64_t bytes =
        layer == 3 ? (12 * bitRate / rate + padding) * 4 : frames / 8 * bitRate / rate + padding;
    return static_cast<std::int64_t>(size) >= bytes ? frames : 0;
}

std::optional<FrameFormat> mpegFrameFormat(const std::uint8_t* packet, std::size_t size)
{
    const std::size_t zeros = leadingZeros(packet, size);
    packet += zeros;
    size -= zeros;
    if (!isMpegFrameHeader(packet, size))
        return std::nullopt;
    const std::uint32_t header = bigEndian32(packet);
    FrameFormat format;
    format.sampleRate = mpegSampleRate(header);
    format.channelCount = ((header >> 6) & 3) == 3 ? 1 : 2; // mode 3: a single channel
    return format;
}

std::optional<FrameFormat> flacFrameFormat(const std::uint8_t* packet, std::size_t size)
{
    if (!isFlacFrameHeader(packet, size))
        return std::nullopt;
    const int blockCode = packet[2] >> 4, rateCode = packet[2] & 15, channels = packet[3] >> 4;
    // Rates 12–14 follow the frame number and the block size's own bytes.
    const std::size_t at = *afterFlacFrameNumber(packet[4]) + (blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0);
    static constexpr std::int64_t kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                                22050, 24000, 32000,  44100,  48000, 96000};
    FrameFormat format;
    if (rateCode < 12)
        format.sampleRate = kRates[rateCode];
    else if (rateCode == 12)
        format.sampleRate = std::int64_t(packet[at]) * 1000;
    else
        format.sampleRate = (std::int64_t(packet[at]) << 8 | packet[at + 1]) * (rateCode == 13 ? 1 : 10);
    format.channelCount = channels < 8 ? static_cast<std::uint32_t>(channels) + 1 : 2; // 8–10: stereo, coded jointly
    return format;
}

std::int64_t opusPacketLength(const std::uint8_t* packet, std::size_t size)
{
    if (size < 1)
        return 0;
    const int configuration = packet[0] >> 3;
    // Frame durations in 48 kHz frames: SILK 10–60 ms, hybrid 10–20 ms, CELT 2.5–20 ms.
    static constexpr std::int64_t kSilk[4] = {480, 960, 1920, 2880};
    static constexpr std::int64_t kHybrid[2] = {480, 960};
    static constexpr std::int64_t kCelt[4] = {120, 240, 480, 960};
    const std::int64_t frame = configuration < 12   ? kSilk[configuration % 4]
                               : configuration < 16 ? kHybrid[configuration % 2]
                                                    : kCelt[configuration % 4];
    constexpr std::int64_t kMostFrames = 5760; // 120 ms
    switch (packet[0] & 3) {
    case 0:
        return frame;
    case 1: // two frames of one size
        return (size - 1) % 2 == 0 ? 2 * frame : 0;
    case 2: { // two frames, the first one's size given in one or two bytes
        if (size < 2)
            return 0;
        const std::size_t lengthBytes = packet[1] < 252 ? 1 : 2;
        if (size < 1 + lengthBytes)
            return 0;
        const std::size_t first = lengthBytes == 1 ? packet[1] : std::size_t(packet[2]) * 4 + packet[1];
        return 1 + lengthBytes + first <= size ? 2 * frame : 0;
    }
    default: { // a frame count follows
        if (size < 2)
            return 0;
        const std::int64_t frames = (packet[1] & 0x3F) * frame;
        return frames > 0 && frames <= kMostFrames ? frames : 0;
    }
    }
}

} // namespace platform::audiofile
