/*
 * Tests the modulator's shared lookup tables, its control-value mappings, its defaults and setter
 * limits, how it picks wavetables from the shared bank, the noise oscillator's frequency limits,
 * the shapes in the bank, and that the tables are built only once when threads race. Tests that
 * read the tables construct a Modulator first, because construction builds them; after that they
 * keep their address and contents while modulators come and go. Values are checked against
 * hand-worked numbers and against a Python reference script.
 */
#include "src/audio/Modulator.h"
#include "src/audio/NoiseOscillator.h"
#include "src/audio/WavetableBank.h"

#include "tests/audio/AudioTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {
const ModulatorTables& tables()
{
    return Modulator::tables();
}
} // namespace

TEST(ModulatorTables, CheckedValues)
{
    const Modulator modulator; // builds the tables
    // freqTable maps MIDI notes to Hz with note 69 at 440; freqFactors is 1 at note 60.
    EXPECT_EQ(tables().freqTable[69], 440.0f);
    EXPECT_NEAR(tables().freqTable[60], 261.6256f, 1e-4);
    EXPECT_NEAR(tables().freqTable[0], 8.175799f, 1e-6);
    EXPECT_EQ(tables().freqFactors[60], 1.0f);
    // wave100 starts at 13.75 = 440/32 and reaches 440 at its middle index; maxFrequency is 14080
    // = 440·32.
    EXPECT_EQ(tables().wave100[2048], 440.0f);
    EXPECT_EQ(tables().wave100[0], 13.75f);
    EXPECT_EQ(tables().maxFrequency, 14080.0f);
    // The middle of waveRampLogUp is 1/64, and waveRampLogDown begins where waveRampLogUp ends.
    EXPECT_EQ(tables().waveRampLogUp[2048], 0.015625f);
    EXPECT_NEAR(tables().waveRampLogUp[4095], 0.99806547f, 1e-7);
    EXPECT_EQ(tables().waveRampLogDown[0], tables().waveRampLogUp[4095]);
    // Nothing reads this table; its second half is negative, within −0.5 … −1.
    EXPECT_LE(*std::max_element(tables().waveSineSquar.begin() + 2048, tables().waveSineSquar.end()), -0.5f);
    EXPECT_GE(*std::min_element(tables().waveSineSquar.begin() + 2048, tables().waveSineSquar.end()), -1.0f);
}

TEST(ModulatorTables, MappingsOfControlValues)
{
    struct Case {
        float v;
        float scaled;
    };
    // The mapping reads waveRampLogUp at v·4096, so 0.5 lands on index 2048 and gives 1/64. It
    // mirrors negative values, and any magnitude of 1 or more gives exactly ±1, although the last
    // table entry is only about 0.998.
    for (const Case& c : {Case{0.5f, 0.015625f}, Case{1.0f, 1.0f}, Case{-0.5f, -0.015625f}, Case{0.0f, 0.0f},
                          Case{2.0f, 1.0f}, Case{-7.0f, -1.0f}, Case{1e30f, 1.0f}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(Modulator::getValueFrequencyScaled(c.v), c.scaled);
    }
    EXPECT_EQ(Modulator::getValueFrequencyScaledInv(1.0f), 1.0f);
    // The inverse mapping of 0 is 1 minus the first entry of waveRampLogDown, which is about
    // 0.00193, not 0.
    EXPECT_EQ(Modulator::getValueFrequencyScaledInv(0.0f), 1.0f - tables().waveRampLogDown[0]);
    EXPECT_NEAR(Modulator::getValueFrequencyScaledInv(0.0f), 0.0019345284f, 1e-9);
    EXPECT_EQ(Modulator::getValueFrequencyScaledInv(-1.0f), -1.0f);
    // NaN has no index and no sign: it maps to 0 rather than reading outside the table.
    EXPECT_EQ(Modulator::getValueFrequencyScaled(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(ModulatorTables, EveryTableMatchesTheReference)
{
    const Modulator modulator;
    // The reference prints every table in one flat list: two tables of 128 entries, eight of 4096,
    // the single maxFrequency, then three more of 4096.
    const std::vector<double> reference = orv::test::parseNumbers(orv::test::runReference("modulator_tables.py"));
    ASSERT_EQ(reference.size(), 2 * 128 + 8 * 4096 + 1 + 3 * 4096);
    // at runs across all the tables, so the compare calls below must come in the same order as the
    // script prints them.
    std::size_t at = 0;
    auto compare = [&](const char* name, const float* table, std::size_t size, bool exact) {
        SCOPED_TRACE(name);
        for (std::size_t i = 0; i < size; ++i, ++at) {
            if (exact)
                ASSERT_EQ(table[i], static_cast<float>(reference[at])) << "entry " << i;
            else
                ASSERT_NEAR(table[i], reference[at], 1e-6 * std::max(1.0, std::fabs(reference[at]))) << "entry " << i;
        }
    };
    const ModulatorTables& t = tables();
    compare("freqTable", t.freqTable.data(), 128, true);
    compare("freqFactors", t.freqFactors.data(), 128, true);
    compare("waveSine", t.waveSine.data(), 4096, false);
    compare("waveSaw", t.waveSaw.data(), 4096, true);
    compare("waveSineSquar", t.waveSineSquar.data(), 4096, false);
    compare("waveSineQuad", t.waveSineQuad.data(), 4096, false);
    compare("waveRampLinUp", t.waveRampLinUp.data(), 4096, true);
    compare("waveRampLinDown", t.waveRampLinDown.data(), 4096, true);
    compare("waveRampExponUp", t.waveRampExponUp.data(), 4096, true);
    compare("waveRampExponDown", t.waveRampExponDown.data(), 4096, true);
    compare("maxFrequency", &t.maxFrequency, 1, true);
    compare("wave100", t.wave100.data(), 4096, false);
    compare("waveRampLogUp", t.waveRampLogUp.data(), 4096, false);
    compare("waveRampLogDown", t.waveRampLogDown.data(), 4096, false);
}

TEST(Modulator, StateAfterConstruction)
{
    const Modulator m;
    EXPECT_EQ(m.lMode, 1);
    EXPECT_EQ(m.fGain, 0.5f);
    EXPECT_EQ(m.fFrequency, 1.0f);
    EXPECT_EQ(m.fShape, 1.0f);
    EXPECT_EQ(m.fSamplerate, 48000.0f);
    // sicvt is 2²⁴ divided by the sample rate: a whole cycle is 2²⁴ phase units, and lobits 12
    // drops the bits below a 4096-entry table index.
    EXPECT_EQ(m.sicvt, 16777216.0f / 48000.0f);
    EXPECT_EQ(m.lobits, 12);
    EXPECT_EQ(m.phase, 0);
    EXPECT_EQ(m.waveTable1, tables().waveSine.data());
    EXPECT_EQ(m.waveTable2, tables().waveSine.data());
    EXPECT_EQ(m.onCycleEnd, nullptr);
    EXPECT_EQ(m.triggerDestination, nullptr);
    // The noise source keeps its own rate of 44100 Hz, separate from the modulator's 48000.
    EXPECT_EQ(m.noise.randseed, 33333u);
    EXPECT_EQ(m.noise.samplerate, 44100.0f);
    EXPECT_EQ(m.noise.freq, 44100.0f);
}

TEST(Modulator, SetterLimits)
{
    Modulator m;
    m.setFrequency(48000.0f);
    // Frequency is capped one below the sample rate and floored at 0; gain stays within −1…1 and
    // shape within 0…1.
    EXPECT_EQ(m.getFrequency(), 47999.0f);
    m.setFrequency(-3.0f);
    EXPECT_EQ(m.getFrequency(), 0.0f);
    m.setGain(-2.0f);
    EXPECT_EQ(m.getGain(), -1.0f);
    m.setGain(1.5f);
    EXPECT_EQ(m.getGain(), 1.0f);
    m.setShape(-0.5f);
    EXPECT_EQ(m.getShape(), 0.0f);
    m.setShape(3.0f);
    EXPECT_EQ(m.getShape(), 1.0f);

    // A rate of 0 is refused; a valid rate recomputes sicvt.
    m.setSamplerate(0.0f); // ignored
    EXPECT_EQ(m.fSamplerate, 48000.0f);
    m.setSamplerate(96000.0f);
    EXPECT_EQ(m.sicvt, 16777216.0f / 96000.0f);

    // The phase is truncated into a signed 32-bit integer, which saturates.
    struct Case {
        float p;
        std::int64_t phase;
    };
    // The phase is p·2²⁴: 0.5 gives 8388608, while −1 and NaN give 0, and 1000 cycles or infinity
    // stop at 2147483647.
    for (const Case& c : {Case{0.5f, 8388608}, Case{1.0f, 16777216}, Case{-1.0f, 0}, Case{1000.0f, 2147483647},
                          Case{std::numeric_limits<float>::infinity(), 2147483647},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.p);
        m.setPhase(c.p);
        EXPECT_EQ(m.phase, c.phase);
    }
    m.setPhase(0.25f);
    EXPECT_EQ(m.getPhase(), 0.25f);
    m.retrigger();
    EXPECT_EQ(m.phase, 0);
}

// A valid number makes waveTable2 that bank table and waveTable1 the bank's sine. Numbers outside
// 0…64 (−1, 65, 1000) put both back to the modulator's own sine table, even right after a valid
// choice.
TEST(Modulator, TableSelection)
{
    Modulator m;
    const WavetableBank& bank = WavetableBank::shared();
    for (std::int32_t n : {-1, 65, 1000}) {
        SCOPED_TRACE(n);
        m.setTable(2);
        m.setTable(n);
        EXPECT_EQ(m.waveTable1, tables().waveSine.data());
        EXPECT_EQ(m.waveTable2, tables().waveSine.data());
    }
    m.setTable(2);
    EXPECT_EQ(m.waveTable1, bank.table_sine.data());
    EXPECT_EQ(m.waveTable2, bank.table_sqr.data());
    m.setTable(0);
    EXPECT_EQ(m.waveTable2, bank.table_tri.data());
    m.setTable(3);
    EXPECT_EQ(m.waveTable2, bank.table_03.data());
    m.setTable(64);
    EXPECT_EQ(m.waveTable2, bank.table_64.data());

    // lobits: doublings from the table size to a whole cycle of 2²⁴.
    m.setTables(bank.table_saw.data(), bank.table_saw.data(), 1);
    EXPECT_EQ(m.lobits, 24);
    m.setTables(bank.table_saw.data(), bank.table_saw.data(), 16777216);
    EXPECT_EQ(m.lobits, 0);
    m.setTables(bank.table_sqr.data(), bank.table_sqr.data(), 4096);
    EXPECT_EQ(m.lobits, 12);
    m.setTables(nullptr, nullptr, 3000); // not a power of two: ignored
    EXPECT_EQ(m.waveTable1, bank.table_sqr.data());
    EXPECT_EQ(m.lobits, 12);
}

TEST(Modulator, TablesStayWhileObjectsComeAndGo)
{
    // liveCount counts every live Modulator, copies included (third counts as one). When it falls
    // back to the starting count, the tables keep their address and contents for the next
    // modulator.
    const std::int64_t before = Modulator::liveCount();
    auto first = std::make_unique<Modulator>();
    const float* table = tables().waveRampLogUp.data();
    const std::vector<float> copy(tables().waveRampLogUp.begin(), tables().waveRampLogUp.end());
    {
        Modulator second;
        Modulator third = second;
        EXPECT_EQ(Modulator::liveCount(), before + 3);
    }
    EXPECT_EQ(Modulator::liveCount(), before + 1);
    first.reset();
    EXPECT_EQ(Modulator::liveCount(), before);
    Modulator again;
    EXPECT_EQ(tables().waveRampLogUp.data(), table);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), tables().waveRampLogUp.begin()));
}

TEST(NoiseOscillator, FrequencyLimits)
{
    NoiseOscillator noise;
    noise.setFrequency(2.0f);
    // fFrequency is clamped to 0…1, and freq is fFrequency times the sample rate.
    EXPECT_EQ(noise.fFrequency, 1.0f);
    noise.setFrequency(-1.0f);
    EXPECT_EQ(noise.fFrequency, 0.0f);
    EXPECT_EQ(noise.freq, 0.0f); // no lower limit here
    // A freq of 0 is only raised to 1 Hz when the sample rate is set.
    noise.setSamplerate(48000.0f);
    EXPECT_EQ(noise.freq, 1.0f); // raised to 1 Hz
    noise.setFrequency(0.5f);
    EXPECT_EQ(noise.freq, 24000.0f);
}

// Each bank table holds 4096 samples with peak magnitude 1 and mean 0, and no two tables are
// equal; table() returns nullptr one past the last index.
TEST(WavetableBank, SingleCyclesOfTheStatedShapes)
{
    const WavetableBank& bank = WavetableBank::shared();
    std::vector<const float*> all = {bank.table_sine.data()};
    for (std::size_t n = 0; n < kWavetableBankCount; ++n)
        all.push_back(bank.table(n));
    EXPECT_EQ(bank.table(kWavetableBankCount), nullptr);
    for (std::size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(all[k], nullptr);
        const auto [low, high] = std::minmax_element(all[k], all[k] + 4096);
        EXPECT_NEAR(std::max(-*low, *high), 1.0f, 1e-6);
        EXPECT_NEAR(std::accumulate(all[k], all[k] + 4096, 0.0) / 4096.0, 0.0, 1e-6);
        for (std::size_t j = 0; j < k; ++j)
            EXPECT_FALSE(std::equal(all[k], all[k] + 4096, all[j])) << "same as table " << j;
    }
    // Correlation with the ideal shapes, one cycle from phase 0.
    auto correlation = [](const float* wave, auto ideal) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i < 4096; ++i) {
            const double x = wave[i], y = ideal(i / 4096.0);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Normalised cross-correlation: it nears 1 only for a positive multiple of the ideal
        // shape, so a shifted or inverted cycle scores lower.
        return xy / std::sqrt(xx * yy);
    };
    EXPECT_GT(correlation(bank.table_sine.data(), [](double t) { return std::sin(2 * std::numbers::pi * t); }), 0.99999);
    EXPECT_GT(correlation(bank.table_tri.data(), [](double t) { return t < 0.25 ? 4 * t : t < 0.75 ? 2 - 4 * t : 4 * t - 4; }), 0.999);
    // The ideal saw falls from 1 to −1 across the cycle, and the ideal square is +1 then −1; both
    // are 0 at their jumps.
    EXPECT_GT(correlation(bank.table_saw.data(), [](double t) { return t == 0 ? 0.0 : 1 - 2 * t; }), 0.99);
    EXPECT_GT(correlation(bank.table_sqr.data(), [](double t) { return t == 0 || t == 0.5 ? 0.0 : t < 0.5 ? 1.0 : -1.0; }), 0.99);
}

// Each thread constructs a modulator and reads the tables at once; all must see one table address
// and the same mapping result.
TEST(ModulatorConcurrency, TablesAreBuiltOnceWhateverThreadComesFirst)
{
    // Each ctest run starts a fresh process, so the tables are built here, by these threads.
    constexpr int kThreads = 8;
    std::vector<const float*> seen(kThreads);
    std::vector<float> value(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            const Modulator m;
            seen[k] = Modulator::tables().waveRampLogUp.data();
            value[k] = Modulator::getValueFrequencyScaled(0.5f);
        });
    for (auto& thread : threads)
        thread.join();
    for (int k = 0; k < kThreads; ++k) {
        EXPECT_EQ(seen[k], seen[0]);
        EXPECT_EQ(value[k], 0.015625f);
    }
}
