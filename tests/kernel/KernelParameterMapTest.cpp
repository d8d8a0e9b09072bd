// Every parameter address reaches its object, with the kernel's log lines; unknown addresses store
// nothing; values set while rendering reach the objects at the next slice.

#include "tests/kernel/KernelTestSupport.h"

#include "src/kernel/PendingParameters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace kernel_test;

namespace {

// Builds the exact line the kernel prints for each received value; `%f` gives six decimals, so
// 0.25f reads "value:0.250000", and the cast makes `%llu` match on any platform.
std::string receivedLine(std::uint64_t address, float value)
{
    char line[96];
    std::snprintf(line, sizeof line, "unit received parameter : address:%llu, value:%f",
                  static_cast<unsigned long long>(address), static_cast<double>(value));
    return line;
}

// Bands are numbered 1 to 5, in the order LP, BPL, BP, BPH, HP; the helpers below use the same
// order.
const Compander2& compander(const MultiBandCompander& zelk, int band)
{
    const Compander2* all[] = {&zelk.companderLP, &zelk.companderBPL, &zelk.companderBP, &zelk.companderBPH,
                               &zelk.companderHP};
    return *all[band - 1];
}
float crossoverGain(const MultiBandCompander& zelk, int band)
{
    const float all[] = {zelk.bands.fGainLP, zelk.bands.fGainBPL, zelk.bands.fGainBP, zelk.bands.fGainBPH,
                         zelk.bands.fGainHP};
    return all[band - 1];
}
float companderSwitch(const MultiBandCompander& zelk, int band)
{
    const float all[] = {zelk.fCompanderBypassLP, zelk.fCompanderBypassBPL, zelk.fCompanderBypassBP,
                         zelk.fCompanderBypassBPH, zelk.fCompanderBypassHP};
    return all[band - 1];
}
float mode(const MultiBandCompander& zelk, int band)
{
    const float all[] = {zelk.fCompanderModeLP, zelk.fCompanderModeBPL, zelk.fCompanderModeBP,
                         zelk.fCompanderModeBPH, zelk.fCompanderModeHP};
    return all[band - 1];
}

// What one address is set to and where the value must show up afterwards (an empty probe:
// stored in the mirror only).
struct AddressCase {
    std::uint64_t address;
    float value;
    std::function<void(const MultiBandCompander&)> expectApplied;
};

// Yields 9 global cases, 4 split points and 8 per band, so 9 + 4 + 5 × 8 = 53, the count asserted
// by the test.
std::vector<AddressCase> allAddressCases()
{
    std::vector<AddressCase> cases;
    for (std::uint64_t a : {kBypass, kAudition, kFinalLimiter, kMetersOffOn, kFreqsOffOn, kContrast, kMainColorR,
                            kMainColorG, kMainColorB})
        cases.push_back({a, 0.25f, {}});
    // Split points between the neighbours the kernel starts from (0.2, 0.35, 0.55, 0.8).
    const float split[] = {0.3f, 0.4f, 0.7f, 0.9f};
    // Each split value lies between the neighbours the kernel starts with (0.4 sits between 0.2
    // and 0.55), so a single change keeps the four points ascending. The probe checks the stored
    // cutoff and both channels' filters.
    for (int n = 0; n < 4; ++n)
        cases.push_back({kFrequency1 + std::uint64_t(n), split[n], [n, v = split[n]](const MultiBandCompander& z) {
                             const float stored[] = {z.bands.fCutoff1, z.bands.fCutoff2, z.bands.fCutoff3, z.bands.fCutoff4};
                             const SVFilter4Pole1* left[] = {&z.bands.lpf[0], &z.bands.bpf1[0], &z.bands.bpf2[0], &z.bands.hpf[0]};
                             const SVFilter4Pole1* right[] = {&z.bands.lpf[1], &z.bands.bpf1[1], &z.bands.bpf2[1], &z.bands.hpf[1]};
                             EXPECT_EQ(stored[n], v);
                             EXPECT_EQ(left[n]->fCutoff, v);
                             EXPECT_EQ(right[n]->fCutoff, v);
                         }});
    for (int b = 1; b <= kBandCount; ++b) {
        // Only exactly 1 keeps a band's compander on.
        cases.push_back({kCompander1Active + std::uint64_t(b - 1), 0.5f,
                         [b](const MultiBandCompander& z) { EXPECT_EQ(companderSwitch(z, b), 1.0f); }});
        // The attack goes to both channels' input followers.
        cases.push_back({bandParameterAddress(b, 1), 0.05f, [b](const MultiBandCompander& z) {
                             EXPECT_EQ(compander(z, b).inputFollower[0].fAttack, 0.05f);
                             EXPECT_EQ(compander(z, b).inputFollower[1].fAttack, 0.05f);
                         }});
        cases.push_back({bandParameterAddress(b, 2), 0.3f, [b](const MultiBandCompander& z) {
                             EXPECT_EQ(compander(z, b).inputFollower[0].fRelease, 0.3f);
                             EXPECT_EQ(compander(z, b).inputFollower[1].fRelease, 0.3f);
                         }});
        // The threshold runs the other way from the value: 0.25 gives 0.05 + (1 − 0.25) × 1.9 =
        // 1.475.
        cases.push_back({bandParameterAddress(b, 3), 0.25f, [b](const MultiBandCompander& z) {
                             EXPECT_FLOAT_EQ(compander(z, b).vThreshold, 0.05f + 0.75f * 1.9f);
                         }});
        cases.push_back({bandParameterAddress(b, 4), 0.8f, [b](const MultiBandCompander& z) {
                             EXPECT_FLOAT_EQ(compander(z, b).fMultiplier, 0.6f);
                         }});
        // The crossover keeps the raw 0.75, while the compander's gain is expected at twice that,
        // 1.5.
        cases.push_back({bandParameterAddress(b, 5), 0.75f, [b](const MultiBandCompander& z) {
                             EXPECT_EQ(crossoverGain(z, b), 0.75f);
                             EXPECT_EQ(compander(z, b).fGain, 1.5f);
                         }});
        cases.push_back({bandParameterAddress(b, 6), 0.4f,
                         [b](const MultiBandCompander& z) { EXPECT_EQ(compander(z, b).fMix, 0.4f); }});
        // The mode is stored as the given number, here 3.0, with no rescaling.
        cases.push_back({bandParameterAddress(b, 7), 3.0f,
                         [b](const MultiBandCompander& z) { EXPECT_EQ(mode(z, b), 3.0f); }});
    }
    return cases;
}

} // namespace

// Each case gets a fresh kernel, so no earlier value can satisfy a later probe.
TEST(KernelParameterMap, EveryAddressIsMirroredAppliedAndLogged)
{
    const std::vector<AddressCase> cases = allAddressCases();
    ASSERT_EQ(cases.size(), 53u);
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.address);
        auto kernel = makeKernel();
        // The capture starts after `makeKernel`, so anything printed while building the kernel is
        // not counted.
        orv::test::PrintCapture capture;
        kernel->setParameter(c.address, c.value);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{receivedLine(c.address, c.value)});
        EXPECT_EQ(kernel->getParameter(c.address), c.value);
        if (c.expectApplied)
            c.expectApplied(kernel->multiband());
        // Reading back through `getParameter` and the probe must print nothing; only the single
        // received line may stand.
        EXPECT_EQ(capture.lines().size(), 1u) << "a known address is read without a line";
    }
}

TEST(KernelParameterMap, UnknownAddressesStoreNothingButAreLogged)
{
    auto kernel = makeKernel();
    // The list covers small, mid-range and maximal 64-bit addresses, all outside the map.
    for (std::uint64_t address : {18ull, 999ull, 1000ull, 1008ull, 6001ull, 0xFFFFFFFFFFFFFFFFull}) {
        SCOPED_TRACE(address);
        orv::test::PrintCapture capture;
        kernel->setParameter(address, 0.5f);
        // An unknown address stores nothing and reads back as 0.
        EXPECT_EQ(kernel->getParameter(address), 0.0f);
        char warning[96];
        std::snprintf(warning, sizeof warning, "WARNING: called unknown parameter : address:%llu, value:%f",
                      static_cast<unsigned long long>(address), 0.0);
        // The warning prints 0 as its value, not the received 0.5, so it is built with a literal
        // 0.0.
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{receivedLine(address, 0.5f), warning}));
    }
    // Nothing else moved.
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(kernel->getParameter(parameterAddressAt(i)), 0.0f);
}

// `parameterIndex` must invert `parameterAddressAt` for every index and return -1 outside the map.
TEST(KernelParameterMap, IndexCoversEachAddressOnce)
{
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(parameterIndex(parameterAddressAt(i)), i);
    EXPECT_EQ(parameterIndex(18), -1);
    EXPECT_EQ(parameterIndex(1008), -1);
}

// While rendering is active a value set from another thread waits for the render thread, and is
// in force from the next slice on; an event applies on the render thread at once and is logged
// through the ring with the same text.
TEST(KernelParameterMap, SettingsWhileRenderingReachTheObjectsAtTheNextSlice)
{
    auto kernel = makeKernel();
    // With rendering active, `setParameter` defers its effect until the render thread picks it up.
    kernel->setRenderingActive(true);
    {
        // The log lines of these settings are not checked here, so a quiet capture swallows them.
        orv::test::PrintCapture quiet;
        kernel->setParameter(kCompander2Mix, 0.3f);
        kernel->setParameter(kFrequency2, 0.45f);
        kernel->setSoloMode(4, true);
    }
    // The mirror holds the new value at once, yet the objects still show the old one until a
    // render runs.
    EXPECT_EQ(kernel->getParameter(kCompander2Mix), 0.3f);
    EXPECT_NE(kernel->multiband().companderBPL.fMix, 0.3f);
    EXPECT_NE(kernel->multiband().bands.fCutoff2, 0.45f);
    EXPECT_EQ(kernel->multiband().fSoloMode, 0.0f);

    // A 64-frame render is enough for the pending settings to be applied.
    Stereo audio = Stereo::filled(64, 0.0f);
    renderKernel(*kernel, audio, audio);
    EXPECT_EQ(kernel->multiband().companderBPL.fMix, 0.3f);
    EXPECT_EQ(kernel->multiband().bands.fCutoff2, 0.45f);
    EXPECT_EQ(kernel->multiband().fSoloMode, 4.0f);
    // The frequency readout comes from the table row int(0.45 × 127) = int(57.15) = 57.
    EXPECT_EQ(kernel->getFrequency(2), Modulator::tables().freqTable[int(0.45f * 127.0f)]);

    orv::test::PrintCapture capture;
    // Two events, at samples 10 and 20; address 77 is expected to produce only its received line
    // in this capture.
    std::vector<platform::AURenderEvent> events{parameterEvent(10, kCompander5Gain, 0.9f),
                                                parameterEvent(20, 77, 0.5f)};
    renderKernel(*kernel, audio, audio, link(events));
    EXPECT_EQ(kernel->multiband().bands.fGainHP, 0.9f);
    EXPECT_EQ(kernel->getParameter(kCompander5Gain), 0.9f);
    // Event log lines go through a ring and only reach the capture when flushed off the render
    // thread; without this call the expected lines would be absent.
    kernel->flushParameterLog();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{receivedLine(kCompander5Gain, 0.9f), receivedLine(77, 0.5f)}));
    // A count of 0 means both lines fit in the ring and none was lost.
    EXPECT_EQ(kernel->droppedParameterLogLines(), 0u);
}
