/*
 * Tests Scala's table of tones, where tone index k carries note k − 3. The bands meet without gaps
 * and each tone has a name, octave and white flag that agree with an equal-tempered Python
 * reference. Tones file records of level, frequency and phase, and chromaticScaleSums adds the
 * tone sums into a per-note array. getChromatic averages that array over the number of summings
 * and can scale the largest mean to 1. The last test builds scales on several threads at once.
 */
#include "src/audio/Scala.h"

#include "tests/support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

TEST(Scala, ToneTableAgreesWithTheEqualTemperedReference)
{
    auto scala = std::make_unique<Scala>();
    // The reference prints one line per tone: centre, upper edge, octave, group, white flag and
    // name, with underscores in place of spaces.
    std::istringstream reference(orv::test::runReference("Scala.py"));
    float previousUpper = 0.0f;
    int k = 0;
    for (std::string line; std::getline(reference, line); ++k) {
        ASSERT_LT(k, Scala::kTones);
        std::istringstream fields(line);
        double centre, upper;
        int octave, group, white;
        std::string name;
        fields >> centre >> upper >> octave >> group >> white >> name;
        // Names such as "C -1" contain a space that >> would split on, so the reference writes
        // them with '_' and the test turns it back.
        for (char& c : name)
            c = c == '_' ? ' ' : c;
        Tone& tone = scala->tones[k];
        EXPECT_EQ(tone.index, k);
        // Tone 3 is note 0, "C -1", and tone 72 is note 69, "A 4", at 440 Hz.
        EXPECT_EQ(tone.note, k - 3);
        EXPECT_NEAR(tone.centerfreq, centre, centre * 3e-7) << "tone " << k;
        EXPECT_NEAR(tone.upperfreq, upper, upper * 3e-7) << "tone " << k;
        // The comparison is exact: each lower edge must equal the previous upper edge, and tone 0
        // starts at 0.
        EXPECT_EQ(tone.lowerfreq, previousUpper) << "bands meet without gaps, tone " << k;
        EXPECT_EQ(tone.octave, octave) << "tone " << k;
        EXPECT_EQ(tone.group, group) << "tone " << k;
        EXPECT_EQ(tone.white, white) << "tone " << k;
        EXPECT_EQ(std::string(tone.name), name) << "tone " << k;
        EXPECT_EQ(tone.exclusive, 0);
        EXPECT_EQ(tone.bins.Count(), 0);
        previousUpper = tone.upperfreq;
    }
    EXPECT_EQ(k, Scala::kTones);
}

TEST(Scala, CheckedToneValues)
{
    auto scala = std::make_unique<Scala>();
    struct Case {
        int tone;
        const char* name;
        float lower;
        float centre;
        float upper;
    };
    // Tone 139 is note 136, which is past the named range, so its name is "-".
    for (const Case& c : {Case{0, "-", 0.0f, 6.875f, 7.0765f}, Case{3, "C -1", 7.9430f, 8.1758f, 8.4154f},
                          Case{72, "A 4", 427.4741f, 440.0f, 452.8930f}, Case{139, "-", 20495.6f, 21096.16f, 21714.33f}}) {
        const Tone& tone = scala->tones[c.tone];
        EXPECT_STREQ(tone.name, c.name) << "tone " << c.tone;
        EXPECT_NEAR(tone.lowerfreq, c.lower, c.lower * 1e-5 + 1e-4) << "tone " << c.tone;
        EXPECT_NEAR(tone.centerfreq, c.centre, c.centre * 1e-5) << "tone " << c.tone;
        EXPECT_NEAR(tone.upperfreq, c.upper, c.upper * 1e-5) << "tone " << c.tone;
    }
    EXPECT_EQ(scala->tones[0].octave, -2);
    EXPECT_EQ(scala->tones[0].white, -1);
    EXPECT_STREQ(scala->tones[64].name, "C#4") << "note 61";
    EXPECT_STREQ(scala->tones[131].name, "-") << "note 128";
    EXPECT_STREQ(scala->tones[130].name, "G 9") << "note 127";
}

TEST(Scala, NamesOfNotes)
{
    struct Case {
        int note;
        int octave;
        const char* name;
        int white;
    };
    // The white flag is 1 for natural notes, 0 for sharps and −1 for notes outside 0 to 127.
    for (const Case& c : {Case{0, -1, "C -1", 1}, Case{61, 4, "C#4", 0}, Case{69, 4, "A 4", 1}, Case{127, 9, "G 9", 1},
                          Case{-1, -2, "-", -1}, Case{128, 9, "-", -1}, Case{70, 4, "A#4", 0}, Case{71, 4, "B 4", 1}}) {
        EXPECT_STREQ(Scala::names.getName(c.note, c.octave), c.name) << "note " << c.note;
        EXPECT_EQ(Scala::names.getWhite(c.note), c.white) << "note " << c.note;
    }
}

TEST(Scala, SumsAverageAndNormalise)
{
    auto scala = std::make_unique<Scala>();
    // Three summings with the tone of note 10 at 2, 4, 6 and note 20 at 9, 9, 9.
    for (float level : {2.0f, 4.0f, 6.0f}) {
        scala->clear();
        // Two records of level/2 make the tone's sum equal to level on each pass.
        scala->tones[10 + 3].file(level / 2, 1.0f, 0.0f);
        scala->tones[10 + 3].file(level / 2, 2.0f, 0.0f);
        scala->tones[20 + 3].file(9.0f, 3.0f, 0.0f);
        // Each call adds into chromatic and counts one summing: 2 + 4 + 6 = 12 and 9 × 3 = 27,
        // with a count of 3.
        scala->chromaticScaleSums(0, 127);
    }
    EXPECT_EQ(scala->chromaticCount, 3);
    EXPECT_FLOAT_EQ(scala->chromatic[10], 12.0f);
    EXPECT_FLOAT_EQ(scala->chromatic[20], 27.0f);

    // With normalising, the sums become means 4 and 9, and the largest mean is scaled to 1, giving
    // 4/9 and 1. This also sets clearChromatic, so the next summing starts from zero.
    float* sums = scala->getChromatic(0, 137, true);
    EXPECT_EQ(sums, scala->chromatic);
    EXPECT_FLOAT_EQ(sums[20], 1.0f) << "the largest mean (9) scales to 1";
    EXPECT_FLOAT_EQ(sums[10], 4.0f / 9.0f);
    EXPECT_EQ(sums[11], 0.0f);
    EXPECT_TRUE(scala->clearChromatic);

    // From now on each summing starts afresh.
    scala->chromaticScaleSums(0, 127);
    EXPECT_EQ(scala->chromaticCount, 1);
    EXPECT_FLOAT_EQ(scala->chromatic[10], 6.0f);
    EXPECT_FLOAT_EQ(scala->chromatic[20], 9.0f);
    EXPECT_TRUE(scala->clearChromatic);

    // Means at most 1 are left unscaled.
    scala->tones[20 + 3].clear();
    scala->tones[10 + 3].clear();
    // A single mean of 0.5 is at most 1 and stays unscaled.
    scala->tones[10 + 3].file(0.5f, 1.0f, 0.0f);
    scala->chromaticScaleSums(0, 127);
    sums = scala->getChromatic(0, 137, true);
    EXPECT_FLOAT_EQ(sums[10], 0.5f);
}

TEST(Scala, SumRangesStayInsideTheTable)
{
    auto scala = std::make_unique<Scala>();
    // Tone 139 is note 136 and tone 0 is note −3, one at each end of the table.
    scala->tones[139].file(5.0f, 21000.0f, 0.0f);
    scala->tones[0].file(7.0f, 1.0f, 0.0f);
    scala->chromaticScaleSums(-20, 400); // note 136 is the last with a tone
    EXPECT_FLOAT_EQ(scala->chromatic[136], 5.0f);
    EXPECT_EQ(scala->chromatic[137], 0.0f);
    EXPECT_EQ(scala->chromatic[0], 0.0f) << "tone 0 lies below note 0";
    // Out-of-range bounds without normalising leave the stored values as they were.
    scala->getChromatic(-5, 1000, false);
    EXPECT_FLOAT_EQ(scala->chromatic[136], 5.0f);
    EXPECT_EQ(scala->getChromatic(0, 140, false), scala->chromatic);
}

TEST(Tone, FilesSumsAndReleasesItsRecords)
{
    Tone tone; // no pools: records come from the heap and go back to it
    EXPECT_EQ(tone.index, -1);
    EXPECT_EQ(tone.octave, -2);
    EXPECT_EQ(tone.getSum(), 0.0f);
    // getSum adds the levels, 1.5 + 2.0 = 3.5; frequency and phase are kept per record.
    tone.file(1.5f, 100.0f, 0.25f);
    tone.file(2.0f, 101.0f, -0.5f);
    EXPECT_EQ(tone.bins.Count(), 2);
    EXPECT_FLOAT_EQ(tone.getSum(), 3.5f);
    // Last gives the most recently filed record; the cast reaches its ToneBin fields.
    auto* second = static_cast<ToneBin*>(tone.bins.Last());
    EXPECT_EQ(second->frequency, 101.0f);
    EXPECT_EQ(second->phase, -0.5f);
    tone.clear();
    EXPECT_EQ(tone.bins.Count(), 0);
    EXPECT_EQ(tone.getSum(), 0.0f);
    tone.file(1.0f, 1.0f, 1.0f); // released by the destructor (the sanitizer build checks for leaks)
}

TEST(ScalaConcurrency, ScalesBuiltOnSeveralThreadsGetTheirNames)
{
    // Four threads each build five scales; every scale must still carry the full note names
    // afterwards.
    std::vector<std::unique_ptr<Scala>> scales(4);
    std::vector<std::thread> builders;
    for (auto& scale : scales)
        builders.emplace_back([&scale] {
            for (int round = 0; round < 5; ++round)
                scale = std::make_unique<Scala>();
        });
    for (auto& builder : builders)
        builder.join();
    for (auto& scale : scales) {
        EXPECT_STREQ(scale->tones[3].name, "C -1");
        EXPECT_STREQ(scale->tones[64].name, "C#4");
        EXPECT_STREQ(scale->tones[72].name, "A 4");
        EXPECT_STREQ(scale->tones[130].name, "G 9");
    }
}
