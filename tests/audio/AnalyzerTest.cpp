#include "src/audio/Analyzer.h"

#include "tests/support/reference.h"
#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Counts analysed frames and opens the analyser's state to the tests.
class CountingAnalyzer : public SPECTRO::Analyzer {
public:
    using Analyzer::Analyzer;
    using Analyzer::chromaticIndex;
    using Analyzer::chromaticIndexSize;
    using Analyzer::skip;
    using Analyzer::updaterate;

    void onAnalysis(float* freq, float* mag) override
    {
        ++analyses;
        Analyzer::onAnalysis(freq, mag);
    }
    // Feeds `hops` hops of a two-channel signal in blocks of `block` samples (at most 4096).
    void feedHops(int hops, int block = 512, float level = 0.5f)
    {
        const int total = hops * stepSize;
        for (int done = 0; done < total; done += block) {
            const int count = std::min(block, total - done);
            for (int i = 0; i < count; ++i) {
                const double t = done + i;
                left[static_cast<std::size_t>(i)] = static_cast<float>(level * std::sin(2 * kPi * 0.0123 * t));
                right[static_cast<std::size_t>(i)] = static_cast<float>(level * std::cos(2 * kPi * 0.0456 * t));
            }
            process(left.data(), right.data(), count);
        }
    }

    int analyses = 0;

private:
    std::vector<float> left = std::vector<float>(4096);
    std::vector<float> right = std::vector<float>(4096);
};

std::unique_ptr<CountingAnalyzer> makeAnalyzer(float rate = 48000.0f)
{
    orv::test::PrintCapture quiet;
    return std::make_unique<CountingAnalyzer>(4096, 2, rate);
}

} // namespace

TEST(Analyzer, AnnouncesItselfWithItsAddress)
{
    orv::test::PrintCapture capture;
    auto analyzer = std::make_unique<SPECTRO::Analyzer>(4096, 2, 48000.0f);
    ASSERT_EQ(capture.lines().size(), 1u);
    const std::string line = capture.lines()[0];
    const std::string prefix = "DIAGNOSTICS: FFT Analyzer loaded. [ 0x";
    const std::string suffix = " ]";
    ASSERT_GT(line.size(), prefix.size() + suffix.size()) << line;
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix);
    const std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
    EXPECT_EQ(std::stoull(digits, nullptr, 16), reinterpret_cast<std::uintptr_t>(analyzer.get()));
}

TEST(Analyzer, FeedsThePlainSumOfBothChannels)
{
    auto analyzer = makeAnalyzer();
    analyzer->feedHops(3);
    ASSERT_GT(analyzer->getMagnitudes(187), 300.0f);

    // Channels that cancel feed silence: once the FIFO holds only silence every magnitude is 0.
    std::vector<float> left(4096), right(4096);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
        right[i] = -left[i];
    }
    analyzer->process(left.data(), right.data(), 4096);
    for (int k = 0; k <= 2048; ++k) {
        ASSERT_EQ(analyzer->getMagnitudes(k), 0.0f) << "bin " << k;
        ASSERT_EQ(analyzer->getMagnitudesNormalized(k), 0.0f) << "bin " << k;
    }
    EXPECT_EQ(left[5], static_cast<float>(std::sin(0.5))) << "the channels are not written";

    // The sum, not the mean: a bin-centred cosine in both channels reads 2 * 2048 * A.
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = static_cast<float>(0.25 * std::cos(2 * kPi * 64.0 / 4096.0 * static_cast<double>(i)));
    analyzer->process(left.data(), right.data(), 4096);
    analyzer->process(left.data(), right.data(), 4096);
    EXPECT_NEAR(analyzer->getMagnitudes(64), 2 * 2048 * 0.25, 0.1);
    analyzer->process(nullptr, right.data(), 4096); // a missing channel feeds nothing
}

TEST(Analyzer, UpdateRateSetsTheAnalysisInterval)
{
    struct Case {
        float rate;
        int updateRate;
        int interval;
    };
    for (const Case& c : {Case{48000, 128, 1}, Case{48000, 0, 1}, Case{48000, -5, 1}, Case{48000, 1, 24}, Case{48000, 10, 3},
                          Case{300000, 128, 2}, Case{0, 5, 1}, Case{-48000, 5, 1}}) {
        auto analyzer = makeAnalyzer(c.rate);
        analyzer->setUpdateRate(c.updateRate);
        EXPECT_EQ(analyzer->updaterate, c.interval) << c.rate << " Hz, rate " << c.updateRate;
        analyzer->feedHops(2 * c.interval + 1);
        EXPECT_EQ(analyzer->analyses, 3) << "frames 1, 1 + interval and 1 + 2 interval are analysed";
    }

    auto analyzer = makeAnalyzer();
    analyzer->setUpdateRate(1);
    analyzer->feedHops(5);
    analyzer->setUpdateRate(0);
    analyzer->setSamplerate(96000.0f);
    EXPECT_EQ(analyzer->updaterate, 1) << "rate 0 analyses every frame whatever the sample rate";
    analyzer->setUpdateRate(1);
    analyzer->feedHops(5); // the counter restarted with the rate
    analyzer->setSamplerate(24000.0f);
    EXPECT_EQ(analyzer->updaterate, 12);
    EXPECT_EQ(analyzer->skip, 5u) << "a new sample rate leaves the counter alone";
    const int before = analyzer->analyses;
    analyzer->feedHops(7);
    EXPECT_EQ(analyzer->analyses, before) << "frames 5 to 11 are skipped";
    analyzer->feedHops(1);
    EXPECT_EQ(analyzer->analyses, before + 1) << "frame 12 is analysed";
}

TEST(Analyzer, ResetAnalysesTheNextFrame)
{
    auto analyzer = makeAnalyzer();
    analyzer->setUpdateRate(1);
    analyzer->feedHops(3);
    EXPECT_EQ(analyzer->analyses, 1);
    analyzer->reset();
    analyzer->feedHops(1);
    EXPECT_EQ(analyzer->analyses, 2);
}

TEST(Analyzer, FrameCounterWrapsAround)
{
    auto analyzer = makeAnalyzer();
    analyzer->setUpdateRate(0);
    analyzer->skip = 0xFFFFFFFEu;
    analyzer->feedHops(4);
    EXPECT_EQ(analyzer->skip, 2u);
    EXPECT_EQ(analyzer->analyses, 4);
}

TEST(Analyzer, ChromaticSwitchOwnsTheIndex)
{
    auto analyzer = makeAnalyzer();
    EXPECT_EQ(analyzer->chromaticIndex, nullptr) << "off after construction";
    analyzer->setChromatic(true);
    ASSERT_NE(analyzer->chromaticIndex, nullptr);
    EXPECT_EQ(analyzer->chromaticIndexSize, 2049);
    analyzer->feedHops(2);
    bool filed = false;
    for (int k = 0; k < 2049; ++k)
        filed = filed || analyzer->chromaticIndex[k] != 0;
    EXPECT_TRUE(filed);
    analyzer->setChromatic(false);
    EXPECT_EQ(analyzer->chromaticIndex, nullptr);
    analyzer->setChromatic(true);
    ASSERT_NE(analyzer->chromaticIndex, nullptr);
    for (int k = 0; k < 2049; ++k)
        ASSERT_EQ(analyzer->chromaticIndex[k], 0) << "a fresh index is zeroed";

    // A larger frame keeps the index's length; bins past it are filed but not indexed.
    analyzer->setSize(8192);
    analyzer->feedHops(3);
    EXPECT_EQ(analyzer->chromaticIndexSize, 2049);
}

TEST(Analyzer, AnalysedFramesLeaveTheHeapAlone)
{
    ORV_REQUIRE_RT_PROBES();
    auto analyzer = makeAnalyzer();
    analyzer->setChromatic(true);
    analyzer->reset();
    analyzer->feedHops(3); // warm-up
    const int before = analyzer->analyses;
    orv::test::AllocationCounter allocations;
    orv::test::LockCounter locks;
    analyzer->feedHops(100, 480);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
    EXPECT_EQ(analyzer->analyses - before, 100);
}

TEST(Analyzer, LatestSpectrumIsTheLastAnalysedFrame)
{
    auto analyzer = makeAnalyzer();
    EXPECT_EQ(analyzer->latestSpectrum(), nullptr) << "nothing analysed yet";
    analyzer->feedHops(2);
    const AnalysisTripleBuffer::Frame* frame = analyzer->latestSpectrum();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->sequence, 2u);
    ASSERT_EQ(frame->bins, 2049);
    for (int k = 0; k < 2049; ++k) {
        ASSERT_EQ(frame->magnitudes[k], analyzer->getMagnitudes(k));
        ASSERT_EQ(frame->magnitudesNormalized[k], analyzer->getMagnitudesNormalized(k));
        ASSERT_EQ(frame->frequencies[k], analyzer->getFrequencies(k));
    }
    EXPECT_EQ(analyzer->latestSpectrum(), frame) << "no new frame: the same one again";
    analyzer->setUpdateRate(1);
    analyzer->feedHops(3);
    const AnalysisTripleBuffer::Frame* next = analyzer->latestSpectrum();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->sequence, 3u) << "only analysed frames are published";
}

// Limiting the bins analysed in full changes nothing below the limit: there magnitudes,
// normalised magnitudes, peaks and frequencies stay bit for bit, and above it the magnitudes too
// (the running maximum still follows every bin), while frequencies, phases, normalised magnitudes
// and peaks read 0 (also those analysed before the limit was set). The tone spectrum needs every
// bin, so while it is on the limit waits.
TEST(Analyzer, AnalysedBinsLimitEverythingButTheMagnitudes)
{
    auto all = makeAnalyzer();
    auto limited = makeAnalyzer();
    all->feedHops(2);
    limited->feedHops(2);
    limited->setAnalysedBins(1024);
    const auto restIsZero = [&](int k) {
        return limited->getFrequencies(k) == 0.0f && limited->getPhases(k) == 0.0f
               && limited->getMagnitudesNormalized(k) == 0.0f && limited->getMagnitudesPeaks(k) == 0.0f;
    };
    for (int k = 1024; k < 2049; ++k)
        ASSERT_TRUE(restIsZero(k)) << "cleared at once " << k;
    limited->reset();
    all->reset();
    all->feedHops(5, 512, 1e5f); // loud enough to move the running maximum
    limited->feedHops(5, 512, 1e5f);
    for (int k = 0; k < 2049; ++k) {
        ASSERT_EQ(limited->getMagnitudes(k), all->getMagnitudes(k)) << k;
        if (k < 1024) {
            ASSERT_EQ(limited->getMagnitudesNormalized(k), all->getMagnitudesNormalized(k)) << k;
            ASSERT_EQ(limited->getMagnitudesPeaks(k), all->getMagnitudesPeaks(k)) << k;
            ASSERT_EQ(limited->getFrequencies(k), all->getFrequencies(k)) << k;
        } else {
            ASSERT_TRUE(restIsZero(k)) << k;
        }
    }
    limited->setChromatic(true);
    all->setChromatic(true);
    limited->feedHops(2);
    all->feedHops(2);
    for (int k = 0; k < 2049; ++k)
        ASSERT_EQ(limited->getMagnitudesNormalized(k), all->getMagnitudesNormalized(k)) << k;
    EXPECT_EQ(limited->getFrequencies(2000), all->getFrequencies(2000)) << "every bin while the tone spectrum is on";
}

namespace {

// A bin-centred cosine in both channels: the channel sum has amplitude 1.
constexpr int kToneBin = 64;

float toneSample(std::size_t i)
{
    return static_cast<float>(0.5 * std::cos(2 * kPi * kToneBin / 4096.0 * static_cast<double>(i)));
}

// Watches every analysis for a normalised magnitude or peak that is not a number.
class WatchedAnalyzer : public SPECTRO::Analyzer {
public:
    using Analyzer::Analyzer;
    using Analyzer::max;
    void onAnalysis(float* freq, float* mag) override
    {
        Analyzer::onAnalysis(freq, mag);
        for (int k = 0; k <= fftFrameSize2; ++k)
            everyValueFinite = everyValueFinite && std::isfinite(getMagnitudesNormalized(k))
                               && std::isfinite(getMagnitudesPeaks(k));
        everyMaximumFinite = everyMaximumFinite && std::isfinite(max);
    }
    bool everyValueFinite = true;
    bool everyMaximumFinite = true;
};

std::unique_ptr<WatchedAnalyzer> makeWatchedAnalyzer(float rate)
{
    orv::test::PrintCapture quiet;
    return std::make_unique<WatchedAnalyzer>(4096, 2, rate);
}

// Feeds both channels in blocks of 512 frames.
void feedStereo(SPECTRO::Analyzer& analyzer, std::vector<float> left, std::vector<float> right)
{
    for (std::size_t at = 0; at < left.size(); at += 512) {
        const int count = static_cast<int>(std::min<std::size_t>(512, left.size() - at));
        analyzer.process(left.data() + at, right.data() + at, count);
    }
}

} // namespace

// One sample of about 1.8e19 or more used to overflow a frame's magnitudes to infinity; the
// running maximum took it and never fell again, so the normalised spectrum read 0 for good. And a
// smaller huge sample near the window's edge gave finite magnitudes of 1e14 and more, which held
// the maximum, falling by 0.01 a frame, just as dead. Now such a sample reaches the frame held at
// the analyser's loudest sample (a non-finite one as silence), and once it has left the frame the
// spectrum of a tone is normalised as if it had never come: 1 at the tone's bin, what numpy's
// spectrum of the same frame divided by its loudest bin gives everywhere, at every rate.
TEST(Analyzer, TheNormalisedSpectrumRecoversOnceTheInputIsOrdinaryAgain)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float bads[] = {1e20f, -1e20f, 1.8e19f, std::numeric_limits<float>::max(), inf, -inf,
                          std::numeric_limits<float>::quiet_NaN()};
    const int hop = 2048;
    const std::size_t spikeHop = 3;                 // silence, then the sample somewhere in hop 3
    const std::size_t toneStart = (spikeHop + 3) * hop; // the sample has left the FIFO by then
    const std::size_t total = toneStart + 4 * hop;
    const int offsets[] = {0, 1, 700, 1024, hop - 1}; // the sample's place within its hop

    // numpy's magnitudes of the last frame (the tone alone) from the channel sum.
    std::vector<float> sum(total, 0.0f);
    for (std::size_t i = toneStart; i < total; ++i)
        sum[i] = 2.0f * toneSample(i - toneStart);
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "sum.f64";
    orv::test::writeFloat64File(path, std::span<const float>(sum));
    std::istringstream lines(orv::test::runReference("FFTBase.py", {"analysis", path.string(), "4096", "2", "48000"}));
    std::vector<double> lastMagnitudes;
    for (std::string magnitudeLine, frequencyLine; std::getline(lines, magnitudeLine) && std::getline(lines, frequencyLine);)
        lastMagnitudes = orv::test::parseNumbers(magnitudeLine);
    ASSERT_EQ(lastMagnitudes.size(), 2049u);
    const double loudest = std::max(1.0, *std::max_element(lastMagnitudes.begin(), lastMagnitudes.end()));

    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        for (const float bad : bads) {
            for (const int offset : offsets) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, sample " << bad << " at " << offset);
                std::vector<float> left(total, 0.0f), right(total, 0.0f);
                for (std::size_t i = toneStart; i < total; ++i)
                    left[i] = right[i] = toneSample(i - toneStart);
                std::vector<float> cleanLeft = left;
                left[spikeHop * hop + std::size_t(offset)] = bad;

                auto hit = makeWatchedAnalyzer(rate);
                auto clean = makeWatchedAnalyzer(rate);
                feedStereo(*hit, left, right);
                feedStereo(*clean, cleanLeft, right);
                ASSERT_EQ(hit->getMagnitudesNormalized(kToneBin), clean->getMagnitudesNormalized(kToneBin));
                EXPECT_NEAR(hit->getMagnitudesNormalized(kToneBin), 1.0f, 1e-4f);
                EXPECT_NEAR(hit->getFrequencies(kToneBin), kToneBin * rate / 4096.0f, 1e-3f * rate / 4096.0f);
                for (int k = 0; k <= 2048; ++k) {
                    ASSERT_EQ(hit->getMagnitudesNormalized(k), clean->getMagnitudesNormalized(k)) << "bin " << k;
                    ASSERT_NEAR(hit->getMagnitudesNormalized(k), lastMagnitudes[std::size_t(k)] / loudest, 1e-4)
                        << "bin " << k;
                }
                EXPECT_TRUE(hit->everyValueFinite);
                EXPECT_TRUE(hit->everyMaximumFinite);
            }
        }
    }

    // The single-channel feed holds its samples the same way.
    auto hit = makeWatchedAnalyzer(48000.0f);
    auto clean = makeWatchedAnalyzer(48000.0f);
    std::vector<float> samples(sum), cleanSamples(sum);
    samples[spikeHop * hop + 5] = 1e20f;
    hit->process(samples.data(), static_cast<int>(samples.size()));
    clean->process(cleanSamples.data(), static_cast<int>(cleanSamples.size()));
    for (int k = 0; k <= 2048; ++k)
        ASSERT_EQ(hit->getMagnitudesNormalized(k), clean->getMagnitudesNormalized(k)) << "bin " << k;
    EXPECT_NEAR(hit->getMagnitudesNormalized(kToneBin), 1.0f, 1e-4f);
    EXPECT_TRUE(hit->everyValueFinite);
}

// reset() used to keep the running maximum (only init() started it afresh), so after a loud
// passage a reset left every quieter spectrum small for as long as the maximum took to fall. Now
// a reset analyser normalises exactly as a new one.
TEST(Analyzer, ResetStartsTheNormalisationAfresh)
{
    const std::size_t frames = 5 * 2048;
    std::vector<float> loud(frames), quiet(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        loud[i] = 16.0f * toneSample(i); // 18 dB over full scale in each channel
        quiet[i] = 0.05f * toneSample(i); // 32 dB under it
    }
    auto analyzer = makeWatchedAnalyzer(48000.0f);
    feedStereo(*analyzer, loud, loud);
    ASSERT_GT(analyzer->max, 30000.0f);
    analyzer->reset();
    EXPECT_EQ(analyzer->max, 1.0f);
    feedStereo(*analyzer, quiet, quiet);
    auto fresh = makeWatchedAnalyzer(48000.0f);
    feedStereo(*fresh, quiet, quiet);
    for (int k = 0; k <= 2048; ++k)
        ASSERT_EQ(analyzer->getMagnitudesNormalized(k), fresh->getMagnitudesNormalized(k)) << "bin " << k;
    EXPECT_NEAR(analyzer->getMagnitudesNormalized(kToneBin), 1.0f, 1e-4f);
}
