#include "src/audio/Analyzer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Lets a test write the analysed arrays directly and read the tone spectrum.
class WalkingAnalyzer : public SPECTRO::Analyzer {
public:
    using Analyzer::Analyzer;
    using Analyzer::chromaticIndex;
    using Analyzer::scala;

    int bins() { return fftFrameSize2 + 1; }
    void setBin(int k, float frequency, float magnitude, float phase)
    {
        frequencies[k] = frequency;
        magnitudes[k] = magnitude;
        phases[k] = phase;
    }
};

std::unique_ptr<WalkingAnalyzer> makeAnalyzer(int size = 4096, float rate = 48000.0f)
{
    orv::test::PrintCapture quiet;
    auto analyzer = std::make_unique<WalkingAnalyzer>(size, 2, rate);
    analyzer->setChromatic(true);
    return analyzer;
}

// The tone whose band (lower, upper] holds f; tone 0 below its band, tone 139 above the top.
int toneHolding(const Scala& scala, float f)
{
    if (f <= scala.tones[0].upperfreq)
        return 0;
    for (int t = 1; t < Scala::kTones; ++t) {
        if (f > scala.tones[t].lowerfreq && f <= scala.tones[t].upperfreq)
            return t;
    }
    return Scala::kTones - 1;
}

// Bin numbers filed under each tone, in filing order, read back from the records' frequencies.
std::vector<std::vector<float>> filedFrequencies(WalkingAnalyzer& analyzer)
{
    std::vector<std::vector<float>> filed(Scala::kTones);
    for (int t = 0; t < Scala::kTones; ++t) {
        Tone& tone = analyzer.scala.tones[t];
        tone.bins.Rewind();
        while (void* record = tone.bins.Next())
            filed[static_cast<std::size_t>(t)].push_back(static_cast<ToneBin*>(record)->frequency);
    }
    return filed;
}

} // namespace

TEST(AnalyzerChromatic, RisingFrequenciesLandInTheBandThatHoldsThem)
{
    auto analyzer = makeAnalyzer(1024);
    const Scala& scala = analyzer->scala;
    const int bins = analyzer->bins();
    ASSERT_EQ(bins, 513);
    // Rising frequencies from below 0 Hz to above the top band, with some exactly on band edges.
    std::vector<float> f(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k)
        f[static_cast<std::size_t>(k)] = -20.0f + 23000.0f * std::pow(static_cast<float>(k) / (bins - 1), 2.0f);
    // Where bins lie further apart than bands are wide, pin one bin on an upper edge (it belongs
    // to its band) and one on a lower edge (it belongs to the band below).
    const int upperEdgeTone = toneHolding(scala, f[20]);
    const int lowerEdgeTone = toneHolding(scala, f[25]);
    f[20] = scala.tones[upperEdgeTone].upperfreq;
    f[25] = scala.tones[lowerEdgeTone].lowerfreq;
    for (int k = 1; k < bins; ++k)
        ASSERT_LT(f[static_cast<std::size_t>(k - 1)], f[static_cast<std::size_t>(k)]) << "bin " << k;
    for (int k = 0; k < bins; ++k)
        analyzer->setBin(k, f[static_cast<std::size_t>(k)], 0.001f * static_cast<float>(k + 1), 0.01f * static_cast<float>(k));

    analyzer->createSpectrum();

    std::vector<std::vector<float>> expected(Scala::kTones);
    for (int k = 0; k < bins; ++k) {
        const int t = toneHolding(scala, f[static_cast<std::size_t>(k)]);
        EXPECT_EQ(analyzer->chromaticIndex[k], t) << "bin " << k << " at " << f[static_cast<std::size_t>(k)] << " Hz";
        expected[static_cast<std::size_t>(t)].push_back(f[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(analyzer->chromaticIndex[20], upperEdgeTone);
    EXPECT_EQ(analyzer->chromaticIndex[25], lowerEdgeTone - 1);
    EXPECT_EQ(filedFrequencies(*analyzer), expected);

    // Records carry the bin's magnitude and phase; the note sums add up each tone's magnitudes.
    auto* record = static_cast<ToneBin*>(analyzer->scala.tones[upperEdgeTone].bins.Last());
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->magnitude, 0.021f);
    EXPECT_FLOAT_EQ(record->phase, 0.2f);
    for (int note = 0; note < 127; ++note) {
        float sum = 0.0f;
        for (int k = 0; k < bins; ++k) {
            if (analyzer->chromaticIndex[k] == note + 3)
                sum += 0.001f * static_cast<float>(k + 1);
        }
        EXPECT_NEAR(analyzer->scala.chromatic[note], sum, 1e-5f) << "note " << note;
    }
    EXPECT_EQ(analyzer->scala.chromaticCount, 1);

    // The next walk replaces the records rather than adding to them.
    analyzer->createSpectrum();
    EXPECT_EQ(filedFrequencies(*analyzer), expected);
    EXPECT_EQ(analyzer->scala.chromaticCount, 2);
}

TEST(AnalyzerChromatic, ABinBelowTheCursorGoesToTheToneUnderIt)
{
    auto analyzer = makeAnalyzer(8);
    const Scala& scala = analyzer->scala;
    // The cursor passes tone 72 with bin 0, then bin 1 falls far below: it is filed under the tone
    // just below the cursor (72), not the one whose band holds it.
    analyzer->setBin(0, 440.0f, 1.0f, 0.0f);
    analyzer->setBin(1, 100.0f, 1.0f, 0.0f);
    analyzer->setBin(2, scala.tones[73].centerfreq, 1.0f, 0.0f);
    analyzer->setBin(3, 0.0f, 1.0f, 0.0f);
    analyzer->setBin(4, 1.0e9f, 1.0f, 0.0f);
    analyzer->createSpectrum();
    const std::vector<int> tones = {72, 72, 73, 73, 139};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(analyzer->chromaticIndex[k], tones[static_cast<std::size_t>(k)]) << "bin " << k;
}

TEST(AnalyzerChromatic, RealSpectraFileEveryBinOnce)
{
    struct Case {
        float rate;
        int highestTone;
    };
    for (const Case& c : {Case{48000.0f, 139}, Case{22050.0f, 128}}) {
        auto analyzer = makeAnalyzer(4096, c.rate);
        std::vector<float> left(4096 * 2), right(4096 * 2, 0.0f);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<float>(0.3 * std::sin(0.2 * static_cast<double>(i)) + 0.1 * std::sin(1.3 * static_cast<double>(i)));
        analyzer->process(left.data(), right.data(), static_cast<int>(left.size()));

        int filed = 0;
        int highest = 0;
        for (int t = 0; t < Scala::kTones; ++t) {
            filed += analyzer->scala.tones[t].bins.Count();
            if (analyzer->scala.tones[t].bins.Count() > 0)
                highest = t;
        }
        EXPECT_EQ(filed, 2049) << c.rate << " Hz";
        EXPECT_EQ(highest, c.highestTone) << c.rate << " Hz";
        if (c.rate == 48000.0f) {
            for (int k = 1854; k <= 2048; ++k) // 1854 * 11.71875 Hz is above 21714.33 Hz
                EXPECT_EQ(analyzer->chromaticIndex[k], 139) << "bin " << k;
        }
    }
}
