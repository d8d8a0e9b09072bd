/*
 * Configures a table-driven oscillator and provides class-wide mappings from a control value onto
 * the shared logarithmic ramps. Frequency, gain and shape are clamped as they are set; the phase
 * is a fixed-point count in which 2²⁴ is one cycle. setTable picks two table pointers and
 * setTables derives lobits from their length. A class-wide atomic adds one for each init or copy
 * construction and subtracts one for each destruction.
 */
#include "src/audio/Modulator.h"

#include "src/audio/AuxiliaryFunctions.h"
#include "src/audio/SaturatingTruncate.h"
#include "src/audio/WavetableBank.h"

// Changed and read with relaxed ordering, since no other data is ordered by the count.
std::atomic<std::int64_t> Modulator::count{0};

namespace {
constexpr float kPhaseScale = 16777216.0f; // 2²⁴

// The table index of a control value: |v|·4096 truncated, saturating for huge values.
std::int32_t rampIndex(float v)
{
    // For v = 0.5 the index is 2048; a huge v saturates instead of overflowing.
    return saturatingTruncate<std::int32_t>(getAbsVal(v) * 4096.0f);
}

// The ramp value `entry` gives at the table index of v (0 before the table, 1 past its end),
// with the sign of v.
template <typename Entry>
float signedRampValue(float v, Entry entry)
{
    const std::int32_t i = rampIndex(v);
    float value;
    if (i < 0)
        value = 0.0f;
    else if (i >= static_cast<std::int32_t>(kModulatorTableSize))
        value = 1.0f;
    else
        value = entry(static_cast<std::size_t>(i));
    // The sign is restored after the lookup, so −0.5 gives the negated entry at index 2048.
    return v < 0.0f ? -value : value;
}
} // namespace

Modulator::Modulator()
    : onCycleEnd(nullptr)
    , onSyncReceived(nullptr)
    , triggerDestination(nullptr)
    , isBidirectional(false)
    , lMode(9)
    , fSamplerate(48000.0f)
    , fFrequency(1.0f)
    , fGain(1.0f)
    , fShape(1.0f)
    , currentValue(0.0f)
    , sicvt(kPhaseScale / 48000.0f)
    , lobits(12)
    , phase(0)
    , currentIndex(0)
    , cycles(0)
    , numCycles(0)
    , waveTable1(nullptr)
    , waveTable2(nullptr)
{
    setSamplerate(48000.0f);
    // init adds this object to the count, which the destructor's decrement balances.
    init();
}

// A copy is another initialised object, so it is counted as well.
Modulator::Modulator(const Modulator& other)
    : onCycleEnd(other.onCycleEnd)
    , onSyncReceived(other.onSyncReceived)
    , triggerDestination(other.triggerDestination)
    , noise(other.noise)
    , isBidirectional(other.isBidirectional)
    , lMode(other.lMode)
    , fSamplerate(other.fSamplerate)
    , fFrequency(other.fFrequency)
    , fGain(other.fGain)
    , fShape(other.fShape)
    , currentValue(other.currentValue)
    , sicvt(other.sicvt)
    , lobits(other.lobits)
    , phase(other.phase)
    , currentIndex(other.currentIndex)
    , cycles(other.cycles)
    , numCycles(other.numCycles)
    , waveTable1(other.waveTable1)
    , waveTable2(other.waveTable2)
{
    count.fetch_add(1, std::memory_order_relaxed);
}

// Assignment copies every field and leaves the count unchanged, since no object is created.
Modulator& Modulator::operator=(const Modulator& other) = default;

Modulator::~Modulator()
{
    count.fetch_sub(1, std::memory_order_relaxed);
}

const ModulatorTables& Modulator::tables()
{
    return ModulatorTables::shared();
}

std::int64_t Modulator::liveCount()
{
    return count.load(std::memory_order_relaxed);
}

float Modulator::getValueFrequencyScaled(float v)
{
    return signedRampValue(v, [](std::size_t i) { return tables().waveRampLogUp[i]; });
}

float Modulator::getValueFrequencyScaledInv(float v)
{
    // The falling ramp is the rising one reversed, so entry i is 1 − waveRampLogUp[4095 − i].
    return signedRampValue(v, [](std::size_t i) { return 1.0f - tables().waveRampLogDown[i]; });
}

void Modulator::init()
{
    // The tables are identical whenever they are built, so building them once for the whole
    // program (and never again) gives every object the same values.
    count.fetch_add(1, std::memory_order_relaxed);
    (void)tables();
    lobits = 12;
    setMode(1);
    setPhase(0.0f);
    setFrequency(1.0f);
    setGain(0.5f);
    retrigger();
    setTable(65);
}

void Modulator::setSamplerate(float rate)
{
    // A zero rate is skipped because sicvt divides by it; 48000 gives 2²⁴ / 48000 ≈ 349.5 phase
    // units per Hz.
    if (rate == 0.0f)
        return;
    fSamplerate = rate;
    sicvt = kPhaseScale / rate;
}

void Modulator::setMode(std::int32_t mode)
{
    lMode = mode;
}

std::int32_t Modulator::getMode() const
{
    return lMode;
}

void Modulator::setPhase(float p)
{
    if (p >= 0.0f)
        phase = saturatingTruncate<std::int32_t>(kPhaseScale * p);
    else
        phase = 0;
}

float Modulator::getPhase() const
{
    return static_cast<float>(phase) / kPhaseScale;
}

void Modulator::setFrequency(float frequency)
{
    fFrequency = frequency;
    // Kept below the sample rate: at 48000 Hz, a request for 50000 becomes 47999.
    if (fFrequency < 0.0f)
        fFrequency = 0.0f;
    else if (fFrequency >= fSamplerate)
        fFrequency = fSamplerate - 1.0f;
}

float Modulator::getFrequency() const
{
    return fFrequency;
}

void Modulator::setGain(float gain)
{
    fGain = gain < -1.0f ? -1.0f : (gain > 1.0f ? 1.0f : gain);
}

float Modulator::getGain() const
{
    return fGain;
}

void Modulator::setShape(float shape)
{
    fShape = shape < 0.0f ? 0.0f : (shape > 1.0f ? 1.0f : shape);
}

float Modulator::getShape() const
{
    return fShape;
}

void Modulator::setNumCycles(std::int32_t value)
{
    numCycles = value;
}

std::int32_t Modulator::getNumCycles() const
{
    return numCycles;
}

void Modulator::retrigger()
{
    // Phase, table position, cycle count and output return to zero; mode, frequency, gain and
    // tables stay.
    setPhase(0.0f);
    currentIndex = 0;
    cycles = 0;
    currentValue = 0.0f;
}

void Modulator::setTable(std::int32_t n)
{
    constexpr auto size = static_cast<std::int32_t>(kModulatorTableSize);
    // Compared unsigned, so a negative number counts as outside the bank.
    if (static_cast<std::uint32_t>(n) < kWavetableBankCount) {
        const WavetableBank& bank = WavetableBank::shared();
        // The first table is the bank's sine and the second the chosen bank table, both passed as
        // kModulatorTableSize long.
        setTables(bank.table_sine.data(), bank.table(static_cast<std::size_t>(n)), size);
    } else {
        const float* sine = tables().waveSine.data();
        setTables(sine, sine, size);
    }
}

void Modulator::setTables(const float* first, const float* second, std::int32_t size)
{
    // The size test runs before any pointer changes, so a rejected size keeps the previous tables
    // and lobits.
    if (size < 1 || size > kPhaseCycle || (size & (size - 1)) != 0)
        return;
    waveTable1 = first;
    waveTable2 = second;
    std::int64_t doublings = 0;
    // Counts doublings from size up to 2²⁴: a 4096-sample table takes 12 (4096 × 2¹² = 2²⁴), so
    // lobits becomes 12.
    for (std::int64_t length = size; length < kPhaseCycle; length *= 2)
        ++doublings;
    lobits = doublings;
}
