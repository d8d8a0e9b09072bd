#include "platform/audiofile/AVAudioFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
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

// Containers whose stream duration is the exact, trimmed frame count (the edit list of an .m4a
// or .mov). Elsewhere the duration can be an estimate, so the frames are counted by decoding.
bool durationIsExact(const AVFormatContext* format)
{
    const std::string name = format->iformat->name;
    return name.find("mp4") != std::string::npos || name.find("mov") != std::string::npos;
}

} // namespace

struct AVAudioFile::Decoder {
    std::filesystem::path url;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;
    std::int64_t length = 0;

    std::int64_t position = 0;      // frames handed to the reader since the start
    bool inputEnded = false;        // the demuxer ran dry and the decoder was told
    std::vector<std::vector<float>> pending; // one decoded, converted frame not yet read
    std::size_t pendingStart = 0;
    std::size_t pendingCount = 0;
    std::vector<std::uint8_t*> outputs;      // the converter's view of `pending`

    explicit Decoder(const std::filesystem::path& path) : url(path)
    {
        try {
            open();
        } catch (...) {
            close();
            throw;
        }
    }
    ~Decoder() { close(); }

    void open()
    {
        // Every failure reaches the caller as an NSErrorException; FFmpeg's own console messages about
        // the same failures would only repeat them on standard error.
        static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
        (void)quiet;
        int status = avformat_open_input(&format, url.c_str(), nullptr, nullptr);
        if (status < 0)
            throw fileError("The audio file could not be opened", status);
        status = avformat_find_stream_info(format, nullptr);
        if (status < 0)
            throw fileError("The audio file's streams could not be read", status);
        const AVCodec* decoderCodec = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
        if (stream < 0)
            throw fileError("The file holds no audio that can be decoded", stream);
        const AVStream* audio = format->streams[stream];
        codec = avcodec_alloc_context3(decoderCodec);
        if (!codec)
            throw fileError("The audio decoder could not be created", AVERROR(ENOMEM));
        status = avcodec_parameters_to_context(codec, audio->codecpar);
        if (status >= 0)
            status = avcodec_open2(codec, decoderCodec, nullptr);
        if (status < 0)
            throw fileError("The audio decoder could not be opened", status);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            throw fileError("The audio decoder could not be created", AVERROR(ENOMEM));
        sampleRate = codec->sample_rate;
        channelCount = static_cast<std::uint32_t>(codec->ch_layout.nb_channels);
        if (sampleRate <= 0 || channelCount == 0)
            throw fileError("The audio stream has no usable format", AVERROR_INVALIDDATA);
        pending.assign(channelCount, {});
    }

    void close()
    {
        swr_free(&converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    std::int64_t framesOf(std::int64_t streamTime) const
    {
        return av_rescale_q(streamTime, format->streams[stream]->time_base,
                            AVRational{1, static_cast<int>(sampleRate)});
    }

    // The frames the stream's packets decode to, from the demuxer's index alone (no data is read):
    // from the first presented frame to the end of the last packet that is presented, that packet
    // taken as long as the one before it. Empty when the codec's packets need not be of one length
    // or there are too few to tell.
    std::optional<std::int64_t> framesInPackets() const
    {
        AVStream* audio = format->streams[stream];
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

    void measureLength()
    {
        const AVStream* audio = format->streams[stream];
        if (durationIsExact(format) && audio->duration != AV_NOPTS_VALUE && audio->duration > 0) {
            // The edit list trims the encoder's padding, but it is only a claim: it can name more
            // frames than the packets hold, and a length past the last decodable frame would be
            // a position that can never be read.
            length = std::min(framesOf(audio->duration), framesInPackets().value_or(INT64_MAX));
            return;
        }
        length = INT64_MAX;
        std::int64_t counted = 0;
        while (refill()) {
            counted += static_cast<std::int64_t>(pendingCount);
            pendingCount = 0;
        }
        length = counted;
        rewind();
    }

    // Back to the first frame. The file is opened afresh: after a seek the demuxers do not apply the
    // encoder's priming again, and the first frames would come back as the encoder's lead-in.
    void rewind()
    {
        close();
        open();
        position = 0;
        inputEnded = false;
        pendingStart = 0;
        pendingCount = 0;
    }

    // Converts the decoded `frame` to deinterleaved float in `pending`.
    void convert()
    {
        if (!converter) {
            const int status = swr_alloc_set_opts2(&converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP,
                                                   frame->sample_rate, &frame->ch_layout,
                                                   static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                                   nullptr);
            if (status < 0 || swr_init(converter) < 0)
                throw fileError("The audio data could not be converted", status < 0 ? status : AVERROR(EINVAL));
        }
        if (static_cast<std::uint32_t>(frame->ch_layout.nb_channels) != channelCount)
            throw fileError("The audio stream changed its channel count", AVERROR_INVALIDDATA);
        const int capacity = swr_get_out_samples(converter, frame->nb_samples);
        outputs.resize(channelCount);
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            if (pending[c].size() < static_cast<std::size_t>(capacity))
                pending[c].resize(static_cast<std::size_t>(capacity));
            outputs[c] = reinterpret_cast<std::uint8_t*>(pending[c].data());
        }
        const int converted = swr_convert(converter, outputs.data(), capacity,
                                          const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            throw fileError("The audio data could not be converted", converted);
        pendingStart = 0;
        pendingCount = static_cast<std::size_t>(converted);
    }

    // Decodes until `pending` holds frames; false at the end of the stream.
    bool refill()
    {
        while (true) {
            int status = avcodec_receive_frame(codec, frame);
            if (status == 0) {
                convert();
                av_frame_unref(frame);
                if (pendingCount > 0)
                    return true;
                continue;
            }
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
            if (packet->stream_index == stream)
                status = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (status < 0 && status != AVERROR(EAGAIN))
                throw fileError("The audio data could not be decoded", status);
        }
    }

    // Hands out up to `frameCount` frames, copying them into `channels` unless it is null.
    std::uint32_t take(float* const* channels, std::uint32_t frameCount)
    {
        std::uint32_t done = 0;
        if (!format)
            return 0; // a rewind found the file gone
        while (done < frameCount && position < length) {
            if (pendingCount == 0 && !refill())
                break;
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

AVAudioFile::AVAudioFile(const std::filesystem::path& url) : decoder_(std::make_unique<Decoder>(url))
{
    decoder_->measureLength();
}

AVAudioFile::~AVAudioFile() = default;

const std::filesystem::path& AVAudioFile::url() const { return decoder_->url; }
double AVAudioFile::sampleRate() const { return decoder_->sampleRate; }
std::uint32_t AVAudioFile::channelCount() const { return decoder_->channelCount; }
std::int64_t AVAudioFile::length() const { return decoder_->length; }
std::int64_t AVAudioFile::framePosition() const { return decoder_->position; }

void AVAudioFile::setFramePosition(std::int64_t frame)
{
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
