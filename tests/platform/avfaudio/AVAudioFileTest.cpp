// Reading audio files: the demonstration loops decode to the generator's own samples, with the
// exact length (priming and padding trimmed), again after a rewind; an edit list that claims more
// than the packets hold gives what they hold; unreadable files throw a describable error.

#include "platform/audiofile/AVAudioFile.h"
#include "tests/support/SpoiledAudioFiles.h"
#include "tests/support/StereoSignal.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::NSErrorException;
using platform::AVAudioFile;

const std::filesystem::path kDemoAudio = ORV_DEMO_AUDIO_DIR;

std::filesystem::path loopPath(int number) { return kDemoAudio / (std::to_string(number) + ".m4a"); }

using Stereo = orv::test::StereoSignal;

// The generator's raw output for loop `number`: the samples the encoder was given.
Stereo synthesised(int number, const std::filesystem::path& folder)
{
    const auto raw = folder / "loop.f32";
    const std::string command =
        std::string("\"") + ORV_DEMO_AUDIO_GENERATOR + "\" " + std::to_string(number) + " \"" + raw.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> interleaved(std::filesystem::file_size(raw) / sizeof(float));
    in.read(reinterpret_cast<char*>(interleaved.data()),
            static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    Stereo out;
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        out.channel(0).push_back(interleaved[i]);
        out.channel(1).push_back(interleaved[i + 1]);
    }
    return out;
}

// Reads the file to its end in blocks of `block` frames.
Stereo decodeAll(AVAudioFile& file, std::uint32_t block)
{
    Stereo out;
    std::vector<float> left(block), right(block);
    float* channels[2] = {left.data(), right.data()};
    while (const std::uint32_t count = file.read(channels, block)) {
        out.channel(0).insert(out.channel(0).end(), left.begin(), left.begin() + count);
        out.channel(1).insert(out.channel(1).end(), right.begin(), right.begin() + count);
    }
    return out;
}

// Error energy of `decoded` against `reference` shifted by `lag` frames, relative to the
// reference's energy, in dB.
double relativeErrorDb(const std::vector<float>& reference, const std::vector<float>& decoded, long lag)
{
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const long j = static_cast<long>(i) + lag;
        const bool inside = j >= 0 && j < static_cast<long>(decoded.size());
        const double other = inside ? decoded[static_cast<std::size_t>(j)] : 0.0;
        error += (reference[i] - other) * (reference[i] - other);
        energy += double(reference[i]) * reference[i];
    }
    return 10.0 * std::log10(error / energy);
}

struct LoopCase {
    int number;
    double toleranceDb; // the codec's error for this material, with a margin
};

class DemoLoopDecoding : public testing::TestWithParam<LoopCase> {};

TEST_P(DemoLoopDecoding, GivesTheSynthesisedSamplesBackWithTheExactLength)
{
    const LoopCase loop = GetParam();
    orv::test::TemporaryFolder folder;
    const Stereo reference = synthesised(loop.number, folder.path());
    ASSERT_GT(reference.frames(), 44100u);

    AVAudioFile file(loopPath(loop.number));
    EXPECT_EQ(file.sampleRate(), 44100.0);
    EXPECT_EQ(file.channelCount(), 2u);
    EXPECT_EQ(file.length(), static_cast<std::int64_t>(reference.frames()));

    const Stereo decoded = decodeAll(file, 1000);
    ASSERT_EQ(decoded.frames(), reference.frames()) << "priming or padding left in";
    EXPECT_EQ(file.framePosition(), file.length());
    for (int c = 0; c < 2; ++c) {
        const double aligned = relativeErrorDb(reference.channel(c), decoded.channel(c), 0);
        EXPECT_LT(aligned, -loop.toleranceDb) << "channel " << c;
        // One AAC frame early or late would be far worse: the trim is in the right place.
        for (const long lag : {-1024L, -64L, 64L, 1024L})
            EXPECT_GT(relativeErrorDb(reference.channel(c), decoded.channel(c), lag), aligned + 6.0) << "lag " << lag;
    }
}

// A pad with plucks, a voice over a pad and choirs code cleanly; the drum loop's noisy hats are
// coded perceptually, so only a looser waveform match holds there.
INSTANTIATE_TEST_SUITE_P(Loops, DemoLoopDecoding,
                         testing::Values(LoopCase{3, 30.0}, LoopCase{5, 35.0}, LoopCase{7, 32.0}, LoopCase{79, 29.0},
                                         LoopCase{1, 9.0}),
                         [](const auto& info) { return "loop" + std::to_string(info.param.number); });

TEST(AVAudioFileReading, RewindingAndSeekingRepeatTheSameFrames)
{
    AVAudioFile file(loopPath(12));
    const Stereo first = decodeAll(file, 4096);
    EXPECT_EQ(file.read(std::vector<float*>{nullptr, nullptr}.data(), 16), 0u) << "nothing past the end";

    // Played again from the start: the same frames, so a loop joins itself without a gap.
    file.setFramePosition(0);
    const Stereo again = decodeAll(file, 333);
    ASSERT_EQ(again.frames(), first.frames());
    EXPECT_EQ(again.channel(0), first.channel(0));
    EXPECT_EQ(again.channel(1), first.channel(1));

    // Forwards and backwards to frames inside AAC frames.
    for (const std::int64_t position : {std::int64_t{70001}, std::int64_t{1500}, std::int64_t{1023}}) {
        file.setFramePosition(position);
        EXPECT_EQ(file.framePosition(), position);
        const Stereo rest = decodeAll(file, 512);
        ASSERT_EQ(rest.frames(), first.frames() - static_cast<std::size_t>(position));
        EXPECT_TRUE(std::equal(rest.channel(1).begin(), rest.channel(1).end(), first.channel(1).begin() + position))
            << "from " << position;
    }

    // Positions outside the file are clamped to its ends.
    file.setFramePosition(file.length() + 100);
    EXPECT_EQ(file.framePosition(), file.length());
    file.setFramePosition(-5);
    EXPECT_EQ(file.framePosition(), 0);
    EXPECT_EQ(decodeAll(file, 4096).channel(0), first.channel(0));
}

TEST(AVAudioFileReading, AllEightyDemonstrationLoopsAreDistinctStereoLoopsOfAFewSeconds)
{
    constexpr std::uint32_t kProbe = 8192;
    std::vector<std::vector<float>> openings;
    for (int number = 1; number <= 80; ++number) {
        AVAudioFile file(loopPath(number));
        EXPECT_EQ(file.channelCount(), 2u) << number;
        const double seconds = static_cast<double>(file.length()) / file.sampleRate();
        EXPECT_GE(seconds, 2.0) << number;
        EXPECT_LE(seconds, 8.0) << number;
        std::vector<float> left(kProbe), right(kProbe);
        float* channels[2] = {left.data(), right.data()};
        EXPECT_EQ(file.read(channels, kProbe), kProbe);
        openings.push_back(left);
    }
    for (std::size_t a = 0; a < openings.size(); ++a) {
        for (std::size_t b = a + 1; b < openings.size(); ++b) {
            double difference = 0.0;
            for (std::uint32_t i = 0; i < kProbe; ++i)
                difference = std::max(difference, double(std::abs(openings[a][i] - openings[b][i])));
            EXPECT_GT(difference, 0.01) << "loops " << a + 1 << " and " << b + 1 << " start alike";
        }
    }
}

// The box of `type` inside the index ("moov") of the .m4a held in `bytes`.
std::size_t boxInsideIndex(const std::vector<char>& bytes, const std::string& type)
{
    const auto moov = orv::test::topLevelBox(bytes, "moov");
    EXPECT_TRUE(moov);
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(moov.value_or(0)), bytes.end(),
                                type.begin(), type.end());
    EXPECT_NE(at, bytes.end()) << type;
    return static_cast<std::size_t>(at - bytes.begin()) - 4;
}

// An edit list is the container's claim of how many frames the encoder was given. One that claims
// more than the stream's packets hold (a damaged or hand-edited file) must not give a length that
// reading never reaches: the length is what the packets hold, and every position up to it reads.
TEST(AVAudioFileReading, AnEditListThatClaimsMoreThanThePacketsHoldGivesWhatTheyHold)
{
    orv::test::TemporaryFolder folder;
    const std::vector<char> original = orv::test::fileBytes(loopPath(4));
    // What the file holds, read from its boxes: the edit's length and where it starts (the
    // encoder's priming), and the number of AAC packets, each of 1024 frames.
    const std::size_t elst = boxInsideIndex(original, "elst");
    ASSERT_EQ(original[elst + 8], 0) << "a version-0 edit list";
    ASSERT_EQ(orv::test::bigEndian32(original, elst + 12), 1u) << "one edit";
    const std::int64_t encoded = orv::test::bigEndian32(original, elst + 16);
    const std::int64_t priming = orv::test::bigEndian32(original, elst + 20);
    const std::int64_t packets = orv::test::bigEndian32(original, boxInsideIndex(original, "stsz") + 16);
    const std::int64_t held = packets * 1024 - priming;
    ASSERT_EQ(AVAudioFile(loopPath(4)).length(), encoded) << "the movie's time scale is the sample rate";
    ASSERT_GT(held, encoded) << "the last packet carries the encoder's padding";
    AVAudioFile unedited(loopPath(4));
    const Stereo reference = decodeAll(unedited, 4096);

    struct Case {
        const char* what;
        std::int64_t claimed;
        std::int64_t length;
    };
    const Case cases[] = {
        {"as encoded", encoded, encoded},
        {"into the padding", encoded + 100, encoded + 100},
        {"one packet more", encoded + 1024, held},
        {"ten times", 10 * encoded, held},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<char> edited = original;
        orv::test::putBigEndian32(edited, elst + 16, static_cast<std::uint32_t>(test.claimed));
        const auto path = folder.path() / (std::string(test.what) + ".m4a");
        orv::test::writeFileBytes(path, edited);

        AVAudioFile file(path);
        EXPECT_EQ(file.length(), test.length);
        const Stereo decoded = decodeAll(file, 1000);
        EXPECT_EQ(static_cast<std::int64_t>(decoded.frames()), test.length);
        EXPECT_TRUE(std::equal(reference.channel(0).begin(), reference.channel(0).end(), decoded.channel(0).begin()))
            << "the encoded frames come first, unchanged";

        // Every position up to the length is one the reader reaches, and the frames there are
        // those a read from the start gives.
        file.setFramePosition(test.length - 300);
        EXPECT_EQ(file.framePosition(), test.length - 300);
        std::vector<float> left(1000), right(1000);
        float* channels[2] = {left.data(), right.data()};
        ASSERT_EQ(file.read(channels, 1000), 300u);
        EXPECT_TRUE(std::equal(left.begin(), left.begin() + 300, decoded.channel(0).end() - 300));
        file.setFramePosition(file.length());
        EXPECT_EQ(file.framePosition(), file.length());
        EXPECT_EQ(file.read(channels, 1000), 0u);
        file.setFramePosition(test.claimed + 5000);
        EXPECT_EQ(file.framePosition(), test.length);
    }
}

// A 16-bit mono WAV file of `samples` at `rate`.
void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, std::uint32_t rate)
{
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

TEST(AVAudioFileReading, OtherFormatsReadExactlyInTheirOwnRateAndChannels)
{
    orv::test::TemporaryFolder folder;
    std::vector<std::int16_t> samples(1001);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * 977) % 65536 - 32768);
    writeWav(folder.path() / "ramp.wav", samples, 22050);

    AVAudioFile file(folder.path() / "ramp.wav");
    EXPECT_EQ(file.sampleRate(), 22050.0);
    ASSERT_EQ(file.channelCount(), 1u);
    EXPECT_EQ(file.length(), 1001);
    std::vector<float> mono(2000);
    float* channels[1] = {mono.data()};
    ASSERT_EQ(file.read(channels, 2000), 1001u);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(mono[i], samples[i] / 32768.0f) << i;
}

TEST(AVAudioFileOpening, UnreadableFilesThrowADescribableError)
{
    orv::test::TemporaryFolder folder;
    const auto text = folder.path() / "notes.m4a";
    std::ofstream(text) << "these are not audio samples\n";
    const auto empty = folder.path() / "empty.m4a";
    std::ofstream{empty};
    for (const auto& path : {folder.path() / "missing.m4a", text, empty, folder.path()}) {
        try {
            AVAudioFile file(path);
            ADD_FAILURE() << path << " opened";
        } catch (const NSErrorException& error) {
            EXPECT_FALSE(error.error().localizedDescription.empty()) << path;
            EXPECT_NE(error.error().code, 0) << path;
            EXPECT_EQ(std::string(error.what()), error.error().description()) << path;
        }
    }
}

TEST(AVAudioFileOpening, AMissingFileSaysSo)
{
    try {
        AVAudioFile file("/nonexistent/folder/1.m4a");
        FAIL() << "opened";
    } catch (const NSErrorException& error) {
        EXPECT_EQ(error.error().localizedDescription, "The audio file could not be opened (No such file or directory)");
    }
}

} // namespace
