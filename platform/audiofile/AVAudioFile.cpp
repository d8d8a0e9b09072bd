#include "platform/audiofile/AVAudioFile.h"

#include "platform/audiofile/AudioFileHeaders.h"
#include "platform/foundation/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

NSErrorException fileError(const std::string& what, int code)
{
    return NSErrorException(NSError{NSOSStatusErrorDomain, code, what + " (" + ffmpegErrorText(code) + ")"});
}

// A file refused for what it is rather than for a failure along the way.
NSErrorException refusal(const std::string& what, std::int64_t code)
{
    return NSErrorException(NSError{NSOSStatusErrorDomain, code, what});
}

// Whether one of the demuxer's names (a comma-separated list, "mov,mp4,m4a,3gp,3g2,mj2") is one
// of the formats read.
bool isReadFormat(std::string_view names)
{
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        for (const char* read : kAudioFileReadFormats)
            if (name == read)
                return true;
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return false;
}

// The .mov/.mp4/.m4a family: the sample tables in its index give every packet's place, size and
// duration, and its edit list the exact, trimmed frame count.
bool isMovie(const AVFormatContext* format)
{
    const std::string name = format->iformat->name;
    return name.find("mp4") != std::string::npos || name.find("mov") != std::string::npos;
}

// A demuxer asking to open another file (a playlist's segments, a movie's external data, a list's
// entries) is refused: a file is read from its own bytes only.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

bool isMpegAudio(AVCodecID codec)
{
    return codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3;
}

// Why frames of `rate` and `channels` cannot be read in a stream that opened at `streamRate` with
// `streamChannels`: its format changed there (joined MP3 files of 44.1 and 48 kHz, say), and they
// would play at another pitch and speed or in other channels. Empty for frames in the stream's format.
std::optional<NSError> formatChange(std::int64_t rate, std::uint32_t channels, double streamRate,
                                    std::uint32_t streamChannels)
{
    if (channels != streamChannels)
        return fileError("The audio stream changed its channel count", AVERROR_INVALIDDATA).error();
    if (rate != static_cast<std::int64_t>(streamRate))
        return fileError("The audio stream changed its sample rate", AVERROR_INVALIDDATA).error();
    return std::nullopt;
}

// The regular file at a path, as it was when opened: every pass over it reads through this
// descriptor, never through the path again, and no further than the size it had then (a file
// still being written, or a "to the end" header over a growing file, is read as it was).
class OpenedFile {
public:
    explicit OpenedFile(const std::filesystem::path& path) : path_(path), file_(opened(path)) {}

    int descriptor() const { return file_.descriptor(); }
    const std::filesystem::path& path() const { return path_; }
    // The file's size when it was opened: what is read of it, however it grows later.
    std::int64_t size() const { return static_cast<std::int64_t>(file_.size()); }
    audiofile::FileBytes bytes() const { return {descriptor(), size()}; }

private:
    // A FIFO or a device at the path is refused, not waited on.
    static RegularFile opened(const std::filesystem::path& path)
    {
        RegularFile::Failure failure{};
        int errorNumber = 0;
        auto file = RegularFile::open(path, &failure, nullptr, &errorNumber);
        if (file)
            return std::move(*file);
        if (failure == RegularFile::Failure::cannotOpen || errorNumber == EISDIR)
            throw fileError("The audio file could not be opened", AVERROR(errorNumber));
        throw refusal("The audio file could not be opened (it is not a regular file)",
                      kAudioFileUnsupportedFileTypeError);
    }

    std::filesystem::path path_;
    RegularFile file_;
};

// Where one pass stands in the opened file. Passes share the descriptor and keep their own offset
// (pread), so readers on different threads never move each other.
struct Cursor {
    int descriptor;
    std::int64_t end; // the file's size when it was opened
    std::int64_t offset = 0;
    // Set for raw FLAC and MPEG audio streams once their headers are read: where the last frame
    // header read lies (or the last place moved to). Bytes far longer than any frame without a
    // frame header hold no frame, and the stream ends before them (see kMostBytesWithoutSync).
    enum class Sync { none, flac, mpeg } sync = Sync::none;
    std::int64_t lastSync = 0;
};

// Without this end a raw stream's parser walks a tail without frames to the end of the file,
// however large: minutes for gigabytes of an MP3 file's tail, and FFmpeg's FLAC parser aborts the
// process once the one packet it grows there passes 512 MiB. A FLAC frame holds at most 2 MiB, an
// MPEG audio frame a few kilobytes; what may lie between frames (a tag of joined files, a
// picture) stays far below this.
constexpr std::int64_t kMostBytesWithoutSync = std::int64_t(16) << 20;

// Where in `buffer` the last frame header of `sync`'s kind begins; null where none does.
const std::uint8_t* lastFrameHeader(Cursor::Sync sync, const std::uint8_t* buffer, std::size_t size)
{
    for (std::size_t end = size; end > 0;) {
        const auto* candidate = static_cast<const std::uint8_t*>(::memrchr(buffer, 0xFF, end));
        if (!candidate)
            return nullptr;
        const auto rest = static_cast<std::size_t>(buffer + size - candidate);
        if (sync == Cursor::Sync::flac ? audiofile::isFlacFrameHeader(candidate, rest)
                                       : audiofile::isMpegFrameHeader(candidate, rest))
            return candidate;
        end = static_cast<std::size_t>(candidate - buffer);
    }
    return nullptr;
}

int readFromCursor(void* opaque, std::uint8_t* buffer, int size)
{
    Cursor& cursor = *static_cast<Cursor*>(opaque);
    if (cursor.offset >= cursor.end)
        return AVERROR_EOF;
    if (cursor.sync != Cursor::Sync::none && cursor.offset - cursor.lastSync > kMostBytesWithoutSync) {
        cursor.end = cursor.offset; // the stream ends here
        return AVERROR_EOF;
    }
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, cursor.end - cursor.offset));
    while (true) {
        const ssize_t got = ::pread(cursor.descriptor, buffer, wanted, cursor.offset);
        if (got > 0) {
            if (cursor.sync != Cursor::Sync::none)
                if (const std::uint8_t* header = lastFrameHeader(cursor.sync, buffer, static_cast<std::size_t>(got)))
                    cursor.lastSync = cursor.offset + (header - buffer);
            cursor.offset += got;
            return static_cast<int>(got);
        }
        if (got == 0)
            return AVERROR_EOF; // the file shrank since it was opened: it ends here
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t seekCursor(void* opaque, std::int64_t offset, int whence)
{
    Cursor& cursor = *static_cast<Cursor*>(opaque);
    // Offsets come from the file's own bytes (a chunk table, a box size): an impossible one is an
    // error, never an overflow.
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return cursor.end;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        if (__builtin_add_overflow(cursor.offset, offset, &target))
            return AVERROR(EINVAL);
        break;
    case SEEK_END:
        if (__builtin_add_overflow(cursor.end, offset, &target))
            return AVERROR(EINVAL);
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    cursor.offset = target;
    cursor.lastSync = target;
    return target;
}

// One pass over the opened file: its demuxer, the audio stream's decoder and the converter to
// deinterleaved float. Moving back starts a new pass: after a seek the demuxers do not apply the
// encoder's priming again, and the first frames would come back as the encoder's lead-in.
struct Pass {
    static constexpr int kIOBufferSize = 32768;

    std::shared_ptr<const OpenedFile> file;
    Cursor cursor;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    int converterInput = AV_SAMPLE_FMT_NONE; // the sample format `converter` takes
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // Each stream's duration as the demuxer read it from the headers alone, before any packet
    // (AV_NOPTS_VALUE where they state none).
    std::vector<std::int64_t> declaredDurations;
    int bytesPerFrame = 0; // of PCM, whose packets hold whole frames of this size; 0 for coded audio
    bool packetsTaken = false; // packets were read past those the stream analysis buffered
    bool inputEnded = false; // the demuxer ran dry and the decoder was told
    bool cutMet = false; // the file ended inside a packet, or its last packet did not decode
    bool lastPacketReachesTheEnd = false; // the last packet sent ends where the file ends
    std::int64_t lastPacketPosition = -1; // where in the file the audio stream's last packet so far was
    std::int64_t bytesDecoded = 0; // of the packets sent to the decoder
    double openedRate = 0; // the stream's rate and channel count when the pass was opened
    std::uint32_t openedChannels = 0;

    explicit Pass(std::shared_ptr<const OpenedFile> opened)
        : file(std::move(opened)), cursor{file->descriptor(), file->size()}
    {
        try {
            open();
        } catch (...) {
            close();
            throw;
        }
    }
    ~Pass() { close(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    const AVStream* audio() const { return format->streams[stream]; }
    double sampleRate() const { return codec->sample_rate; }
    std::uint32_t channelCount() const { return static_cast<std::uint32_t>(std::max(codec->ch_layout.nb_channels, 0)); }

    void open()
    {
        // Every failure reaches the caller as an NSErrorException; FFmpeg's own console messages about
        // the same failures would only repeat them on standard error.
        static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
        (void)quiet;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIOBufferSize));
        if (buffer)
            io = avio_alloc_context(buffer, kIOBufferSize, 0, &cursor, readFromCursor, nullptr, seekCursor);
        if (!io) {
            av_free(buffer);
            throw fileError("The audio file could not be opened", AVERROR(ENOMEM));
        }
        // The container is chosen here, before any demuxer reads a header: a playlist's demuxer would
        // already open the files it names (and a live one reload for ever).
        const AVInputFormat* container = nullptr;
        int status = av_probe_input_buffer2(io, &container, file->path().c_str(), nullptr, 0, 0);
        if (status < 0)
            throw fileError("The audio file could not be opened", status);
        if (!isReadFormat(container->name))
            throw refusal(std::string("The file is not in an audio file format that is read (") + container->name + ")",
                          kAudioFileUnsupportedFileTypeError);
        endWhereTheChunksEnd(container->name);
        format = avformat_alloc_context();
        if (!format)
            throw fileError("The audio file could not be opened", AVERROR(ENOMEM));
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->io_open = refuseOtherFiles;
        status = avformat_open_input(&format, file->path().c_str(), container, nullptr);
        if (status < 0)
            throw fileError("The audio file could not be opened", status);
        for (unsigned i = 0; i < format->nb_streams; ++i)
            declaredDurations.push_back(format->streams[i]->duration);
        // The headers (tags, pictures, metadata) are read: from here on the stream is frames.
        const std::string_view name = container->name;
        cursor.sync = name == "flac" ? Cursor::Sync::flac : name == "mp3" ? Cursor::Sync::mpeg : Cursor::Sync::none;
        cursor.lastSync = cursor.offset;
        status = avformat_find_stream_info(format, nullptr);
        if (status < 0)
            throw fileError("The audio file's streams could not be read", status);
        const AVCodec* decoderCodec = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
        if (stream < 0)
            throw fileError("The file holds no audio that can be decoded", stream);
        codec = avcodec_alloc_context3(decoderCodec);
        if (!codec)
            throw fileError("The audio decoder could not be created", AVERROR(ENOMEM));
        status = avcodec_parameters_to_context(codec, audio()->codecpar);
        if (status >= 0)
            status = avcodec_open2(codec, decoderCodec, nullptr);
        if (status < 0)
            throw fileError("The audio decoder could not be opened", status);
        openedRate = sampleRate();
        openedChannels = channelCount();
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            throw fileError("The audio decoder could not be created", AVERROR(ENOMEM));
        const AVCodecID id = audio()->codecpar->codec_id;
        const int bits = av_get_exact_bits_per_sample(id) > 0 ? av_get_bits_per_sample(id) : 0;
        if (bits > 0 && bits % 8 == 0)
            bytesPerFrame = bits / 8 * std::max(audio()->codecpar->ch_layout.nb_channels, 0);
    }

    // A WAV or CAF file is read no further than its chunks: the demuxer would otherwise walk what
    // follows in steps of 8 or 12 bytes for chunks to read (its metadata), whatever its size —
    // half a minute for each gigabyte of a sparse file.
    void endWhereTheChunksEnd(std::string_view container)
    {
        if (container == "wav" || container == "caf")
            if (const std::optional<std::int64_t> end = audiofile::chunksEnd(file->bytes()))
                cursor.end = std::min(cursor.end, *end);
    }

    void close()
    {
        swr_free(&converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format); // leaves the I/O context, which is ours
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // The audio stream's next packet in `packet`, read without decoding; null at the end of the file.
    AVPacket* nextPacket()
    {
        packetsTaken = true;
        while (true) {
            av_packet_unref(packet);
            const int status = av_read_frame(format, packet);
            if (status == AVERROR_EOF)
                return nullptr;
            if (status < 0)
                throw fileError("The audio file could not be read", status);
            if (packet->stream_index == stream)
                return packet;
        }
    }

    // Decodes the next frame into `frame`; false at the end of the stream, and where the file was
    // cut (cutMet).
    bool decodeFrame()
    {
        while (true) {
            int status = avcodec_receive_frame(codec, frame);
            if (status == 0)
                return true;
            if (status == AVERROR_EOF)
                return false;
            if (status != AVERROR(EAGAIN))
                return failedToDecode(status);
            if (inputEnded)
                return false;
            if (!nextPacket()) {
                endInput();
                continue;
            }
            lastPacketPosition = packet->pos;
            lastPacketReachesTheEnd = packet->pos >= 0 && packet->pos + packet->size >= cursor.end;
            if (lastPacketReachesTheEnd && bytesPerFrame == 0 && isShortOfItsSize(*packet)) {
                // What is left of a coded packet is no packet: the file was cut here.
                cutMet = true;
                endInput();
                continue;
            }
            if (bytesPerFrame > 0)
                av_shrink_packet(packet, packet->size - packet->size % bytesPerFrame); // a partial frame is no frame
            if (packet->size == 0 || isNoFrame(*packet))
                continue;
            if (std::optional<NSError> change = changedFormat(*packet)) {
                av_packet_unref(packet);
                throw NSErrorException(std::move(*change));
            }
            bytesDecoded += packet->size;
            status = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (status < 0 && status != AVERROR(EAGAIN))
                return failedToDecode(status);
        }
    }

    // Whether a packet of MPEG audio or Opus is none the decoder takes (the bytes a parser hands
    // out between or after frames, a packet the format does not allow): the length counts it as
    // nothing, and reading passes over it alike. (An MPEG audio frame cut short is still sent: the
    // decoder gives what it can of the last one, as a cut file's read reports.)
    bool isNoFrame(const AVPacket& read) const
    {
        const AVCodecID id = format->streams[stream]->codecpar->codec_id;
        const auto size = static_cast<std::size_t>(read.size);
        if (isMpegAudio(id))
            return !audiofile::beginsWithMpegFrameHeader(read.data, size);
        if (id == AV_CODEC_ID_OPUS)
            return audiofile::opusPacketLength(read.data, size) == 0;
        return false;
    }

    // Why an MPEG audio or FLAC packet cannot be read in this stream: its frame header states
    // another rate or channel count than the stream opened with. Found from the header, before
    // decoding: the MPEG audio decoder labels the first frame after a change of rate with the rate
    // before it, and a length counted from FLAC frame headers ends where reading does.
    std::optional<NSError> changedFormat(const AVPacket& read) const
    {
        const AVCodecID id = format->streams[stream]->codecpar->codec_id;
        const auto size = static_cast<std::size_t>(read.size);
        std::optional<audiofile::FrameFormat> stated;
        if (isMpegAudio(id))
            stated = audiofile::mpegFrameFormat(read.data, size);
        else if (id == AV_CODEC_ID_FLAC)
            stated = audiofile::flacFrameFormat(read.data, size);
        if (!stated)
            return std::nullopt;
        const std::int64_t rate = stated->sampleRate > 0 ? stated->sampleRate : static_cast<std::int64_t>(openedRate);
        return formatChange(rate, stated->channelCount, openedRate, openedChannels);
    }

    // Whether the container says this packet is longer than what was read of it: its index entry
    // gives more bytes, or (without one) the demuxer marked its read as short. MPEG audio frames
    // (in a WAV file) are cut from the demuxer's reads by a parser and carry the mark of the read
    // they came from, whole frames too: they go to the decoder, which gives what it can of one
    // cut short (isNoFrame()).
    bool isShortOfItsSize(const AVPacket& read) const
    {
        AVStream* audio = format->streams[stream];
        const int at = av_index_search_timestamp(audio, read.dts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* entry = at >= 0 ? avformat_index_get_entry(audio, at) : nullptr;
        if (entry && entry->pos == read.pos && entry->size > 0)
            return entry->size > read.size;
        return (read.flags & AV_PKT_FLAG_CORRUPT) != 0 && !isMpegAudio(audio->codecpar->codec_id);
    }

    void endInput()
    {
        inputEnded = true;
        avcodec_send_packet(codec, nullptr); // drain what the decoder still holds
    }

    // A packet that does not decode where the file ends is where it was cut (the rest of a FLAC
    // frame, say); anywhere else the data is damaged.
    bool failedToDecode(int status)
    {
        if (!lastPacketReachesTheEnd)
            throw fileError("The audio data could not be decoded", status);
        cutMet = true;
        inputEnded = true;
        return false;
    }

    // Whether the demuxer handed out the audio stream's packets up to the last its index names;
    // a file cut short ends before, and the demuxer reports that as a plain end.
    bool reachedTheIndexEnd() const
    {
        AVStream* stream_ = format->streams[stream];
        const int count = avformat_index_get_entries_count(stream_);
        if (count <= 0)
            return true;
        const AVIndexEntry* last = avformat_index_get_entry(stream_, count - 1);
        return !last || lastPacketPosition >= last->pos;
    }
};

// The frames a stream's packets give once the decoder has trimmed them as the container asks:
// frames marked for discarding (decoded only to prime the decoder), the encoder's priming at the
// start and its padding at the end (the skip-samples side data), replayed as the decoder applies
// them.
class TrimmedCount {
public:
    // Takes the trimming a packet asks for; call before add() for that packet.
    void readSideData(const AVPacket& packet)
    {
        std::size_t size = 0;
        const std::uint8_t* side = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
        padding_ = 0;
        if (side && size >= 10) {
            sawSkip_ = true;
            skip_ = std::max<std::int64_t>(static_cast<std::int32_t>(AV_RL32(side)), 0);
            padding_ = static_cast<std::int32_t>(AV_RL32(side + 4));
        }
    }

    // Adds the frames one packet decodes to.
    void add(std::int64_t frames, bool discarded)
    {
        const std::int64_t padding = std::exchange(padding_, 0);
        if (discarded) {
            skip_ = std::max<std::int64_t>(skip_ - frames, 0);
            return;
        }
        const std::int64_t skipped = std::min(skip_, frames);
        skip_ -= skipped;
        frames -= skipped;
        if (frames > 0 && padding > 0 && padding <= frames)
            frames -= padding;
        total_ += frames;
    }

    std::int64_t frames() const { return total_; }
    // Whether a packet asked for frames to be skipped.
    bool sawSkip() const { return sawSkip_; }

private:
    bool sawSkip_ = false;
    std::int64_t total_ = 0;
    std::int64_t skip_ = 0;
    std::int64_t padding_ = 0;
};

// Decoding to count frames refuses a stream whose packets decode to more frames than this for
// each of their bytes. FLAC and Opus, whose packets hold the most (65,535 frames in a dozen bytes
// of silence; 120 ms, 5,760 frames, in two), are measured from their packets' headers and never
// counted by decoding.
// So a stream beyond this is damaged or made to stall the count, and the count never decodes more
// than this many frames for each byte it reads.
constexpr std::int64_t kMostFramesPerCodedByte = 4096;

} // namespace

struct AVAudioFile::Decoder {
    std::shared_ptr<const OpenedFile> file;
    std::unique_ptr<Pass> pass;
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;
    std::int64_t length = 0;

    std::int64_t position = 0; // frames handed to the reader since the start
    std::optional<NSError> failure; // a move back failed: the reader holds no frames any more
    // What stopped a read that had written frames already (the cut, data that does not decode): that
    // read returned its frames, and the next one reports it.
    std::optional<NSError> stoppedBy;
    // Where the packets' own headers show the stream changing its sample rate or channel count, its
    // length ends at the change, and a read there reports it.
    std::optional<NSError> changeAtTheEnd;
    std::vector<std::vector<float>> pending; // one decoded, converted frame not yet read
    std::size_t pendingStart = 0;
    std::size_t pendingCount = 0;
    std::vector<std::uint8_t*> outputs; // the converter's view of `pending`

    // Opens the file at `path` and measures its length.
    explicit Decoder(const std::filesystem::path& path)
        : file(std::make_shared<const OpenedFile>(path)), pass(std::make_unique<Pass>(file))
    {
        sampleRate = pass->sampleRate();
        channelCount = pass->channelCount();
        if (sampleRate <= 0 || channelCount == 0)
            throw fileError("The audio stream has no usable format", AVERROR_INVALIDDATA);
        if (sampleRate < kAudioFileMinimumSampleRate || sampleRate > kAudioFileMaximumSampleRate)
            throw refusal("The audio file's sample rate of " + std::to_string(static_cast<long long>(sampleRate))
                              + " Hz is outside the rates that can be played ("
                              + std::to_string(static_cast<long long>(kAudioFileMinimumSampleRate)) + " to "
                              + std::to_string(static_cast<long long>(kAudioFileMaximumSampleRate)) + " Hz)",
                          kAudioFileUnsupportedDataFormatError);
        if (channelCount > kAudioFileMaximumChannelCount)
            throw refusal("The audio file's " + std::to_string(channelCount)
                              + " channels are more than can be read (at most "
                              + std::to_string(kAudioFileMaximumChannelCount) + ")",
                          kAudioFileUnsupportedDataFormatError);
        pending.assign(channelCount, {});
        measureLength();
    }

    // Another reader of a file opened before, in the format and length found then.
    Decoder(std::shared_ptr<const OpenedFile> opened, double rate, std::uint32_t channels, std::int64_t frames,
            std::optional<NSError> change)
        : file(std::move(opened)), sampleRate(rate), channelCount(channels), length(frames),
          changeAtTheEnd(std::move(change))
    {
        pass = passFromTheStart();
        pending.assign(channelCount, {});
    }

    // A new pass over the opened file, which must still read in the format it had.
    std::unique_ptr<Pass> passFromTheStart() const
    {
        auto fresh = std::make_unique<Pass>(file);
        if (fresh->sampleRate() != sampleRate || fresh->channelCount() != channelCount)
            throw refusal("The audio file changed while it was open", kAudioFileInvalidFileError);
        return fresh;
    }

    std::int64_t framesOf(std::int64_t streamTime) const
    {
        return av_rescale_q(streamTime, pass->audio()->time_base, AVRational{1, static_cast<int>(sampleRate)});
    }

    // The frames the stream's headers declared before any packet was read (a FLAC file's
    // STREAMINFO, an AIFF file's COMM chunk); empty where they declare none.
    std::optional<std::int64_t> declaredFrames() const
    {
        const std::vector<std::int64_t>& declared = pass->declaredDurations;
        if (pass->stream >= static_cast<int>(declared.size()))
            return std::nullopt;
        const std::int64_t duration = declared[static_cast<std::size_t>(pass->stream)];
        if (duration == AV_NOPTS_VALUE || duration <= 0)
            return std::nullopt;
        return std::max<std::int64_t>(framesOf(duration), 0);
    }

    // The frames the container says the stream holds, when it says so exactly (an .m4a's edit
    // list); empty elsewhere.
    std::optional<std::int64_t> claimedFrames() const
    {
        const AVStream* audio = pass->audio();
        if (!isMovie(pass->format) || audio->duration == AV_NOPTS_VALUE || audio->duration <= 0)
            return std::nullopt;
        const std::int64_t frames = framesOf(audio->duration);
        if (frames <= 0)
            return std::nullopt; // no frame, or more than a frame count holds: no claim to trim by
        return frames;
    }

    // The length a single-file container states exactly in its headers, found without reading a
    // packet: PCM from the size of its sound data (a WAV or CAF header's; to the end of the file
    // where it says so) or an AIFF file's frame count, a FLAC file's STREAMINFO, an MP3 file's
    // Xing/LAME tag. Empty where the headers state none.
    std::optional<std::int64_t> statedFrames() const
    {
        const std::string container = pass->format->iformat->name;
        const std::int64_t perFrame = pass->bytesPerFrame;
        if ((container == "wav" || container == "caf") && perFrame > 0) {
            const std::optional<audiofile::SoundData> data = audiofile::soundData(file->bytes());
            if (!data)
                return std::nullopt;
            return data->size.value_or(std::max<std::int64_t>(file->size() - data->offset, 0)) / perFrame;
        }
        if ((container == "aiff" && perFrame > 0) || container == "flac")
            return declaredFrames();
        if (container == "mp3")
            return audiofile::mp3StatedFrames(file->bytes());
        return std::nullopt;
    }

    // An .m4a/.mp4/.mov file's length: what the packets its index names decode to, held to its
    // edit list's claim. The index gives it whether or not the packets are all in the file, so a
    // file cut short keeps its length and its read reports the cut.
    std::int64_t movieFrames()
    {
        const std::optional<std::int64_t> claimed = claimedFrames();
        const std::optional<std::int64_t> inIndex = framesInIndex();
        if (claimed && inIndex) {
            if (*claimed < *inIndex)
                changeAtTheEnd.reset(); // the edit list ends before any change of format
            return std::min(*claimed, *inIndex);
        }
        if (inIndex)
            return *inIndex;
        if (claimed)
            return *claimed;
        return framesInPackets();
    }

    // What the packets the index names decode to: each as long as the codec's frame (AAC's 1024,
    // whatever the time scale says), as its bytes make it (PCM) or as its sample table says (up
    // to the next packet's time; the last packet's own duration is read with it), trimmed as the
    // decoder trims them. Reads the first and the last packet, and the header of each MPEG audio
    // packet; empty without an index. An MPEG audio packet whose frame header states another rate
    // or channel count than the stream's ends the count, as reading refuses it there
    // (Pass::changedFormat()).
    std::optional<std::int64_t> framesInIndex()
    {
        AVStream* audio = pass->format->streams[pass->stream];
        std::vector<AVIndexEntry> entries(static_cast<std::size_t>(std::max(avformat_index_get_entries_count(audio), 0)));
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = *avformat_index_get_entry(audio, static_cast<int>(i));
        if (entries.empty())
            return std::nullopt;
        const int frameSize = audio->codecpar->frame_size;
        const std::int64_t perFrame = pass->bytesPerFrame;
        const bool opus = audio->codecpar->codec_id == AV_CODEC_ID_OPUS && sampleRate == 48000;
        const bool mpeg = isMpegAudio(audio->codecpar->codec_id);
        const audiofile::FileBytes bytes = file->bytes();
        TrimmedCount trimmed;
        // The priming the decoder is to skip comes with the first packet.
        if (const AVPacket* first = packetOrNone())
            trimmed.readSideData(*first);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::int64_t frames = 0;
            std::uint8_t opusHeader[3] = {}; // all opusPacketLength() reads of a packet
            const auto headerBytes = static_cast<std::size_t>(std::clamp(entries[i].size, 0, 3));
            if (perFrame > 0)
                frames = entries[i].size / perFrame;
            else if (opus && headerBytes > 0 && bytes.read(entries[i].pos, opusHeader, headerBytes))
                // Its own header says, whatever the sample table's times (rounded in a remuxed file);
                // a packet the format forbids counts nothing, as reading passes over it.
                frames = audiofile::opusPacketLength(opusHeader, static_cast<std::size_t>(entries[i].size));
            else if (frameSize > 0)
                frames = frameSize;
            else if (i + 1 < entries.size())
                frames = framesOf(entries[i + 1].timestamp - entries[i].timestamp);
            else
                frames = lastPacketFrames(entries[i], i > 0 ? &entries[i - 1] : nullptr);
            if (frames < 0)
                return std::nullopt; // times that run backwards give no length
            std::uint8_t mpegHeader[4];
            if (mpeg && bytes.read(entries[i].pos, mpegHeader, sizeof mpegHeader)) {
                const std::optional<audiofile::FrameFormat> stated =
                    audiofile::mpegFrameFormat(mpegHeader, sizeof mpegHeader);
                if (stated
                    && (changeAtTheEnd = formatChange(stated->sampleRate, stated->channelCount, sampleRate, channelCount)))
                    return trimmed.frames();
                if (!stated && mpegHeader[0] != 0)
                    frames = 0; // no frame (a joined file's tag): reading passes over it (Pass::isNoFrame())
            }
            trimmed.add(frames, (entries[i].flags & AVINDEX_DISCARD_FRAME) != 0);
        }
        // Opus's decoder skips the pre-skip its header gives where no packet asks for a skip (a
        // fragmented movie, which has no edit list).
        if (audio->codecpar->codec_id == AV_CODEC_ID_OPUS && !trimmed.sawSkip())
            return std::max<std::int64_t>(trimmed.frames() - opusPreSkip(*audio->codecpar), 0);
        return trimmed.frames();
    }

    // The frames an Opus stream's header ("OpusHead") tells the decoder to skip at its start.
    static std::int64_t opusPreSkip(const AVCodecParameters& parameters)
    {
        if (parameters.extradata_size < 12 || std::memcmp(parameters.extradata, "OpusHead", 8) != 0)
            return 0;
        return AV_RL16(parameters.extradata + 10);
    }

    // The pass's next packet; none where it cannot be read (that is reported by the read that meets it).
    const AVPacket* packetOrNone()
    {
        try {
            return pass->nextPacket();
        } catch (const NSErrorException&) {
            return nullptr;
        }
    }

    // The frames of the index's last packet as its sample table gives them, read with the packet;
    // as long as the packet before it when the file ends before it.
    std::int64_t lastPacketFrames(const AVIndexEntry& last, const AVIndexEntry* beforeLast)
    {
        if (av_seek_frame(pass->format, pass->stream, last.timestamp, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD) >= 0) {
            // The seek lands on that packet; a few more reads are allowed for a demuxer that lands before it.
            for (int attempt = 0; attempt < 8; ++attempt) {
                const AVPacket* packet = packetOrNone();
                if (!packet || packet->pos > last.pos)
                    break;
                if (packet->pos == last.pos && packet->duration > 0)
                    return framesOf(packet->duration);
            }
        }
        return beforeLast ? framesOf(last.timestamp - beforeLast->timestamp) : 0;
    }

    // What the stream's packets decode to, found by reading them without decoding: each as long as
    // its FLAC or MPEG audio frame header or its Opus table of contents, the codec's frame, its
    // bytes (PCM) or its duration says, trimmed as the decoder trims them (what an MPEG audio
    // parser hands out between or after whole frames counts nothing). A packet none of these measures sends the count to decoding. A file
    // found cut keeps the length its headers declared, if longer, so that its read reports the cut.
    // An MPEG audio or FLAC frame whose header states another rate or channel count than the
    // stream's ends the count, as reading refuses it there (Pass::changedFormat()), and a read at
    // the length reports it.
    std::int64_t framesInPackets()
    {
        startAgainIfRead();
        const AVCodecParameters& parameters = *pass->audio()->codecpar;
        TrimmedCount trimmed;
        bool cut = false;
        while (const AVPacket* packet = pass->nextPacket()) {
            if ((changeAtTheEnd = pass->changedFormat(*packet)))
                return trimmed.frames();
            std::optional<std::int64_t> frames;
            if (parameters.codec_id == AV_CODEC_ID_FLAC)
                frames = audiofile::flacFrameLength(packet->data, static_cast<std::size_t>(packet->size));
            else if (isMpegAudio(parameters.codec_id))
                frames = audiofile::mpegFrameLength(packet->data, static_cast<std::size_t>(packet->size));
            else if (parameters.codec_id == AV_CODEC_ID_OPUS && sampleRate == 48000) // the rate Opus counts in
                frames = audiofile::opusPacketLength(packet->data, static_cast<std::size_t>(packet->size));
            else if (parameters.frame_size > 0)
                frames = parameters.frame_size;
            else if (pass->bytesPerFrame > 0)
                frames = packet->size / pass->bytesPerFrame;
            else if (packet->duration > 0)
                frames = framesOf(packet->duration);
            if (!frames)
                return decodedFrames();
            cut = cut || (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            trimmed.readSideData(*packet);
            trimmed.add(*frames, (packet->flags & AV_PKT_FLAG_DISCARD) != 0);
        }
        if (cut || soundDataRunsPastTheEnd())
            return std::max(trimmed.frames(), declaredFrames().value_or(0));
        return trimmed.frames();
    }

    // Whether the sound data a WAV or CAF header states runs past the end of the file: it was cut,
    // whether or not the demuxer marked a packet (a parser cutting MP3 frames from the demuxer's
    // short last read hands out the partial frame at the end unmarked).
    bool soundDataRunsPastTheEnd() const
    {
        const std::optional<audiofile::SoundData> data = audiofile::soundData(file->bytes());
        return data && data->size && *data->size > file->size() - data->offset;
    }

    // What the stream decodes to, counted by decoding it: only for packets nothing else measures
    // (ALAC in a CAF file), and refused past kMostFramesPerCodedByte. A file found cut keeps the
    // length its headers declared, if longer.
    std::int64_t decodedFrames()
    {
        startAgainIfRead();
        std::int64_t counted = 0;
        while (refill()) {
            counted += static_cast<std::int64_t>(pendingCount);
            pendingCount = 0;
            if (counted > kMostFramesPerCodedByte * pass->bytesDecoded)
                throw refusal("The audio file's packets decode to more frames than their size can hold",
                              kAudioFileInvalidFileError);
        }
        if (pass->cutMet || !pass->reachedTheIndexEnd())
            counted = std::max(counted, declaredFrames().value_or(0));
        return counted;
    }

    // The length is what the file decodes to, found from its headers and index wherever they state
    // it exactly, else from its packets without decoding them; only a stream whose packets nothing
    // measures is decoded to count it. A file cut short keeps the length its container states, so
    // that it plays up to the cut and the read after its last frame reports the cut.
    void measureLength()
    {
        if (isMovie(pass->format))
            length = movieFrames();
        else if (const std::optional<std::int64_t> stated = statedFrames())
            length = *stated;
        else
            length = framesInPackets();
        startAgainIfRead();
    }

    // A fresh pass when this one has read packets of its own.
    void startAgainIfRead()
    {
        if (pass->packetsTaken)
            restart();
    }

    // Back to the first frame, on a new pass over the opened file.
    void restart()
    {
        pass = passFromTheStart();
        position = 0;
        pendingStart = 0;
        pendingCount = 0;
        stoppedBy.reset();
    }

    // Moves back to the first frame; a file that no longer reads leaves the reader without frames.
    void rewind()
    {
        try {
            restart();
        } catch (const NSErrorException& error) {
            pass.reset();
            pendingStart = 0;
            pendingCount = 0;
            failure = error.error();
            throw;
        }
    }

    void throwIfFailed() const
    {
        if (failure)
            throw NSErrorException(*failure);
    }

    // Converts the decoded frame to deinterleaved float in `pending`.
    void convert()
    {
        AVFrame* frame = pass->frame;
        // A change of rate is found from the frame headers that state it, before decoding
        // (changedFormat()): a decoder may raise its rate at the first frame on its own (AAC's
        // implicit SBR), which is no change in the stream.
        if (static_cast<std::uint32_t>(frame->ch_layout.nb_channels) != channelCount)
            throw fileError("The audio stream changed its channel count", AVERROR_INVALIDDATA);
        // A decoder may change its sample format between frames (one stream's frames can be coded
        // at different depths); the converter reads each frame's planes as the format it was made for.
        if (pass->converter && frame->format != pass->converterInput)
            swr_free(&pass->converter);
        if (!pass->converter) {
            const int status = swr_alloc_set_opts2(&pass->converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP,
                                                   frame->sample_rate, &frame->ch_layout,
                                                   static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                                   nullptr);
            if (status < 0 || swr_init(pass->converter) < 0)
                throw fileError("The audio data could not be converted", status < 0 ? status : AVERROR(EINVAL));
            pass->converterInput = frame->format;
        }
        const int capacity = swr_get_out_samples(pass->converter, frame->nb_samples);
        if (capacity < 0)
            throw fileError("The audio data could not be converted", capacity);
        outputs.resize(channelCount);
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            if (pending[c].size() < static_cast<std::size_t>(capacity))
                pending[c].resize(static_cast<std::size_t>(capacity));
            outputs[c] = reinterpret_cast<std::uint8_t*>(pending[c].data());
        }
        const int converted = swr_convert(pass->converter, outputs.data(), capacity,
                                          const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            throw fileError("The audio data could not be converted", converted);
        pendingStart = 0;
        pendingCount = static_cast<std::size_t>(converted);
    }

    // Decodes until `pending` holds frames; false at the end of the stream.
    bool refill()
    {
        while (pass->decodeFrame()) {
            convert();
            av_frame_unref(pass->frame);
            if (pendingCount > 0)
                return true;
        }
        return false;
    }

    // Hands out up to `frameCount` frames, copying them into `channels` unless it is null.
    // Frames written before an error are handed out all the same: the error waits for the next
    // call, which writes nothing and throws it.
    std::uint32_t take(float* const* channels, std::uint32_t frameCount)
    {
        throwIfFailed();
        if (stoppedBy)
            throw NSErrorException(*std::exchange(stoppedBy, std::nullopt));
        std::uint32_t done = 0;
        try {
            while (done < frameCount && position < length) {
                if (pendingCount == 0 && !refill())
                    throw fileError("The audio file was cut short", AVERROR_EOF);
                const auto wanted = static_cast<std::int64_t>(frameCount - done);
                const auto count = static_cast<std::size_t>(
                    std::min({wanted, length - position, static_cast<std::int64_t>(pendingCount)}));
                if (channels) {
                    for (std::uint32_t c = 0; c < channelCount; ++c)
                        std::memcpy(channels[c] + done, pending[c].data() + pendingStart, count * sizeof(float));
                }
                pendingStart += count;
                pendingCount -= count;
                position += static_cast<std::int64_t>(count);
                done += static_cast<std::uint32_t>(count);
            }
            if (position >= length && changeAtTheEnd)
                throw NSErrorException(*changeAtTheEnd);
        } catch (const NSErrorException& error) {
            if (done == 0)
                throw;
            stoppedBy = error.error();
        }
        return done;
    }
};

AVAudioFile::AVAudioFile(const std::filesystem::path& url) : decoder_(std::make_unique<Decoder>(url)) {}

AVAudioFile::AVAudioFile(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}

AVAudioFile::~AVAudioFile() = default;

std::unique_ptr<AVAudioFile> AVAudioFile::newReader() const
{
    const Decoder& opened = *decoder_;
    return std::unique_ptr<AVAudioFile>(new AVAudioFile(
        std::make_unique<Decoder>(opened.file, opened.sampleRate, opened.channelCount, opened.length,
                                  opened.changeAtTheEnd)));
}

const std::filesystem::path& AVAudioFile::url() const { return decoder_->file->path(); }
double AVAudioFile::sampleRate() const { return decoder_->sampleRate; }
std::uint32_t AVAudioFile::channelCount() const { return decoder_->channelCount; }
std::int64_t AVAudioFile::length() const { return decoder_->length; }
std::int64_t AVAudioFile::framePosition() const { return decoder_->position; }

void AVAudioFile::setFramePosition(std::int64_t frame)
{
    decoder_->throwIfFailed();
    const std::int64_t target = std::clamp<std::int64_t>(frame, 0, decoder_->length);
    if (target < decoder_->position)
        decoder_->rewind();
    while (decoder_->position < target) {
        const auto step = static_cast<std::uint32_t>(std::min<std::int64_t>(target - decoder_->position, 1 << 20));
        if (decoder_->take(nullptr, step) == 0)
            break;
    }
}

std::uint32_t AVAudioFile::read(float* const* channels, std::uint32_t frameCount)
{
    return decoder_->take(channels, frameCount);
}

} // namespace platform
