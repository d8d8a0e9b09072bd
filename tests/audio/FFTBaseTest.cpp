#include "src/audio/FFTBase.h"

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// An analysing processor on the engine: every completed frame is transformed and analysed.
class Engine : public SPECTRO::FFTBase {
public:
    using FFTBase::FFTBase;
    using FFTBase::complex;
    using FFTBase::expct;
    using FFTBase::fftFrameSize;
    using FFTBase::freqPerBin;
    using FFTBase::inFifoLatency;
    using FFTBase::iterator;
    using FFTBase::magnitudes;
    using FFTBase::max;
    using FFTBase::stepSize;

    void process(float* samples, int count) override
    {
        for (int i = 0; i < count; ++i)
            pushSample(samples[i]);
    }
    void onBufferReady() override
    {
        ++frames;
        buffer2complex(nullptr, nullptr);
        complex2frequencies(nullptr);
    }
    void feed(const std::vector<float>& samples)
    {
        std::vector<float> copy = samples;
        process(copy.data(), static_cast<int>(copy.size()));
    }
    int bins() { return fftFrameSize / 2 + 1; }

    int frames = 0;
};

// A resynthesising processor that changes nothing in the spectrum.
class PassThrough : public SPECTRO::FFTBase {
public:
    using FFTBase::FFTBase;
    void process(float* samples, int count) override
    {
        for (int i = 0; i < count; ++i)
            pushSample(samples[i], &samples[i]);
    }
    void onBufferReady() override
    {
        buffer2complex(nullptr, nullptr);
        complex2buffer(nullptr, nullptr);
    }
};

std::vector<float> cosine(int length, double amplitude, double cyclesPerSample)
{
    std::vector<float> samples(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        samples[static_cast<std::size_t>(n)] = static_cast<float>(amplitude * std::cos(2 * kPi * cyclesPerSample * n));
    return samples;
}

} // namespace

TEST(FFTBase, DerivedValuesOfTheAnalyserConfiguration)
{
    Engine engine(4096, 2, 48000.0f);
    EXPECT_EQ(engine.getSize(), 4096);
    EXPECT_EQ(engine.getOverlap(), 2);
    EXPECT_EQ(engine.stepSize, 2048);
    EXPECT_EQ(engine.inFifoLatency, 2048);
    EXPECT_EQ(engine.iterator, 2048);
    EXPECT_EQ(engine.bins(), 2049);
    EXPECT_FLOAT_EQ(engine.freqPerBin, 11.71875f);
    EXPECT_EQ(engine.expct, SPECTRO::FFTBase::kPi);
    EXPECT_EQ(engine.getWave(0), 0.0f);
    EXPECT_FLOAT_EQ(engine.max, 1.0f);

    engine.feed(std::vector<float>(2047, 0.25f));
    EXPECT_EQ(engine.frames, 0);
    engine.feed({0.25f});
    EXPECT_EQ(engine.frames, 1) << "the first frame completes after one hop";
    engine.feed(std::vector<float>(2048 * 3, 0.25f));
    EXPECT_EQ(engine.frames, 4);

    engine.setSamplerate(44100.0f);
    EXPECT_FLOAT_EQ(engine.freqPerBin, 44100.0f / 4096.0f);
}

TEST(FFTBase, TransformAgreesWithNumpy)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    orv::test::TemporaryFolder folder;
    for (int n : {8, 64, 4096}) {
        Engine engine(n, 2, 48000.0f);
        std::vector<float> data(static_cast<std::size_t>(2 * n));
        for (float& v : data)
            v = value(random);
        const auto path = folder.path() / ("fft" + std::to_string(n) + ".f64");
        orv::test::writeFloat64File(path, std::span<const float>(data));
        const std::vector<double> expected =
            orv::test::parseNumbers(orv::test::runReference("FFTBase.py", {"fft", path.string(), std::to_string(n)}));
        ASSERT_EQ(expected.size(), data.size());

        engine.fft(-1, data.data());
        double largest = 0;
        for (int k = 0; k < n; ++k)
            largest = std::max(largest, std::hypot(expected[2 * k], expected[2 * k + 1]));
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_NEAR(data[i], expected[i], 1e-4 * largest) << "n " << n << " value " << i;
    }
}

TEST(FFTBase, ForwardThenInverseGivesTheFrameTimesN)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {2, 16, 4096}) {
        Engine engine(n, 1, 48000.0f);
        std::vector<float> frame(static_cast<std::size_t>(2 * n));
        for (float& v : frame)
            v = value(random);
        std::vector<float> data = frame;
        engine.fft(-1, data.data());
        engine.fft(+1, data.data());
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_NEAR(data[i], n * frame[i], 2e-4 * n) << "n " << n << " value " << i;
    }
    Engine engine(8, 1, 48000.0f);
    engine.fft(-1, nullptr); // nothing to transform, nothing happens
}

TEST(FFTBase, BinCentredCosineGivesMagnitude2048AAndItsBinFrequency)
{
    struct Case {
        double amplitude;
        int bin;
    };
    for (const Case& c : {Case{1.0, 100}, Case{0.25, 37}, Case{0.8, 1500}}) {
        Engine engine(4096, 2, 48000.0f);
        engine.feed(cosine(2048 * 3, c.amplitude, c.bin / 4096.0));
        ASSERT_EQ(engine.frames, 3);
        EXPECT_NEAR(engine.getMagnitudes(c.bin), 2048.0 * c.amplitude, 2048.0 * c.amplitude * 1e-4);
        EXPECT_NEAR(engine.getMagnitudes(c.bin - 1), 1024.0 * c.amplitude, 1024.0 * c.amplitude * 1e-4)
            << "the Hann window spreads half the peak into each neighbour";
        EXPECT_NEAR(engine.getMagnitudes(c.bin + 3), 0.0, 2048.0 * c.amplitude * 1e-5);
        EXPECT_NEAR(engine.getFrequencies(c.bin), c.bin * 11.71875, 1e-2);
    }
}

TEST(FFTBase, ToneBetweenBinsGivesItsTrueFrequency)
{
    const int k = 200;
    Engine engine(4096, 2, 48000.0f);
    // The first frame holds half a frame of silent history, so the third is the first whose phase
    // advance is measured between two full frames.
    engine.feed(cosine(2048 * 3, 0.5, (k + 0.25) / 4096.0));
    const double fpb = 11.71875;
    const double tone = (k + 0.25) * fpb;
    EXPECT_NEAR(engine.getFrequencies(k), tone, 0.02);
    EXPECT_NEAR(engine.getFrequencies(k + 1), tone, 0.02);
    // Two frames per frame length alias offsets beyond one bin by two bins: the bin below sees
    // the tone 1.25 bins above itself and reports it 0.75 bins below.
    EXPECT_NEAR(engine.getFrequencies(k - 1), (k - 1.75) * fpb, 0.02);
}

TEST(FFTBase, PhaseVocoderAnalysisAgreesWithNumpy)
{
    const int n = 1024;
    const int overlap = 4;
    const float rate = 44100.0f;
    std::vector<float> signal(static_cast<std::size_t>(n * 3));
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i);
        signal[i] = static_cast<float>(0.6 * std::cos(2 * kPi * 40.3 / n * t + 0.4) + 0.3 * std::sin(2 * kPi * 111.62 / n * t)
                                       + 0.05 * std::cos(2 * kPi * 300.9 / n * t + 2.0));
    }
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "signal.f64";
    orv::test::writeFloat64File(path, std::span<const float>(signal));
    const std::string text = orv::test::runReference(
        "FFTBase.py", {"analysis", path.string(), std::to_string(n), std::to_string(overlap), "44100"});
    std::istringstream lines(text);

    Engine engine(n, overlap, rate);
    const int hop = n / overlap;
    const double fpb = rate / n;
    int frame = 0;
    for (std::string magnitudeLine, frequencyLine; std::getline(lines, magnitudeLine) && std::getline(lines, frequencyLine);
         ++frame) {
        const std::vector<double> magnitudes = orv::test::parseNumbers(magnitudeLine);
        const std::vector<double> frequencies = orv::test::parseNumbers(frequencyLine);
        ASSERT_EQ(magnitudes.size(), static_cast<std::size_t>(n / 2 + 1));
        ASSERT_EQ(frequencies.size(), magnitudes.size());
        engine.process(signal.data() + frame * hop, hop);
        ASSERT_EQ(engine.frames, frame + 1);

        const double largest = *std::max_element(magnitudes.begin(), magnitudes.end());
        for (int k = 0; k <= n / 2; ++k) {
            ASSERT_NEAR(engine.getMagnitudes(k), magnitudes[k], 1e-4 * largest) << "frame " << frame << " bin " << k;
            if (magnitudes[k] < 0.01 * largest)
                continue; // the phase of a bin with next to nothing in it is noise
            // Offsets are known only up to a multiple of `overlap` bins; compare them on that circle.
            const double difference = std::remainder(engine.getFrequencies(k) - frequencies[k], overlap * fpb);
            ASSERT_NEAR(difference, 0.0, 0.05) << "frame " << frame << " bin " << k;
        }
    }
    EXPECT_EQ(frame, 12);
}

TEST(FFTBase, NormalisationFollowsARunningMaximumAndPeaksDecay)
{
    Engine engine(8, 2, 48000.0f); // five bins
    struct Frame {
        std::vector<float> magnitudes;
        float maximumUsed;
    };
    const std::vector<Frame> frames = {
        {{0.5f, 1.0f, -3.0f, 0.25f, 0.0f}, 1.0f},   // nothing above 1: the maximum stays at 1
        {{0.2f, 40.0f, 8.0f, 0.0f, 0.0f}, 40.0f},   // a loud frame raises it at once
        {{0.2f, 20.0f, 8.0f, 0.0f, 0.0f}, 39.99f},  // then it falls by 0.01 per frame
        {{30.0f, 0.0f, 8.0f, 0.0f, 0.0f}, 39.98f},
    };
    std::vector<float> peaks(5, 0.0f);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::vector<float> mag = frames[f].magnitudes;
        engine.onAnalysis(nullptr, mag.data());
        for (int k = 0; k < 5; ++k) {
            const float norm = mag[static_cast<std::size_t>(k)] / frames[f].maximumUsed;
            EXPECT_FLOAT_EQ(engine.getMagnitudesNormalized(k), norm) << "frame " << f << " bin " << k;
            peaks[k] = norm >= peaks[k] ? norm : peaks[k] * 0.93f;
            EXPECT_FLOAT_EQ(engine.getMagnitudesPeaks(k), peaks[k]) << "frame " << f << " bin " << k;
        }
        EXPECT_FLOAT_EQ(engine.max, frames[f].maximumUsed - 0.01f) << "frame " << f;
    }

    // A bin that drops to nothing keeps 0.93 of its peak per frame: 0.484 after ten frames.
    const float start = engine.getMagnitudesPeaks(1);
    std::vector<float> silence(5, 0.0f);
    for (int i = 0; i < 10; ++i)
        engine.onAnalysis(nullptr, silence.data());
    EXPECT_NEAR(engine.getMagnitudesPeaks(1), start * std::pow(0.93, 10), 1e-6);
    EXPECT_NEAR(std::pow(0.93, 10), 0.484, 1e-3);

    // Decay that reaches the subnormal range ends at 0.
    for (int i = 0; i < 1300; ++i)
        engine.onAnalysis(nullptr, silence.data());
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::fpclassify(engine.getMagnitudesPeaks(k)), FP_ZERO) << "bin " << k;
}

// A frame with an overflowed magnitude used to set the running maximum to infinity, which never
// fell again (inf - 0.01 is inf): every later normalised magnitude read 0, or NaN where the
// magnitude was infinite too, and an infinite peak never decayed. Such a frame now leaves the
// maximum as it is and makes no peak; the next ordinary frame is normalised as if it had not been.
TEST(FFTBase, AnOverflowedFrameLeavesTheMaximumAndThePeaksAlone)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Engine hit(8, 2, 48000.0f), clean(8, 2, 48000.0f); // five bins
    std::vector<float> loud{0.2f, 40.0f, 8.0f, 0.0f, 0.0f};
    hit.onAnalysis(nullptr, loud.data());
    clean.onAnalysis(nullptr, loud.data());
    for (std::vector<float> overflowed : {std::vector<float>{inf, 3.0f, 1e30f, nan, 0.0f}, std::vector<float>{0.0f, inf, inf, inf, inf}}) {
        hit.onAnalysis(nullptr, overflowed.data());
        std::vector<float> silence(5, 0.0f);
        clean.onAnalysis(nullptr, silence.data());
        EXPECT_EQ(hit.max, clean.max);
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(std::isfinite(hit.getMagnitudesPeaks(k))) << "bin " << k;
    }
    // Ordinary again: the normalised magnitudes are those of the maximum in force (39.97 here).
    std::vector<float> ordinary{0.5f, 20.0f, 4.0f, 1.0f, 0.0f};
    hit.onAnalysis(nullptr, ordinary.data());
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(hit.getMagnitudesNormalized(k), ordinary[std::size_t(k)] / 39.97f) << "bin " << k;
    EXPECT_FLOAT_EQ(hit.max, 39.96f);
}

// clear() keeps the running maximum; reset() starts it afresh, as init() does (it used to keep it
// too, so nothing but init() could bring back a maximum that had gone wrong).
TEST(FFTBase, ClearKeepsWindowRawMagnitudesAndMaximumAndResetRestartsTheMaximum)
{
    Engine engine(4096, 2, 48000.0f);
    engine.feed(cosine(2048 * 2 + 100, 1.0, 100 / 4096.0));
    const float magnitude = engine.getMagnitudes(100);
    const float maximum = engine.max;
    ASSERT_GT(magnitude, 1000.0f);
    ASSERT_GT(engine.getMagnitudesPeaks(100), 0.0f);
    engine.clear();
    EXPECT_EQ(engine.getMagnitudes(100), magnitude);
    EXPECT_EQ(engine.max, maximum);
    EXPECT_EQ(engine.getMagnitudesPeaks(100), 0.0f);
    EXPECT_EQ(engine.getMagnitudesNormalized(100), 0.0f);
    EXPECT_EQ(engine.getFrequencies(100), 0.0f);
    EXPECT_EQ(engine.getPhases(100), 0.0f);
    EXPECT_EQ(engine.getWave(4095), 0.0f);
    EXPECT_EQ(engine.iterator, 2048);
    engine.reset();
    EXPECT_EQ(engine.max, 1.0f) << "reset starts the maximum afresh";
    EXPECT_EQ(engine.getMagnitudes(100), magnitude);
    EXPECT_EQ(engine.iterator, 2048);
    engine.max = maximum;
    engine.init();
    EXPECT_FLOAT_EQ(engine.max, 1.0f) << "init starts the maximum afresh";
    // The window survived the clear: a new steady cosine reads the same again.
    engine.feed(cosine(2048 * 2, 1.0, 100 / 4096.0));
    EXPECT_NEAR(engine.getMagnitudes(100), 2048.0f, 0.1f);
}

TEST(FFTBase, ResynthesisReturnsTheInputOneFrameLater)
{
    // Hann analysis and synthesis windows at four frames per frame length overlap-add to a
    // constant: 2 w^2 N / (N/2 * 4) summed over the four frames is 1.5. A sample leaves the output
    // FIFO one whole frame after it entered (the hop it waits for its frame plus the FIFO's history).
    const int n = 256;
    PassThrough processor(n, 4, 48000.0f);
    std::vector<float> samples(4096);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float& v : samples)
        v = value(random);
    std::vector<float> out = samples;
    processor.process(out.data(), 1000);
    processor.process(out.data() + 1000, static_cast<int>(out.size()) - 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float expected = i >= static_cast<std::size_t>(n) ? 1.5f * samples[i - n] : 0.0f;
        ASSERT_NEAR(out[i], expected, 1e-5f) << "sample " << i;
    }
}

TEST(FFTBase, FrequenciesToComplexAdvancesEachBinsPhase)
{
    Engine engine(8, 2, 800.0f); // bins of 100 Hz, expected advance pi per bin and hop
    float mag[5] = {1, 2, 3, 4, 5};
    float freq[5] = {0, 100, 225, 300, 350}; // bin 2 a quarter bin high, bin 4 half a bin low
    float sum[5] = {0, 0, 0.5f, 0, 0};
    float cx[18];
    std::fill(std::begin(cx), std::end(cx), 9.0f);
    engine.frequencies2complex(mag, freq, sum, cx);
    const double expectedSums[5] = {0, kPi, 0.5 + 2 * kPi * 0.25 / 2 + 2 * kPi, 3 * kPi, 2 * kPi * -0.5 / 2 + 4 * kPi};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(sum[k], expectedSums[k], 1e-5) << "bin " << k;
        EXPECT_NEAR(cx[2 * k], mag[k] * std::cos(expectedSums[k]), 1e-5) << "bin " << k;
        EXPECT_NEAR(cx[2 * k + 1], mag[k] * std::sin(expectedSums[k]), 1e-5) << "bin " << k;
    }
    for (int i = 10; i < 18; ++i)
        EXPECT_EQ(cx[i], 9.0f) << "the upper half is left alone";
}

TEST(FFTBase, ConfigurationsThatWouldRunPastTheBuffersAreCorrected)
{
    struct Case {
        int size;
        int overlap;
        int expectedSize;
        int expectedOverlap;
    };
    for (const Case& c : {Case{1000, 2, 512, 2}, Case{64, 0, 64, 1}, Case{64, -3, 64, 1}, Case{64, 100, 64, 64},
                          Case{0, 0, 2, 1}, Case{-8, 4, 2, 2}, Case{1 << 30, 2, SPECTRO::FFTBase::kMaxFrameSize, 2}}) {
        Engine engine(c.size, c.overlap, 48000.0f);
        EXPECT_EQ(engine.getSize(), c.expectedSize) << c.size << "/" << c.overlap;
        EXPECT_EQ(engine.getOverlap(), c.expectedOverlap) << c.size << "/" << c.overlap;
        EXPECT_GE(engine.stepSize, 1);
        engine.feed(std::vector<float>(static_cast<std::size_t>(engine.stepSize), 0.5f));
        EXPECT_EQ(engine.frames, 1);
    }
    Engine engine(64, 2, 48000.0f);
    engine.setOverlap(0);
    EXPECT_EQ(engine.getOverlap(), 1);
    engine.setSize(100);
    EXPECT_EQ(engine.getSize(), 64);
    engine.setSize(128);
    EXPECT_EQ(engine.getSize(), 128);
    engine.feed(std::vector<float>(300, 1.0f));
    EXPECT_EQ(engine.frames, 2);
}
