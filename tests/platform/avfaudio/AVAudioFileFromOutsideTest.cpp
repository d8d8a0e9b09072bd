// Audio files as a user's folder may hold them: a file renamed over or written over while it is
// open (for its own reader and for the player's), playlists, lists and paths that are no regular
// file, lengths where the codec's frame size is unknown or the time scale is damaged, files cut
// short in every container, files far larger than their bytes on disk or growing while they are
// opened, a FLAC file whose few bytes stand for billions of frames, a WAV file with a stray byte
// after its last frame, and sample rates and channel counts no reader can use. The damaged files
// are made here, by hand or with the ffmpeg tool.

#include "platform/audiofile/AVAudioFile.h"
#include "platform/audiofile/AVAudioPlayerNode.h"
#include "platform/avfaudio/AVAudioEngine.h"
#include "platform/avfaudio/OfflineOutput.h"
#include "tests/support/SpoiledAudioFiles.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::AVAudioFile;
using platform::NSErrorException;

// A 16-bit PCM WAV file of `channels` at `rate`, `frames` long, whose sample i of channel c is
// sampleAt(c, i); `bitsPerSample` may be set to what no decoder takes.
std::vector<char> wavBytes(std::uint16_t channels, std::uint32_t rate, std::uint32_t frames,
                           std::uint16_t bitsPerSample = 16)
{
    std::vector<char> bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const std::uint32_t dataBytes = frames * channels * 2u;
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2u, 4); // wraps for absurd rates, as a damaged header would
    put(channels * 2u, 2);
    put(bitsPerSample, 2);
    tag("data");
    put(dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c)
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>((i * 37 + c * 1001) % 60000 - 30000)), 2);
    return bytes;
}

// The value the reader gives for sample i of channel c of a file written by wavBytes().
float sampleAt(std::uint32_t c, std::uint32_t i)
{
    return static_cast<float>(static_cast<std::int16_t>((i * 37 + c * 1001) % 60000 - 30000)) / 32768.0f;
}

// Runs the ffmpeg tool with `arguments`; false when it fails.
bool ffmpeg(const std::string& arguments)
{
    const std::string command =
        std::string("\"") + ORV_FFMPEG_TOOL + "\" -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Reads `file` from where it stands to its end in blocks of `block` frames into `channels` fresh
// vectors; the frames read before an error are kept, and the error's description returned.
struct ReadThrough {
    std::vector<std::vector<float>> channels;
    std::string error;
    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

ReadThrough readThrough(AVAudioFile& file, std::uint32_t block)
{
    ReadThrough out;
    const std::uint32_t channelCount = file.channelCount();
    out.channels.resize(channelCount);
    std::vector<std::vector<float>> buffers(channelCount, std::vector<float>(block));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    try {
        while (const std::uint32_t count = file.read(pointers.data(), block))
            for (std::uint32_t c = 0; c < channelCount; ++c)
                out.channels[c].insert(out.channels[c].end(), buffers[c].begin(), buffers[c].begin() + count);
    } catch (const NSErrorException& error) {
        out.error = error.error().localizedDescription;
    }
    return out;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`, as editors save.
void renameOver(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    const auto fresh = path.parent_path() / (path.filename().string() + ".new");
    orv::test::writeFileBytes(fresh, bytes);
    std::filesystem::rename(fresh, path);
}

// Writes `bytes` into the file at `path` itself (the same file, truncated and written anew).
void writeInPlace(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    orv::test::writeFileBytes(path, bytes);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(before.st_ino, after.st_ino) << "written over in place";
}

// A file replaced while it is open: renamed over (as editors save), the reader keeps reading the
// file it opened; written over in place so that it no longer reads in its format, a move back
// fails, and from then on the reader gives no frames, only that error — never the frames of
// another format through the caller's pointers, never stale frames.
TEST(AVAudioFileReplaced, MovingBackStaysInTheFileThatWasOpened)
{
    constexpr std::uint32_t kFrames = 3000;
    struct Case {
        const char* what;
        bool inPlace;
        std::vector<char> replacement;
    };
    const Case cases[] = {
        {"renamed over by 8 channels at 44.1 kHz", false, wavBytes(8, 44100, 20000)},
        {"renamed over by a file that cannot be decoded", false, wavBytes(1, 48000, 100, 0)},
        {"written over in place by 8 channels at 44.1 kHz", true, wavBytes(8, 44100, 20000)},
        {"written over in place by a file that cannot be decoded", true, wavBytes(1, 48000, 100, 0)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        orv::test::TemporaryFolder folder;
        const auto path = folder.path() / "take.wav";
        orv::test::writeFileBytes(path, wavBytes(1, 48000, kFrames));
        AVAudioFile file(path);
        ASSERT_EQ(file.channelCount(), 1u);
        // The caller's array holds the one channel the file has.
        std::vector<float> mono(kFrames);
        float* channels[1] = {mono.data()};
        ASSERT_EQ(file.read(channels, 1000), 1000u);

        if (test.inPlace)
            writeInPlace(path, test.replacement);
        else
            renameOver(path, test.replacement);

        if (!test.inPlace) {
            file.setFramePosition(0);
            ASSERT_EQ(file.channelCount(), 1u);
            EXPECT_EQ(file.sampleRate(), 48000.0);
            EXPECT_EQ(file.length(), kFrames);
            ASSERT_EQ(file.read(channels, kFrames), kFrames);
            for (std::uint32_t i = 0; i < kFrames; ++i)
                ASSERT_EQ(mono[i], sampleAt(0, i)) << i;
            // Backwards again, to a frame inside the file.
            file.setFramePosition(2500);
            file.setFramePosition(700);
            ASSERT_EQ(file.read(channels, kFrames), kFrames - 700);
            EXPECT_EQ(mono[0], sampleAt(0, 700));
            continue;
        }
        // The file this object opened no longer reads as it did: the move fails, and the reader
        // holds no frames from then on.
        ASSERT_THROW(file.setFramePosition(0), NSErrorException);
        EXPECT_EQ(file.framePosition(), 1000);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                const std::uint32_t count = file.read(channels, 512);
                FAIL() << "read " << count << " frames after the failed move";
            } catch (const NSErrorException& error) {
                EXPECT_FALSE(error.error().localizedDescription.empty());
            }
        }
        EXPECT_THROW(file.setFramePosition(0), NSErrorException);
        EXPECT_THROW(file.newReader(), NSErrorException);
        EXPECT_EQ(file.channelCount(), 1u);
    }
}

// `file` scheduled on a player on an engine without a device at the file's own rate, started and
// playing; `ended` gets what the player made of it.
struct PlayingOffline {
    explicit PlayingOffline(const std::shared_ptr<AVAudioFile>& file)
        : PlayingOffline(file, std::make_unique<platform::OfflineOutput>(file->sampleRate()))
    {
    }
    PlayingOffline(const std::shared_ptr<AVAudioFile>& file, std::unique_ptr<platform::OfflineOutput> made)
        : output(*made), engine(std::move(made))
    {
        engine.attach(player);
        engine.connect(player, engine.mainMixerNode(), file->processingFormat());
        player->scheduleFileWithOutcome(file, std::nullopt, [this](const auto& result) { outcome.set_value(result); });
        engine.start();
        player->play();
    }

    // First, so that it outlives the engine and the player, which may end the file as they go.
    std::promise<platform::AVAudioPlayerNode::FileOutcome> outcome;
    std::future<platform::AVAudioPlayerNode::FileOutcome> ended = outcome.get_future();
    platform::OfflineOutput& output; // the engine's
    platform::AVAudioEngine engine;
    std::shared_ptr<platform::AVAudioPlayerNode> player = std::make_shared<platform::AVAudioPlayerNode>();
};

// The player reads each scheduled file with a reader of its own: of the file that was opened and
// scheduled, not of whatever has been renamed over its path since.
TEST(AVAudioFileReplaced, ThePlayerPlaysTheFileThatWasOpened)
{
    constexpr std::uint32_t kFrames = 6000;
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "take.wav";
    orv::test::writeFileBytes(path, wavBytes(2, 44100, kFrames));
    auto file = std::make_shared<AVAudioFile>(path);
    renameOver(path, wavBytes(8, 44100, 20000));

    PlayingOffline playing(file);
    // The whole file is read ahead at once (it is shorter than the player's ring).
    ASSERT_EQ(playing.ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto result = playing.ended.get();
    EXPECT_FALSE(result.error) << result.error->description();
    EXPECT_EQ(result.framesRead, kFrames);
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    playing.output.render(kFrames, channels);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(left[i], sampleAt(0, i)) << i;
        ASSERT_EQ(right[i], sampleAt(1, i)) << i;
    }
    playing.engine.stop();
}

// The names of the files opened in a folder while the object lives.
class OpenedInFolder {
public:
    explicit OpenedInFolder(const std::filesystem::path& folder) : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(descriptor_, 0);
        EXPECT_GE(inotify_add_watch(descriptor_, folder.c_str(), IN_OPEN), 0);
    }
    ~OpenedInFolder() { ::close(descriptor_); }
    OpenedInFolder(const OpenedInFolder&) = delete;
    OpenedInFolder& operator=(const OpenedInFolder&) = delete;

    std::set<std::string> names()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    names_.insert(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names_;
    }

private:
    int descriptor_;
    std::set<std::string> names_;
};

// The outcome of opening `path` on a thread of its own, or nothing when it has not returned after
// `patience` (the thread is then left to itself: the opening hangs).
std::optional<std::string> openingOutcome(const std::filesystem::path& path, std::chrono::seconds patience)
{
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    std::thread([promise, path] {
        try {
            AVAudioFile file(path);
            promise->set_value("opened, " + std::to_string(file.length()) + " frames");
        } catch (const NSErrorException& error) {
            promise->set_value(error.error().localizedDescription);
        }
    }).detach();
    if (future.wait_for(patience) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// A file that names other files (a live playlist, a concatenation list), a URL of another
// protocol and a path that is no regular file are refused at once with a clear error, and no file
// but the one named is opened.
TEST(AVAudioFileOpening, PlaylistsListsOtherProtocolsAndNonFilesAreRefused)
{
    orv::test::TemporaryFolder folder;
    const auto segment = folder.path() / "seg0.ts";
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a aac -f mpegts "
                       + quoted(segment)));
    std::ofstream(folder.path() / "7.m4a") << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                                              "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\nseg0.ts\n";
    std::ofstream(folder.path() / "8.m4a") << "ffconcat version 1.0\nfile seg0.ts\n";
    ASSERT_EQ(::mkfifo((folder.path() / "9.m4a").c_str(), 0600), 0);
    // A 4-frame mono WAV at 8 kHz, as a URL of FFmpeg's data protocol.
    const std::string dataUrl = "data:audio/wav;base64,UklGRiwAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQgAAADoAzD4uAtg8A==";

    struct Case {
        const char* what;
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {"a live playlist", folder.path() / "7.m4a", "The file is not in an audio file format that is read (hls)"},
        {"a concatenation list", folder.path() / "8.m4a",
         "The file is not in an audio file format that is read (concat)"},
        {"a FIFO", folder.path() / "9.m4a", "The audio file could not be opened (it is not a regular file)"},
        {"a data URL", dataUrl, "The audio file could not be opened (No such file or directory)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        OpenedInFolder opened(folder.path());
        // Far beyond an opening's milliseconds, and the faulty opening never returns.
        const auto outcome = openingOutcome(test.path, std::chrono::seconds(30));
        ASSERT_TRUE(outcome) << "the opening hangs";
        EXPECT_EQ(*outcome, test.error);
        for (const std::string& name : opened.names())
            EXPECT_EQ(name, test.path.filename().string()) << "opened another file";
    }
}

// The length is what the file decodes to: AC-3 in an .mp4, whose frame size the demuxer does not
// know, ALAC in a .caf, whose packets carry no duration, and .m4a files whose media time scale was
// damaged, so that their edit list claims more than the packets decode to. Every position up to
// the length reads, and none beyond.
TEST(AVAudioFileLength, IsWhatTheFileDecodesTo)
{
    orv::test::TemporaryFolder folder;
    // AC-3: 0.9 s at 44.1 kHz is 39,690 frames claimed; the ffmpeg tool's own decoding of the file
    // is the reference for what its packets hold.
    const auto ac3 = folder.path() / "ac3.mp4";
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.9 -c:a ac3 " + quoted(ac3)));
    const auto decodedByTheTool = folder.path() / "ac3.f32";
    ASSERT_TRUE(ffmpeg("-i " + quoted(ac3) + " -f f32le -ac 1 " + quoted(decodedByTheTool)));
    const auto ac3Frames = static_cast<std::int64_t>(std::filesystem::file_size(decodedByTheTool) / sizeof(float));
    ASSERT_LT(ac3Frames, 39690) << "the encoder's last frame short of the claim";

    // The same loop with its media time scale (the mdhd box's) written over.
    const std::vector<char> loop = orv::test::fileBytes(std::filesystem::path(ORV_DEMO_AUDIO_DIR) / "4.m4a");
    const auto mdhd = std::search(loop.begin(), loop.end(), std::begin("mdhd"), std::end("mdhd") - 1) - loop.begin();
    ASSERT_LT(static_cast<std::size_t>(mdhd), loop.size());
    ASSERT_EQ(orv::test::bigEndian32(loop, static_cast<std::size_t>(mdhd) + 16), 44100u);
    struct Case {
        std::string what;
        std::filesystem::path path;
        std::int64_t expected; // -1: as many frames as reading from the start gives
    };
    // ALAC in a .caf file: its packets carry no duration, so it is counted by decoding (its last
    // frame is shorter than the packet table's frames a packet).
    const auto alac = folder.path() / "alac.caf";
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.3 -c:a alac " + quoted(alac)));
    const auto alacDecodedByTheTool = folder.path() / "alac.f32";
    ASSERT_TRUE(ffmpeg("-i " + quoted(alac) + " -f f32le -ac 1 " + quoted(alacDecodedByTheTool)));
    const auto alacFrames =
        static_cast<std::int64_t>(std::filesystem::file_size(alacDecodedByTheTool) / sizeof(float));
    std::vector<Case> cases = {{"AC-3 in .mp4", ac3, ac3Frames}, {"ALAC in .caf", alac, alacFrames}};
    // Opus in a fragmented .mp4: no edit list, so no packet asks for the skip its decoder makes
    // of the pre-skip its header gives.
    for (const char* frameDuration : {"2.5", "20", "60"}) {
        const auto path = folder.path() / (std::string("opus") + frameDuration + ".mp4");
        ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.3 -c:a libopus -frame_duration "
                           + std::string(frameDuration) + " -movflags frag_keyframe+empty_moov " + quoted(path)));
        cases.push_back({std::string("Opus of ") + frameDuration + " ms frames in a fragmented .mp4", path, -1});
    }
    // Opus copied from WebM into .mp4: the sample table's times are the WebM file's, rounded to
    // milliseconds, so they say more than the packets decode to; each packet's own header says it.
    const auto webm = folder.path() / "opus.webm";
    ASSERT_TRUE(ffmpeg("-f lavfi -i anoisesrc=d=3.3:c=pink:a=0.3 -c:a libopus " + quoted(webm)));
    for (const char* flags : {"", "-movflags frag_keyframe+empty_moov "}) {
        const auto path = folder.path() / (std::string(*flags ? "fragmented" : "plain") + " from webm.mp4");
        ASSERT_TRUE(ffmpeg("-i " + quoted(webm) + " -c copy " + flags + quoted(path)));
        cases.push_back({"Opus copied from WebM into a " + path.stem().string(), path, -1});
    }
    // An Opus packet the format forbids (120 ms and more in one packet: 63 frames of 20 ms) in
    // place of a movie's first: it decodes to nothing, so it counts nothing.
    {
        const auto plain = folder.path() / "plain.mp4";
        ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.3 -c:a libopus " + quoted(plain)));
        std::vector<char> bytes = orv::test::fileBytes(plain);
        const auto mdat = orv::test::topLevelBox(bytes, "mdat");
        ASSERT_TRUE(mdat);
        bytes[*mdat + 8] = static_cast<char>((31 << 3) | 3); // the first packet: CELT 20 ms, a count follows
        bytes[*mdat + 9] = 63;
        const auto path = folder.path() / "forbidden first packet.mp4";
        orv::test::writeFileBytes(path, bytes);
        cases.push_back({"an Opus .mp4 whose first packet the format forbids", path, -1});
    }
    for (const std::uint32_t scale : {1u, 1000u, 8000u, 22050u, 32000u}) {
        std::vector<char> damaged = loop;
        orv::test::putBigEndian32(damaged, static_cast<std::size_t>(mdhd) + 16, scale);
        const auto path = folder.path() / ("scale" + std::to_string(scale) + ".m4a");
        orv::test::writeFileBytes(path, damaged);
        cases.push_back({"media time scale " + std::to_string(scale), path, -1});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        AVAudioFile file(test.path);
        const ReadThrough all = readThrough(file, 1000);
        EXPECT_EQ(all.error, "");
        EXPECT_EQ(static_cast<std::int64_t>(all.frames()), file.length());
        if (test.expected >= 0) {
            EXPECT_EQ(file.length(), test.expected);
        }
        ASSERT_GT(file.length(), 300);

        // The last frames, reached by moving there, are those reading from the start gave.
        file.setFramePosition(file.length() - 300);
        EXPECT_EQ(file.framePosition(), file.length() - 300);
        const ReadThrough tail = readThrough(file, 1000);
        EXPECT_EQ(tail.error, "");
        ASSERT_EQ(tail.frames(), 300u);
        for (std::uint32_t c = 0; c < file.channelCount(); ++c)
            EXPECT_TRUE(std::equal(tail.channels[c].begin(), tail.channels[c].end(), all.channels[c].end() - 300));
        file.setFramePosition(file.length() + 1000);
        EXPECT_EQ(file.framePosition(), file.length());
    }
}

// A file cut short reads up to the cut and then says so, whether the cut falls between packets,
// the index points past the end of the file or the cut falls inside a packet. The file's index
// (its "moov" box) comes first, as in files prepared for streaming, so it survives the cut.
TEST(AVAudioFileCutShort, ReadsUpToTheCutAndReportsIt)
{
    orv::test::TemporaryFolder folder;
    const auto whole = folder.path() / "whole.m4a";
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=441:sample_rate=44100:duration=1.3 -c:a aac -movie_timescale 44100 "
                       "-movflags +faststart "
                       + quoted(whole)));
    const std::vector<char> bytes = orv::test::fileBytes(whole);
    const auto moov = orv::test::topLevelBox(bytes, "moov");
    const auto mdat = orv::test::topLevelBox(bytes, "mdat");
    ASSERT_TRUE(moov && mdat && *moov < *mdat) << "the index comes first";
    // The packets' places: one chunk whose packets follow one another ("stco", "stsz").
    const auto inIndex = [&](const char* type) {
        const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(*moov), bytes.end(), type, type + 4);
        EXPECT_NE(at, bytes.end()) << type;
        return static_cast<std::size_t>(at - bytes.begin()) - 4;
    };
    const std::size_t stco = inIndex("stco"), stsz = inIndex("stsz"), elst = inIndex("elst");
    ASSERT_EQ(orv::test::bigEndian32(bytes, stco + 12), 1u) << "one chunk";
    ASSERT_EQ(orv::test::bigEndian32(bytes, stsz + 12), 0u) << "a size per packet";
    const std::uint32_t chunk = orv::test::bigEndian32(bytes, stco + 16);
    const std::uint32_t packets = orv::test::bigEndian32(bytes, stsz + 16);
    const std::uint32_t priming = orv::test::bigEndian32(bytes, elst + 20);
    const std::uint32_t kept = packets / 2;
    std::size_t cut = chunk;
    for (std::uint32_t k = 0; k < kept; ++k)
        cut += orv::test::bigEndian32(bytes, stsz + 20 + 4 * k);

    AVAudioFile reference(whole);
    const std::int64_t length = reference.length();
    ASSERT_EQ(length, 57330) << "1.3 s at 44.1 kHz";
    const ReadThrough frames = readThrough(reference, 1024);
    ASSERT_EQ(frames.error, "");

    struct Case {
        const char* what;
        std::vector<char> bytes;
        std::size_t framesBeforeTheCut;
        const char* error;
    };
    std::vector<char> offsetsPastTheEnd = bytes;
    orv::test::putBigEndian32(offsetsPastTheEnd, stco + 16, static_cast<std::uint32_t>(bytes.size() + 4096));
    // The AAC decoder gives 1024 frames per packet, the first packet's taken by the priming.
    const std::size_t beforeTheCut = std::size_t(kept) * 1024 - priming;
    const Case cases[] = {
        {"between packets", std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
         beforeTheCut, "The audio file was cut short (End of file)"},
        {"offsets past the end", offsetsPastTheEnd, 0, "The audio file was cut short (End of file)"},
        {"inside a packet", std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut + 10)),
         beforeTheCut, "The audio file was cut short (End of file)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto path = folder.path() / "cut.m4a";
        orv::test::writeFileBytes(path, test.bytes);
        AVAudioFile file(path);
        EXPECT_EQ(file.length(), length) << "the length the index gives";
        const ReadThrough read = readThrough(file, 1024);
        EXPECT_EQ(read.frames(), test.framesBeforeTheCut);
        EXPECT_EQ(read.error.rfind(test.error, 0), 0u) << read.error;
        for (std::uint32_t c = 0; c < file.channelCount(); ++c)
            EXPECT_TRUE(std::equal(read.channels[c].begin(), read.channels[c].end(), frames.channels[c].begin()));
        // Moving past the cut reports it too; moving back reads the same frames again.
        EXPECT_THROW(file.setFramePosition(length - 1), NSErrorException);
        file.setFramePosition(0);
        EXPECT_EQ(readThrough(file, 1024).frames(), test.framesBeforeTheCut);
    }
}

// Sample rates the engine cannot convert from and channel counts no frame of which could be
// converted are refused at open with a clear error; the ends of the ranges open and read.
TEST(AVAudioFileOpening, RefusesSampleRatesAndChannelCountsOutsideTheirRanges)
{
    orv::test::TemporaryFolder folder;
    const auto manyChannels = folder.path() / "65 channels.mov";
    ASSERT_TRUE(ffmpeg("-f s16le -ar 44100 -ac 65 -t 0.05 -i /dev/zero -c:a pcm_s16le " + quoted(manyChannels)));
    struct Case {
        std::string what;
        std::filesystem::path path;
        const char* error; // null: opens and reads
    };
    std::vector<Case> cases;
    const auto wav = [&](std::uint16_t channels, std::uint32_t rate, const char* error) {
        const auto path = folder.path() / (std::to_string(channels) + "ch " + std::to_string(rate) + ".wav");
        orv::test::writeFileBytes(path, wavBytes(channels, rate, 100));
        cases.push_back({path.filename().string(), path, error});
    };
    wav(1, 2147483647, "The audio file's sample rate of 2147483647 Hz is outside the rates that can be played (8000 to 768000 Hz)");
    wav(1, 768001, "The audio file's sample rate of 768001 Hz is outside the rates that can be played (8000 to 768000 Hz)");
    wav(1, 7999, "The audio file's sample rate of 7999 Hz is outside the rates that can be played (8000 to 768000 Hz)");
    wav(1, 8000, nullptr);
    wav(2, 768000, nullptr);
    wav(64, 44100, nullptr);
    wav(65, 44100, "The audio file's 65 channels are more than can be read (at most 64)");
    cases.push_back({"65 channels in a .mov", manyChannels, "The audio file's 65 channels are more than can be read (at most 64)"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        try {
            AVAudioFile file(test.path);
            ASSERT_EQ(test.error, nullptr) << "opened";
            const ReadThrough read = readThrough(file, 64);
            EXPECT_EQ(read.error, "");
            ASSERT_EQ(read.frames(), 100u);
            for (std::uint32_t c = 0; c < file.channelCount(); ++c)
                EXPECT_EQ(read.channels[c][99], sampleAt(c, 99)) << c;
        } catch (const NSErrorException& error) {
            ASSERT_NE(test.error, nullptr) << error.what();
            EXPECT_EQ(error.error().localizedDescription, test.error);
            EXPECT_EQ(error.error().code, platform::kAudioFileUnsupportedDataFormatError);
        }
    }
}

// The bytes this process has read from files so far (the kernel's count, whichever way they were read).
std::int64_t bytesReadSoFar()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The processor time this thread has used, in seconds.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The frames `file` reads from where it stands to its end, and the error that ended the reading.
struct ReadCount {
    std::int64_t frames = 0;
    std::string error;
};

ReadCount countToTheEnd(AVAudioFile& file)
{
    constexpr std::uint32_t kBlock = 65536;
    std::vector<std::vector<float>> buffers(file.channelCount(), std::vector<float>(kBlock));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    ReadCount out;
    try {
        while (const std::uint32_t count = file.read(pointers.data(), kBlock))
            out.frames += count;
    } catch (const NSErrorException& error) {
        out.error = error.error().localizedDescription;
    }
    return out;
}

// Sets the data chunk's size in the header of a file written by wavBytes().
void putWavDataSize(std::vector<char>& bytes, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i)
        bytes[40 + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
}

// A WAV file of hundreds of megabytes (a hole, so that it takes no room on disk) whose header
// states its sound data's size, or says the data runs to the end of the file, opens by reading
// its headers: a small part of its size, never all of it. A file growing while it is opened, as a
// recording grows, opens as large as it was, where reading to its current end would never end.
TEST(AVAudioFileOpening, ReadsOnlyTheHeadersOfTheFileAsItWasWhenOpened)
{
    constexpr std::int64_t kSize = std::int64_t(512) << 20;
    constexpr std::int64_t kHeader = 44;
    constexpr std::int64_t kStatedData = kSize / 2; // stereo 16-bit: 4 bytes a frame
    orv::test::TemporaryFolder folder;
    struct Case {
        const char* what;
        std::uint32_t dataSizeField;
        std::int64_t frames;
    };
    const Case cases[] = {
        {"its size stated", static_cast<std::uint32_t>(kStatedData), kStatedData / 4},
        {"to the end of the file", 0, (kSize - kHeader) / 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto path = folder.path() / "large.wav";
        std::vector<char> header = wavBytes(2, 44100, 0);
        putWavDataSize(header, test.dataSizeField);
        orv::test::writeFileBytes(path, header);
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kSize));
        const std::int64_t before = bytesReadSoFar();
        AVAudioFile file(path);
        const std::int64_t read = bytesReadSoFar() - before;
        EXPECT_EQ(file.length(), test.frames);
        EXPECT_LT(read, kSize / 32) << read << " bytes read to open a file of " << kSize;
        std::vector<float> left(4096, 1.0f), right(4096, 1.0f);
        float* channels[2] = {left.data(), right.data()};
        ASSERT_EQ(file.read(channels, 4096), 4096u);
        EXPECT_EQ(left, std::vector<float>(4096, 0.0f));
    }

    // Grown while it is opened by a writer far faster than any reader (holes of 8 MiB a millisecond).
    const auto growing = folder.path() / "growing.wav";
    std::vector<char> recording = wavBytes(1, 8000, 1000);
    putWavDataSize(recording, 0);
    orv::test::writeFileBytes(growing, recording);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int descriptor = ::open(growing.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        for (off_t size = static_cast<off_t>(recording.size()); !stop.load(); size += off_t(8) << 20) {
            ASSERT_EQ(::ftruncate(descriptor, size), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(descriptor);
    });
    const auto sizeBefore = static_cast<std::int64_t>(std::filesystem::file_size(growing));
    // Far beyond an opening's milliseconds; an opening that follows the growth never returns.
    const std::optional<std::string> outcome = openingOutcome(growing, std::chrono::seconds(30));
    const auto sizeAfter = static_cast<std::int64_t>(std::filesystem::file_size(growing));
    stop = true;
    writer.join();
    ASSERT_TRUE(outcome) << "the opening follows the file as it grows";
    ASSERT_EQ(outcome->rfind("opened, ", 0), 0u) << *outcome;
    const std::int64_t frames = std::stoll(outcome->substr(8));
    EXPECT_GE(frames, (sizeBefore - kHeader) / 2);
    EXPECT_LE(frames, (sizeAfter - kHeader) / 2);
}

// A FLAC or MP3 file followed by a hole far larger than itself (as a recorder that stopped leaves
// it, or as a disk image holds it) opens as long as its frames, at once and reading a small part
// of the hole: bytes that long without a frame's sync code hold no frame. The demuxer's parser
// would otherwise walk them to the end (over half a gigabyte: FFmpeg's FLAC parser aborts the
// process; gigabytes: an MP3 opening takes minutes) and hand them out as one last packet.
TEST(AVAudioFileOpening, ARawStreamEndsWhereBytesHoldNoFrame)
{
    orv::test::TemporaryFolder folder;
    const std::string sine = "-f lavfi -i sine=frequency=441:sample_rate=44100:duration=0.5 ";
    struct Case {
        const char* what;
        const char* file;
        const char* encoding;
        std::uintmax_t size;
        bool loneSyncBytes = false; // a 0xFF byte every 4 MiB of the hole, which begins no frame
    };
    const Case cases[] = {
        {"FLAC in 600 MiB", "f.flac", "-c:a flac", std::uintmax_t(600) << 20},
        {"FLAC in 600 MiB, lone 0xFF bytes in the hole", "f.flac", "-c:a flac", std::uintmax_t(600) << 20, true},
        {"MP3 without a Xing tag in 2 GiB", "m.mp3", "-c:a libmp3lame -write_xing 0 -id3v2_version 0",
         std::uintmax_t(2) << 30},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto whole = folder.path() / test.file;
        ASSERT_TRUE(ffmpeg(sine + test.encoding + " " + quoted(whole)));
        AVAudioFile reference(whole);
        const ReadCount all = countToTheEnd(reference);
        ASSERT_EQ(all.error, "");
        const auto holed = folder.path() / (std::string("holed ") + test.file);
        std::filesystem::copy_file(whole, holed, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(holed, test.size);
        if (test.loneSyncBytes) {
            std::fstream out(holed, std::ios::in | std::ios::out | std::ios::binary);
            for (std::uintmax_t at = std::uintmax_t(4) << 20; at < test.size; at += std::uintmax_t(4) << 20) {
                out.seekp(static_cast<std::streamoff>(at));
                out.put(static_cast<char>(0xFF));
            }
        }

        const std::int64_t before = bytesReadSoFar();
        const std::optional<std::string> outcome = openingOutcome(holed, std::chrono::seconds(60));
        ASSERT_TRUE(outcome) << "the opening walks the hole";
        EXPECT_LT(bytesReadSoFar() - before, std::int64_t(64) << 20);
        EXPECT_EQ(*outcome, "opened, " + std::to_string(reference.length()) + " frames");
        AVAudioFile file(holed);
        const ReadCount read = countToTheEnd(file);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.frames, all.frames);
    }
}

// The CRC-8 of a FLAC frame header and the CRC-16 of a whole frame.
std::uint8_t flacCrc8(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    std::uint8_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::uint16_t flacCrc16(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A FLAC file of `frames` frames of silence in 8 channels of 16 bits at 8 kHz, each frame holding
// the most samples a frame can (65,535 a channel) in 34 bytes: every channel's subframe is the
// one value 0. STREAMINFO states the length, or leaves it unknown.
std::vector<char> flacOfSilence(std::uint32_t frames, bool lengthStated)
{
    constexpr std::uint32_t kBlock = 65535, kRate = 8000, kChannels = 8, kBits = 16;
    std::vector<std::uint8_t> bytes = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34}; // the last metadata block: STREAMINFO
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(kBlock, 2); // the smallest and largest block
    put(kBlock, 2);
    put(0, 3); // frame sizes unknown
    put(0, 3);
    const std::uint64_t total = lengthStated ? std::uint64_t(frames) * kBlock : 0;
    put(std::uint64_t(kRate) << 44 | std::uint64_t(kChannels - 1) << 41 | std::uint64_t(kBits - 1) << 36 | total, 8);
    bytes.insert(bytes.end(), 16, 0); // no MD5 signature
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const std::size_t start = bytes.size();
        // Sync code, fixed blocks; a 16-bit block size at the header's end; rate and sample size
        // from STREAMINFO; 8 independent channels; the frame number coded as UTF-8.
        bytes.insert(bytes.end(), {0xFF, 0xF8, 0x70, (kChannels - 1) << 4});
        if (frame < 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(frame));
        } else if (frame < 0x800) {
            bytes.push_back(static_cast<std::uint8_t>(0xC0 | frame >> 6));
            bytes.push_back(static_cast<std::uint8_t>(0x80 | (frame & 0x3F)));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(0xE0 | frame >> 12));
            bytes.push_back(static_cast<std::uint8_t>(0x80 | ((frame >> 6) & 0x3F)));
            bytes.push_back(static_cast<std::uint8_t>(0x80 | (frame & 0x3F)));
        }
        put(kBlock - 1, 2);
        bytes.push_back(flacCrc8(bytes, start, bytes.size()));
        for (std::uint32_t c = 0; c < kChannels; ++c)
            bytes.insert(bytes.end(), {0x00, 0x00, 0x00}); // a constant subframe of 0
        put(flacCrc16(bytes, start, bytes.size()), 2);
    }
    return std::vector<char>(bytes.begin(), bytes.end());
}

// An Opus packet of six empty 20 ms CELT frames: 120 ms, 5760 frames at 48 kHz, in two bytes.
const std::vector<std::uint8_t> kSilentOpusPacket = {(31 << 3) | 3, 6};

// A mono CAF file of Opus `packets` (each shorter than 128 bytes); the packet table lists their
// sizes only.
std::vector<char> opusCaf(const std::vector<std::vector<std::uint8_t>>& packets)
{
    std::vector<std::uint8_t> bytes;
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto chunk = [&](const char* type, std::uint64_t size) {
        bytes.insert(bytes.end(), type, type + 4);
        put(size, 8);
    };
    bytes.insert(bytes.end(), {'c', 'a', 'f', 'f', 0, 1, 0, 0});
    chunk("desc", 32);
    double rate = 48000.0;
    std::uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    put(rateBits, 8);
    bytes.insert(bytes.end(), {'o', 'p', 'u', 's'});
    put(0, 4); // flags
    put(0, 4); // bytes a packet: variable
    put(5760, 4); // frames a packet
    put(1, 4); // channels
    put(0, 4); // bits a channel
    std::uint64_t dataBytes = 0;
    for (const auto& packet : packets)
        dataBytes += packet.size();
    chunk("pakt", 24 + std::uint64_t(packets.size()));
    put(packets.size(), 8);
    put(std::uint64_t(packets.size()) * 5760, 8);
    put(0, 4); // priming
    put(0, 4); // remainder
    for (const auto& packet : packets)
        bytes.push_back(static_cast<std::uint8_t>(packet.size())); // each packet's size, in one byte
    chunk("data", 4 + dataBytes);
    put(0, 4); // edit count
    for (const auto& packet : packets)
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    return std::vector<char>(bytes.begin(), bytes.end());
}

std::vector<char> opusCafOfSilence(std::uint32_t packets)
{
    return opusCaf(std::vector<std::vector<std::uint8_t>>(packets, kSilentOpusPacket));
}

// A few bytes may stand for billions of samples (a FLAC frame of one constant value, an Opus
// packet of empty frames): opening such a file measures it from its headers or its packets'
// headers and decodes none of them, so it costs a small part of what reading it costs (once per
// byte, not once per sample).
TEST(AVAudioFileOpening, MeasuresDenseFilesWithoutDecodingThem)
{
    constexpr std::uint32_t kFlacFrames = 1200;
    constexpr std::uint32_t kOpusPackets = 10000;
    orv::test::TemporaryFolder folder;
    struct Case {
        const char* what;
        const char* file;
        std::vector<char> bytes;
        std::int64_t frames;
        std::uint32_t channels;
    };
    const Case cases[] = {
        {"FLAC, STREAMINFO states the length", "silence.flac", flacOfSilence(kFlacFrames, true),
         std::int64_t(kFlacFrames) * 65535, 8},
        {"FLAC, STREAMINFO states no length", "silence.flac", flacOfSilence(kFlacFrames, false),
         std::int64_t(kFlacFrames) * 65535, 8},
        {"Opus in CAF", "silence.caf", opusCafOfSilence(kOpusPackets), std::int64_t(kOpusPackets) * 5760, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto path = folder.path() / test.file;
        orv::test::writeFileBytes(path, test.bytes);
        const double openingStarts = threadSeconds();
        AVAudioFile file(path);
        const double opening = threadSeconds() - openingStarts;
        EXPECT_EQ(file.length(), test.frames);
        EXPECT_EQ(file.channelCount(), test.channels);
        const double readingStarts = threadSeconds();
        const ReadCount read = countToTheEnd(file);
        const double reading = threadSeconds() - readingStarts;
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.frames, file.length());
        // An opening that decodes costs what reading costs, or more; one that reads packets'
        // headers a fraction (a sixth to a hundredth, whichever the build's instrumentation).
        EXPECT_LT(opening, reading / 2) << opening << " s to open, " << reading << " s to read";
    }
}

// Where FLAC frames begin in the bytes of a FLAC file the ffmpeg tool wrote at 44.1 kHz (blocks of
// 4608 frames, frame numbers below 128): a sync code whose 5-byte header its CRC-8 confirms.
std::vector<std::size_t> flacFrameStarts(const std::vector<char>& file)
{
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    std::vector<std::size_t> starts;
    for (std::size_t at = 4; at + 6 < bytes.size(); ++at)
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xF8 && flacCrc8(bytes, at, at + 5) == bytes[at + 5])
            starts.push_back(at);
    return starts;
}

// A file whose container states its length exactly (a WAV, AIFF or CAF file's data size, FLAC's
// STREAMINFO, an MP3 file's Xing and LAME tags, a movie's sample tables down to its last packet's
// size) but that ends before it opens with that length, reads every frame up to the cut — those
// the ffmpeg tool decodes from it, or all packets but the one the cut falls in — and then reports
// the cut, in every container alike. An MP3 file without a Xing tag states no length: it reads
// what it decodes to, without an error.
TEST(AVAudioFileCutShort, EveryContainerReportsTheCutWhereItsLengthIsStated)
{
    orv::test::TemporaryFolder folder;
    const std::string sine = "-f lavfi -i sine=frequency=441:sample_rate=44100:duration=1.3 ";
    struct Case {
        std::string what;
        std::string file;
        std::string encoding;
        double kept; // the part of the file's bytes kept; 0: cut where cutAt() says
        std::int64_t mostFramesLost; // movies: the frames of the packet the cut falls in; 0: as the tool decodes
        bool stated = true;
        std::int64_t extra = 0; // FLAC: bytes kept past the frame boundary in the middle
    };
    const std::vector<Case> cases = {
        {"WAV", "w.wav", "-c:a pcm_s16le", 0.6, 0},
        {"AIFF", "a.aiff", "-c:a pcm_s16be", 0.6, 0},
        {"CAF", "c.caf", "-c:a pcm_s16be", 0.6, 0},
        {"MP3 with Xing and LAME tags", "m.mp3", "-c:a libmp3lame", 0.6, 0},
        {"FLAC cut at a frame boundary", "f.flac", "-c:a flac", 0, 0, true, 0},
        {"FLAC cut inside a frame", "f.flac", "-c:a flac", 0, 0, true, 100},
        {"PCM .mov, cut inside its last packet", "p.mov", "-c:a pcm_s16le -movflags +faststart", 0.99, 1024},
        {"AC-3 .mp4, cut inside its last packet", "a.mp4", "-c:a ac3 -movflags +faststart", 0.99, 1536},
        {"MP3 .mp4, cut inside its last packet", "m.mp4", "-c:a libmp3lame -movflags +faststart", 0.99, 1152},
        {"MP3 without a Xing tag", "x.mp3", "-c:a libmp3lame -write_xing 0", 0.6, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto whole = folder.path() / test.file;
        ASSERT_TRUE(ffmpeg(sine + test.encoding + " " + quoted(whole)));
        const std::vector<char> bytes = orv::test::fileBytes(whole);
        std::size_t kept = static_cast<std::size_t>(static_cast<double>(bytes.size()) * test.kept);
        if (test.kept == 0) {
            const std::vector<std::size_t> starts = flacFrameStarts(bytes);
            ASSERT_GE(starts.size(), 10u) << "a frame every 4608 frames";
            kept = starts[starts.size() / 2] + static_cast<std::size_t>(test.extra);
        }
        const auto cut = folder.path() / ("cut " + test.file);
        orv::test::writeFileBytes(cut, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept)));

        AVAudioFile reference(whole);
        const ReadThrough all = readThrough(reference, 1000);
        ASSERT_EQ(all.error, "");
        if (test.stated && test.file != "a.mp4") {
            ASSERT_EQ(reference.length(), 57330) << "1.3 s at 44.1 kHz";
        }
        AVAudioFile file(cut);
        const ReadThrough read = readThrough(file, 1); // a read that meets the cut gives no frame
        for (std::uint32_t c = 0; c < file.channelCount(); ++c)
            EXPECT_TRUE(std::equal(read.channels[c].begin(), read.channels[c].end(), all.channels[c].begin()))
                << "the frames before the cut are the file's own";
        if (!test.stated) {
            EXPECT_EQ(read.error, "");
            EXPECT_EQ(static_cast<std::int64_t>(read.frames()), file.length());
            EXPECT_LT(file.length(), reference.length());
            continue;
        }
        EXPECT_EQ(file.length(), reference.length()) << "the length the container states";
        EXPECT_EQ(read.error, "The audio file was cut short (End of file)");
        const auto frames = static_cast<std::int64_t>(read.frames());
        if (test.mostFramesLost > 0) {
            EXPECT_LT(frames, file.length());
            EXPECT_GE(frames, file.length() - test.mostFramesLost);
        } else {
            const auto decodedByTheTool = folder.path() / "cut.f32";
            // The tool decodes what it can and does not fail for the rest.
            ffmpeg("-i " + quoted(cut) + " -loglevel quiet -f f32le -ac 1 " + quoted(decodedByTheTool));
            EXPECT_EQ(frames, static_cast<std::int64_t>(std::filesystem::file_size(decodedByTheTool) / sizeof(float)));
        }
        // Every position up to the length can be asked for; the move past the cut reports it, and
        // moving back reads the same frames again.
        EXPECT_THROW(file.setFramePosition(file.length() - 1), NSErrorException);
        file.setFramePosition(0);
        EXPECT_EQ(readThrough(file, 1).frames(), read.frames());
    }
}

// An Opus packet the format does not allow (more than 120 ms, two frames of one size in an odd
// number of bytes, a first frame longer than the packet, nothing at all) decodes to nothing: it
// counts nothing in the length, and reading passes over it, in the middle of the file and at its
// end alike, without calling the file damaged or cut.
TEST(AVAudioFileLength, OpusPacketsTheFormatForbidsCountNothing)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> packet;
    };
    const Case cases[] = {
        {"63 frames of 20 ms", {(31 << 3) | 3, 63}},
        {"three SILK frames of 60 ms", {(3 << 3) | 3, 3, 0, 0, 0}},
        {"two frames of one size in an odd number of bytes", {(31 << 3) | 1, 0, 0, 0}},
        {"a first frame longer than the packet", {(31 << 3) | 2, 200, 0}},
        {"a frame count without its byte", {(31 << 3) | 3}},
    };
    orv::test::TemporaryFolder folder;
    for (const Case& test : cases) {
        for (const bool atTheEnd : {false, true}) {
            SCOPED_TRACE(std::string(test.what) + (atTheEnd ? ", at the end" : ", in the middle"));
            std::vector<std::vector<std::uint8_t>> packets(20, kSilentOpusPacket);
            packets.insert(atTheEnd ? packets.end() : packets.begin() + 10, test.packet);
            const auto path = folder.path() / "forbidden.caf";
            orv::test::writeFileBytes(path, opusCaf(packets));
            AVAudioFile file(path);
            EXPECT_EQ(file.length(), 20 * 5760);
            const ReadThrough read = readThrough(file, 4096);
            EXPECT_EQ(read.error, "");
            EXPECT_EQ(read.frames(), 20u * 5760u);
        }
    }
}

// An RF64 file states its sizes in the "ds64" chunk that comes first, as the demuxer reads them;
// a later chunk of that name is only a chunk, and does not make the file cut short.
TEST(AVAudioFileLength, AnRf64FileTakesItsSizesFromItsFirstChunk)
{
    constexpr std::uint32_t kFrames = 1000;
    std::vector<char> bytes;
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const auto ds64 = [&](std::uint64_t dataSize) {
        tag("ds64");
        put(28, 4);
        put(0, 8); // the RIFF size
        put(dataSize, 8);
        put(0, 8); // the frame count
        put(0, 4); // no table
    };
    tag("RF64");
    put(0xFFFFFFFF, 4);
    tag("WAVE");
    ds64(2 * kFrames);
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM, mono, 8 kHz, 16 bits
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    ds64(std::uint64_t(1) << 40);
    tag("data");
    put(0xFFFFFFFF, 4);
    for (std::uint32_t i = 0; i < kFrames; ++i)
        put(i, 2);
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "two.wav";
    orv::test::writeFileBytes(path, bytes);
    AVAudioFile file(path);
    EXPECT_EQ(file.length(), kFrames);
    const ReadThrough read = readThrough(file, 256);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.frames(), kFrames);
}

// A WAV file's data chunk one byte longer than its whole frames: the stray byte is no frame, and
// the file is as long as its header says, so it opens and reads its frames without an error.
TEST(AVAudioFileReading, AStrayByteAfterTheLastFrameIsNoFrame)
{
    orv::test::TemporaryFolder folder;
    struct Case {
        const char* what;
        std::uint16_t channels;
        std::uint16_t bits;
        std::uint32_t rate;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {"24-bit stereo", 2, 24, 8000, 500},
        {"16-bit mono", 1, 16, 44100, 1001},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::uint32_t bytesPerSample = test.bits / 8u;
        const std::uint32_t blockAlign = bytesPerSample * test.channels;
        const std::uint32_t dataBytes = test.frames * blockAlign + 1;
        std::vector<char> bytes;
        const auto put = [&](std::uint32_t value, std::uint32_t size) {
            for (std::uint32_t i = 0; i < size; ++i)
                bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        };
        const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
        tag("RIFF");
        put(4 + 24 + 8 + dataBytes + 1, 4);
        tag("WAVE");
        tag("fmt ");
        put(16, 4);
        put(1, 2);
        put(test.channels, 2);
        put(test.rate, 4);
        put(test.rate * blockAlign, 4);
        put(blockAlign, 2);
        put(test.bits, 2);
        tag("data");
        put(dataBytes, 4);
        // Sample i of channel c: a ramp over the whole range of the sample size.
        const auto value = [&](std::uint32_t c, std::uint32_t i) {
            const std::int64_t range = std::int64_t(1) << (test.bits - 1);
            return static_cast<std::int32_t>((std::int64_t(i) * 7919 + c * 104729) % (2 * range) - range);
        };
        for (std::uint32_t i = 0; i < test.frames; ++i)
            for (std::uint32_t c = 0; c < test.channels; ++c)
                put(static_cast<std::uint32_t>(value(c, i)), bytesPerSample);
        put(0x5A, 1); // the stray byte
        put(0, 1); // the chunk's pad byte
        const auto path = folder.path() / "stray.wav";
        orv::test::writeFileBytes(path, bytes);

        AVAudioFile file(path);
        ASSERT_EQ(file.channelCount(), test.channels);
        EXPECT_EQ(file.length(), test.frames);
        const ReadThrough read = readThrough(file, 256);
        EXPECT_EQ(read.error, "");
        ASSERT_EQ(read.frames(), test.frames);
        for (std::uint32_t c = 0; c < test.channels; ++c)
            for (std::uint32_t i = 0; i < test.frames; ++i)
                ASSERT_EQ(read.channels[c][i], static_cast<float>(std::ldexp(value(c, i), 1 - test.bits))) << c << " " << i;
    }

    // Tags before the frames are no frame either, however long and whatever they hold: a tag of
    // 9 MiB without a 0xFF byte, and the tag of a second file joined to the first.
    {
        SCOPED_TRACE("MP3 behind a tag of 9 MiB");
        const auto untagged = folder.path() / "untagged.mp3";
        ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=441:sample_rate=44100:duration=0.5 -c:a libmp3lame "
                           "-write_xing 0 -id3v2_version 0 " + quoted(untagged)));
        const std::vector<char> frames = orv::test::fileBytes(untagged);
        const auto tagged = folder.path() / "tagged.mp3";
        constexpr std::uint32_t kTagBody = 9u << 20; // all padding
        std::vector<char> bytes = {'I', 'D', '3', 4, 0, 0};
        for (int shift = 21; shift >= 0; shift -= 7)
            bytes.push_back(static_cast<char>((kTagBody >> shift) & 0x7F)); // the size, 7 bits a byte
        bytes.resize(bytes.size() + kTagBody, 0);
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        orv::test::writeFileBytes(tagged, bytes);
        AVAudioFile plain(untagged); // the same frames behind no tag
        AVAudioFile file(tagged);
        EXPECT_EQ(file.length(), plain.length());
        const ReadThrough read = readThrough(file, 100000);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(static_cast<std::int64_t>(read.frames()), plain.length());
    }
    {
        SCOPED_TRACE("two tagged MP3 files joined");
        const auto first = folder.path() / "first.mp3";
        ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=441:sample_rate=44100:duration=0.5 -c:a libmp3lame "
                           "-write_xing 0 -metadata title=first " + quoted(first)));
        std::vector<char> bytes = orv::test::fileBytes(first);
        bytes.insert(bytes.end(), bytes.begin(), bytes.end());
        const auto joined = folder.path() / "joined.mp3";
        orv::test::writeFileBytes(joined, bytes);
        // The second file's tag and the frame the parser hands out with it decode to nothing, for
        // the ffmpeg tool too.
        const auto decodedByTheTool = folder.path() / "joined.f32";
        ASSERT_TRUE(ffmpeg("-i " + quoted(joined) + " -f f32le -ac 1 " + quoted(decodedByTheTool)));
        const auto frames = static_cast<std::int64_t>(std::filesystem::file_size(decodedByTheTool) / sizeof(float));
        AVAudioFile one(first);
        EXPECT_GT(frames, one.length());
        AVAudioFile file(joined);
        EXPECT_EQ(file.length(), frames);
        const ReadThrough read = readThrough(file, 100000);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(static_cast<std::int64_t>(read.frames()), frames);
    }

    // An MP3 file states no length without a Xing tag: it is as long as its whole frames, and
    // bytes after the last (a stray byte, a broken tag) are no frame and no cut.
    const auto mp3 = folder.path() / "m.mp3";
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=441:sample_rate=44100:duration=0.5 -c:a libmp3lame -write_xing 0 "
                       + quoted(mp3)));
    AVAudioFile reference(mp3);
    const ReadThrough all = readThrough(reference, 1000);
    ASSERT_EQ(all.error, "");
    for (const std::string trailing : {"x", "TAGx"}) {
        SCOPED_TRACE("MP3 followed by '" + trailing + "'");
        std::vector<char> bytes = orv::test::fileBytes(mp3);
        bytes.insert(bytes.end(), trailing.begin(), trailing.end());
        const auto path = folder.path() / "stray.mp3";
        orv::test::writeFileBytes(path, bytes);
        AVAudioFile file(path);
        EXPECT_EQ(file.length(), reference.length());
        const ReadThrough read = readThrough(file, 100000);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.channels[0], all.channels[0]);
    }
}

// What the player makes of the file at `path`, played to its end on an engine without a device at
// the file's own rate.
platform::AVAudioPlayerNode::FileOutcome playedThrough(const std::filesystem::path& path)
{
    PlayingOffline playing(std::make_shared<AVAudioFile>(path));
    // The file is longer than what the player reads ahead: rendering makes room for the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (playing.ended.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready
           && std::chrono::steady_clock::now() < deadline)
        playing.output.render(playing.output.maximumFramesPerRender());
    EXPECT_EQ(playing.ended.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the file never ended";
    playing.player->stop(); // runs the completion of a file that never ended
    playing.engine.stop();
    return playing.ended.get();
}

// The frames the ffmpeg tool decodes from the file at `path` (it decodes what it can of a file
// cut short and does not fail for the rest).
std::int64_t framesDecodedByTheTool(const std::filesystem::path& path)
{
    const auto decoded = path.parent_path() / (path.filename().string() + ".f32");
    ffmpeg("-i " + quoted(path) + " -loglevel quiet -f f32le -ac 1 " + quoted(decoded));
    return static_cast<std::int64_t>(std::filesystem::file_size(decoded) / sizeof(float));
}

// A read that meets the cut keeps the frames it wrote before it: reads of any size, and the
// player, give every frame the ffmpeg tool decodes from the cut file — not only whole blocks — and
// the read after them still reports the cut.
TEST(AVAudioFileCutShort, ReadsOfAnySizeAndThePlayerKeepEveryFrameBeforeTheCut)
{
    orv::test::TemporaryFolder folder;
    struct Case {
        const char* what;
        std::string file;
        std::string encoding;
        double kept; // the part of the file's bytes kept
        std::ptrdiff_t lastFrameDiffers; // the coded frame the cut falls in decodes to what is left of it
    };
    const Case cases[] = {
        {"WAV cut at 50 %", "w.wav", "-c:a pcm_s16le", 0.5, 0},
        {"VBR MP3 cut at 50 %", "v.mp3", "-c:a libmp3lame -q:a 4", 0.5, 1152},
        {"AIFF cut at 90 %", "a.aiff", "-c:a pcm_s16be", 0.9, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto whole = folder.path() / test.file;
        ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=44100:duration=7.3 " + test.encoding + " "
                           + quoted(whole)));
        const std::vector<char> bytes = orv::test::fileBytes(whole);
        const auto kept = static_cast<std::ptrdiff_t>(static_cast<double>(bytes.size()) * test.kept);
        const auto cut = folder.path() / ("cut " + test.file);
        orv::test::writeFileBytes(cut, std::vector<char>(bytes.begin(), bytes.begin() + kept));
        const std::int64_t beforeTheCut = framesDecodedByTheTool(cut);

        AVAudioFile reference(whole);
        const ReadThrough all = readThrough(reference, 1024);
        ASSERT_EQ(all.error, "");
        ASSERT_GT(static_cast<std::int64_t>(all.frames()), beforeTheCut + 1024) << "the cut falls inside the file";
        AVAudioFile file(cut);
        EXPECT_EQ(file.length(), reference.length());
        for (const std::uint32_t block : {1024u, 1u}) {
            SCOPED_TRACE("reads of " + std::to_string(block) + " frames");
            file.setFramePosition(0);
            const ReadThrough read = readThrough(file, block);
            EXPECT_EQ(read.error, "The audio file was cut short (End of file)");
            ASSERT_EQ(static_cast<std::int64_t>(read.frames()), beforeTheCut);
            EXPECT_TRUE(std::equal(read.channels[0].begin(), read.channels[0].end() - test.lastFrameDiffers,
                                   all.channels[0].begin()))
                << "the frames before the cut are the file's own";
        }
        const platform::AVAudioPlayerNode::FileOutcome played = playedThrough(cut);
        EXPECT_EQ(static_cast<std::int64_t>(played.framesRead), beforeTheCut);
        EXPECT_FALSE(played.stopped);
        ASSERT_TRUE(played.error);
        EXPECT_EQ(played.error->localizedDescription, "The audio file was cut short (End of file)");
    }
}

// MP3 in a WAV file, whose fact chunk states its frame count: the demuxer reads the sound data in
// blocks and a parser cuts the MP3 frames from them, so whole frames carry the mark of a block
// read short and the frame the cut falls in may carry none. Wherever the file is cut — at a frame's
// start, or inside a frame — it keeps the length its fact chunk states, reads the frames the ffmpeg
// tool decodes from it (the decoder gives what it can of a frame cut short) and reports the cut.
TEST(AVAudioFileCutShort, Mp3InAWavFileReportsTheCutWhereverItFalls)
{
    orv::test::TemporaryFolder folder;
    const auto whole = folder.path() / "m.wav";
    ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=44100:duration=1.3 -c:a libmp3lame -b:a 64k "
                       + quoted(whole)));
    const std::vector<char> bytes = orv::test::fileBytes(whole);
    const auto chunk = [&](const char* type) {
        const auto at = std::search(bytes.begin(), bytes.end(), type, type + 4);
        EXPECT_NE(at, bytes.end()) << type;
        return static_cast<std::size_t>(at - bytes.begin());
    };
    const auto littleEndian32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 4; i-- > 0;)
            value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
        return value;
    };
    const std::int64_t stated = littleEndian32(chunk("fact") + 8);
    const std::size_t data = chunk("data") + 8;
    const std::size_t dataEnd = data + littleEndian32(data - 4);
    ASSERT_LE(dataEnd, bytes.size());
    // MPEG-1 layer III frames of 64 kbit/s at 44.1 kHz: 144 · 64000 / 44100 = 208 bytes, 209 with
    // the padding bit of the third header byte.
    std::vector<std::size_t> starts;
    for (std::size_t at = data; at < dataEnd; at += 208 + ((static_cast<std::uint8_t>(bytes[at + 2]) >> 1) & 1)) {
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[at]), 0xFF) << at;
        starts.push_back(at);
    }
    ASSERT_GE(starts.size(), 50u) << "1.3 s in frames of 1152";

    AVAudioFile reference(whole);
    const ReadThrough all = readThrough(reference, 1000);
    ASSERT_EQ(all.error, "");
    ASSERT_EQ(reference.length(), static_cast<std::int64_t>(starts.size()) * 1152) << "what the whole file decodes to";
    ASSERT_LT(stated, reference.length());
    // Cut at the start of each of frames further apart than a block of the demuxer's reads, and
    // one byte before it: the tool decodes the frames before it, the one cut short too.
    const auto cut = folder.path() / "cut.wav";
    for (std::size_t frame = 20; frame < 40; ++frame) {
        for (const std::size_t cutAt : {starts[frame], starts[frame] - 1}) {
            SCOPED_TRACE("cut at byte " + std::to_string(cutAt));
            orv::test::writeFileBytes(
                cut, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cutAt)));
            const auto beforeTheCut = static_cast<std::int64_t>(frame) * 1152;
            if (frame == 20) {
                ASSERT_EQ(framesDecodedByTheTool(cut), beforeTheCut);
            }
            AVAudioFile file(cut);
            EXPECT_EQ(file.length(), stated) << "the length the fact chunk states";
            const ReadThrough read = readThrough(file, 1000);
            EXPECT_EQ(read.error, "The audio file was cut short (End of file)");
            ASSERT_EQ(static_cast<std::int64_t>(read.frames()), beforeTheCut);
            EXPECT_TRUE(std::equal(read.channels[0].begin(), read.channels[0].end() - 1152, all.channels[0].begin()))
                << "the frames before the cut are the file's own";
        }
    }
}

// Files joined byte for byte whose frames change their sample rate or channel count: the decoder
// follows each frame's own header, so the second file would read at the first one's rate (a tone
// of 300 Hz at 276 Hz) or into other channels. The stream is refused where it changes, as the
// read after the frames before the change reports; the length ends there, and those frames —
// the first file's, as the ffmpeg tool decodes it alone — read in reads of any size, in the
// player and in a movie the joined frames are copied into. So for FLAC frames joined after a
// STREAMINFO that gives no total (the length is counted from the frame headers, which state their
// rate and channels). Files of one format joined read whole.
TEST(AVAudioFileFormatChange, AJoinedStreamIsRefusedWhereItsFormatChanges)
{
    orv::test::TemporaryFolder folder;
    // A 300 Hz tone at `rate` in `channels`, in MP3 without a Xing tag (whose trimming no longer
    // applies once files are joined), so that the tool decodes each file alone to the frames it
    // holds joined; or in FLAC.
    const auto tone = [&](int rate, int channels, const std::string& name) {
        const auto path = folder.path() / name;
        const bool flac = path.extension() == ".flac";
        EXPECT_TRUE(ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=" + std::to_string(rate) + ":duration=2.3 -ac "
                           + std::to_string(channels) + (flac ? " -c:a flac " : " -c:a libmp3lame -write_xing 0 ")
                           + quoted(path)));
        return path;
    };
    const auto first = tone(44100, 1, "44100.mp3");
    const std::filesystem::path others[] = {tone(48000, 1, "48000.mp3"), tone(44100, 2, "stereo.mp3"),
                                            tone(44100, 1, "again.mp3")};
    const auto join = [&](const std::filesystem::path& one, const std::filesystem::path& two, const std::string& name) {
        std::vector<char> bytes = orv::test::fileBytes(one);
        const std::vector<char> second = orv::test::fileBytes(two);
        bytes.insert(bytes.end(), second.begin(), second.end());
        const auto path = folder.path() / name;
        orv::test::writeFileBytes(path, bytes);
        return path;
    };
    // The first FLAC file, its STREAMINFO's total of frames and their MD5 sum set to unknown (0),
    // followed by the second one's frames.
    const auto joinFlac = [&](const std::filesystem::path& one, const std::filesystem::path& two,
                              const std::string& name) {
        std::vector<char> bytes = orv::test::fileBytes(one);
        constexpr std::size_t kStreamInfo = 8; // after "fLaC" and the block's header
        bytes[kStreamInfo + 13] = static_cast<char>(bytes[kStreamInfo + 13] & 0xF0); // the total's 36 bits
        std::fill(bytes.begin() + kStreamInfo + 14, bytes.begin() + kStreamInfo + 34, 0);
        const std::vector<char> second = orv::test::fileBytes(two);
        std::size_t frames = 4; // after the metadata blocks
        for (bool last = false; !last && frames + 4 <= second.size();) {
            last = (static_cast<std::uint8_t>(second[frames]) & 0x80) != 0;
            frames += 4 + (orv::test::bigEndian32(second, frames) & 0xFFFFFF);
        }
        bytes.insert(bytes.end(), second.begin() + static_cast<std::ptrdiff_t>(frames), second.end());
        const auto path = folder.path() / name;
        orv::test::writeFileBytes(path, bytes);
        return path;
    };
    const auto inMovie = [&](const std::filesystem::path& joined) {
        const auto path = folder.path() / (joined.stem().string() + ".mp4");
        EXPECT_TRUE(ffmpeg("-i " + quoted(joined) + " -c copy " + quoted(path)));
        return path;
    };
    const std::string rateChange = "The audio stream changed its sample rate (Invalid data found when processing input)";
    const std::string channelChange =
        "The audio stream changed its channel count (Invalid data found when processing input)";
    struct Case {
        std::string what;
        std::filesystem::path path;
        std::int64_t frames; // read before the change, or in all
        std::string error; // empty: the whole file reads
    };
    const std::filesystem::path higher = join(first, others[0], "44100 then 48000.mp3");
    std::vector<Case> cases = {
        {"44.1 kHz, then 48 kHz", higher, framesDecodedByTheTool(first), rateChange},
        {"48 kHz, then 44.1 kHz", join(others[0], first, "48000 then 44100.mp3"), framesDecodedByTheTool(others[0]),
         rateChange},
        {"44.1 kHz, then 48 kHz, copied into an .mp4", inMovie(higher), framesDecodedByTheTool(first), rateChange},
        {"mono, then stereo", join(first, others[1], "mono then stereo.mp3"), framesDecodedByTheTool(first),
         channelChange},
        {"44.1 kHz twice", join(first, others[2], "44100 twice.mp3"),
         framesDecodedByTheTool(folder.path() / "44100 twice.mp3"), ""},
    };
    const auto firstFlac = tone(44100, 1, "44100.flac");
    cases.push_back({"FLAC of 44.1 kHz, then 48 kHz, no total",
                     joinFlac(firstFlac, tone(48000, 1, "48000.flac"), "44100 then 48000.flac"),
                     framesDecodedByTheTool(firstFlac), rateChange});
    cases.push_back({"FLAC in mono, then in stereo, no total",
                     joinFlac(firstFlac, tone(44100, 2, "stereo.flac"), "mono then stereo.flac"),
                     framesDecodedByTheTool(firstFlac), channelChange});
    // Rates outside the frame header's table, spelled out after it: in tens of hertz, in kilohertz.
    const auto spelledOut = tone(44110, 1, "44110.flac");
    cases.push_back({"FLAC of 44,110 Hz, then 23 kHz, no total",
                     joinFlac(spelledOut, tone(23000, 1, "23000.flac"), "44110 then 23000.flac"),
                     framesDecodedByTheTool(spelledOut), rateChange});
    const auto flacTwice = joinFlac(firstFlac, tone(44100, 1, "again.flac"), "44100 twice.flac");
    cases.push_back({"FLAC of 44.1 kHz twice, no total", flacTwice, framesDecodedByTheTool(flacTwice), ""});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_GT(test.frames, 44100);
        AVAudioFile file(test.path);
        EXPECT_EQ(file.length(), test.frames) << "the frames that read";
        for (const std::uint32_t block : {1024u, 1u}) {
            SCOPED_TRACE("reads of " + std::to_string(block) + " frames");
            file.setFramePosition(0);
            const ReadThrough read = readThrough(file, block);
            EXPECT_EQ(static_cast<std::int64_t>(read.frames()), test.frames);
            EXPECT_EQ(read.error, test.error);
        }
        const platform::AVAudioPlayerNode::FileOutcome played = playedThrough(test.path);
        EXPECT_EQ(static_cast<std::int64_t>(played.framesRead), test.frames);
        EXPECT_EQ(played.error ? played.error->localizedDescription : "", test.error);
    }
}

} // namespace
