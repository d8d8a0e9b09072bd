#include "platform/audiofile/AVAudioFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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

// Containers whose stream duration is the exact, trimmed frame count (the edit list of an .m4a
// or .mov). Elsewhere the duration can be an estimate, so the frames are counted by decoding.
bool durationIsExact(const AVFormatContext* format)
{
    const std::string name = format->iformat->name;
    return name.find("mp4") != std::string::npos || name.find("mov") != std::string::npos;
}

// A demuxer asking to open another file (a playlist's segments, a movie's external data, a list's
// entries) is refused: a file is read from its own bytes only.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The regular file at a path, as it was when opened: every pass over it reads through this
// descriptor, never through the path again.
class OpenedFile {
public:
    explicit OpenedFile(const std::filesystem::path& path) : path_(path)
    {
        // Not blocking: a FIFO or a device at the path is refused below, not waited on.
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor_ < 0)
            throw fileError("The audio file could not be opened", AVERROR(errno));
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            const int error = errno;
            ::close(descriptor_);
            throw fileError("The audio file could not be opened", AVERROR(error));
        }
        if (!S_ISREG(status.st_mode)) {
            ::close(descriptor_);
            if (S_ISDIR(status.st_mode))
                throw fileError("The audio file could not be opened", AVERROR(EISDIR));
            throw refusal("The audio file could not be opened (it is not a regular file)",
                          kAudioFileUnsupportedFileTypeError);
        }
    }
    ~OpenedFile() { ::close(descriptor_); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

// Where one pass stands in the opened file. Passes share the descriptor and keep their own offset
// (pread), so readers on different threads never move each other.
struct Cursor {
    int descriptor;
    std::int64_t offset = 0;
};

int readFromCursor(void* opaque, std::uint8_t* buffer, int size)
{
    Cursor& cursor = *static_cast<Cursor*>(opaque);
    while (true) {
        const ssize_t got = ::pread(cursor.descriptor, buffer, static_cast<std::size_t>(size), cursor.offset);
        if (got > 0) {
            cursor.offset += got;
            return static_cast<int>(got);
        }
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t seekCursor(void* opaque, std::int64_t offset, int whence)
{
    Cursor& cursor = *static_cast<Cursor*>(opaque);
    const auto size = [&cursor]() -> std::int64_t {
        struct stat status {};
        return ::fstat(cursor.descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : AVERROR(errno);
    };
    // Offsets come from the file's own bytes (a chunk table, a box size): an impossible one is an
    // error, never an overflow.
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size();
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        if (__builtin_add_overflow(cursor.offset, offset, &target))
            return AVERROR(EINVAL);
        break;
    case SEEK_END: {
        const std::int64_t end = size();
        if (end < 0)
            return end;
        if (__builtin_add_overflow(end, offset, &target))
            return AVERROR(EINVAL);
        break;
    }
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    cursor.offset = target;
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
    bool inputEnded = false; // the demuxer ran dry and the decoder was told
    std::int64_t lastPacketPosition = -1; // where in the file the audio stream's last packet so far was

    explicit Pass(std::shared_ptr<const OpenedFile> opened) : file(std::move(opened)), cursor{file->descriptor()}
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
        format = avformat_alloc_context();
        if (!format)
            throw fileError("The audio file could not be opened", AVERROR(ENOMEM));
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->io_open = refuseOtherFiles;
        status = avformat_open_input(&format, file->path().c_str(), container, nullptr);
        if (status < 0)
            throw fileError("The audio file could not be opened", status);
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
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            throw fileError("The audio decoder could not be created", AVERROR(ENOMEM));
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

    // Decodes the next frame into `frame`; false at the end of the stream.
    bool decodeFrame()
    {
        while (true) {
            int status = avcodec_receive_frame(codec, frame);
            if (status == 0)
                return true;
            if (status == AVERROR_EOF)
                return false;
            if (status != AVERROR(EAGAIN))
                throw fileError("The audio data could not be decoded", status);
            if (inputEnded)
                return false;
            status = av_read_frame(format, packet);
            if (status == AVERROR_EOF) {
                inputEnded = true;
                avcodec_send_packet(codec, nullptr); // drain what the decoder still holds
                continue;
            }
            if (status < 0)
                throw fileError("The audio file could not be read", status);
            if (packet->stream_index == stream) {
                lastPacketPosition = packet->pos;
                status = avcodec_send_packet(codec, packet);
            }
            av_packet_unref(packet);
            if (status < 0 && status != AVERROR(EAGAIN))
                throw fileError("The audio data could not be decoded", status);
        }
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

} // namespace

struct AVAudioFile::Decoder {
    std::shared_ptr<const OpenedFile> file;
    std::unique_ptr<Pass> pass;
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;
    std::int64_t length = 0;

    std::int64_t position = 0; // frames handed to the reader since the start
    std::optional<NSError> failure; // a move back failed: the reader holds no frames any more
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
    Decoder(std::shared_ptr<const OpenedFile> opened, double rate, std::uint32_t channels, std::int64_t frames)
        : file(std::move(opened)), sampleRate(rate), channelCount(channels), length(frames)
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

    // The frames the container says the stream holds, when it says so exactly (an .m4a's edit
    // list); empty elsewhere.
    std::optional<std::int64_t> claimedFrames() const
    {
        const AVStream* audio = pass->audio();
        if (!durationIsExact(pass->format) || audio->duration == AV_NOPTS_VALUE || audio->duration <= 0)
            return std::nullopt;
        const std::int64_t frames = framesOf(audio->duration);
        if (frames <= 0)
            return std::nullopt; // no frame, or more than a frame count holds: no claim to trim by
        return frames;
    }

    // The frames the stream's packets decode to, from the demuxer's index alone (no data is read):
    // from the first presented frame to the end of the last packet that is presented, that packet
    // taken as long as the one before it. Empty when the codec's packets need not be of one length
    // or there are too few to tell.
    std::optional<std::int64_t> framesInPackets() const
    {
        AVStream* audio = pass->format->streams[pass->stream];
        if (audio->codecpar->frame_size <= 0)
            return std::nullopt;
        const AVIndexEntry* last = nullptr;
        const AVIndexEntry* beforeLast = nullptr;
        const int count = avformat_index_get_entries_count(audio);
        for (int i = count - 1; i > 0 && !last; --i) {
            const AVIndexEntry* entry = avformat_index_get_entry(audio, i);
            if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME)) {
                last = entry;
                beforeLast = avformat_index_get_entry(audio, i - 1);
            }
        }
        if (!last || !beforeLast || last->timestamp <= beforeLast->timestamp)
            return std::nullopt;
        const std::int64_t start =
            audio->start_time != AV_NOPTS_VALUE ? std::max<std::int64_t>(audio->start_time, 0) : 0;
        const std::int64_t end = last->timestamp + (last->timestamp - beforeLast->timestamp);
        return std::max<std::int64_t>(framesOf(end - start), 0);
    }

    // The frames the current pass decodes to from where it stands.
    std::int64_t countDecodedFrames()
    {
        std::int64_t counted = 0;
        while (refill()) {
            counted += static_cast<std::int64_t>(pendingCount);
            pendingCount = 0;
        }
        return counted;
    }

    // The length is what the file decodes to, counted once by decoding it: a container's claim
    // (an edit list) only trims it. A damaged or cut file of a container with an exact length
    // still opens, with the length its index gives, so that it plays up to where the damage is
    // and the read that meets the damage reports it.
    void measureLength()
    {
        const std::optional<std::int64_t> claimed = claimedFrames();
        if (!claimed) {
            length = countDecodedFrames();
            restart();
            return;
        }
        bool whole = false;
        std::int64_t counted = 0;
        try {
            counted = countDecodedFrames();
            whole = pass->reachedTheIndexEnd();
        } catch (const NSErrorException&) {
        }
        length = whole ? std::min(*claimed, counted) : std::min(*claimed, framesInPackets().value_or(INT64_MAX));
        restart();
    }

    // Back to the first frame, on a new pass over the opened file.
    void restart()
    {
        pass = passFromTheStart();
        position = 0;
        pendingStart = 0;
        pendingCount = 0;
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
        if (static_cast<std::uint32_t>(frame->ch_layout.nb_channels) != channelCount)
            throw fileError("The audio stream changed its channel count", AVERROR_INVALIDDATA);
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
    std::uint32_t take(float* const* channels, std::uint32_t frameCount)
    {
        throwIfFailed();
        std::uint32_t done = 0;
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
        std::make_unique<Decoder>(opened.file, opened.sampleRate, opened.channelCount, opened.length)));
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
