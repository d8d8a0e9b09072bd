// The unit tried from outside, as a plug-in validator tries it: every common sample rate and block
// size, the frame limit and a raised maximum, random and hostile parameter values from the tree and
// as render events, random, silent, DC, full-scale and non-finite input. Checked throughout: finite
// input gives finite output without subnormals, bad input leaves no trace after its block, no
// render allocates, the state survives a round trip bit for bit, every factory preset loads.

#include "resources/presets/FactoryPresets.h"
#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/kernel/ParameterAddresses.h"
#include "src/unit/ParameterTable.h"
#include "src/unit/PresetPatch.h"

#include "tests/support/rt_probe.h"
#include "tests/support/test_support.h"
#include "tests/unit/PresetFiles.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace platform;
using orv::test::PrintCapture;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Input { random, silent, dc, fullScale, nonFinite, huge };

// Values a careless host or a damaged automation lane may send.
float hostileValue(std::mt19937& random)
{
    static const float values[] = {kNaN, kInf, -kInf, 3.4e38f, -3.4e38f, -1.0f, 5.0f, 1e-40f, -0.0f};
    std::uniform_int_distribution<int> pick(0, 2 * int(std::size(values)) - 1);
    const int k = pick(random);
    if (k < int(std::size(values)))
        return values[k];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); // half of them are plain
}

std::uint64_t randomAddress(std::mt19937& random)
{
    std::uniform_int_distribution<std::size_t> pick(0, kParameterTable.size());
    const std::size_t k = pick(random);
    return k < kParameterTable.size() ? kParameterTable[k].address : 6001; // now and then no parameter
}

// A host: one allocated unit, its render block, and a signal source of the chosen kind.
class Host {
public:
    Host(double rate, AUAudioFrameCount maxFrames) : unit_(orv::test::makeAllocatedUnit(rate, maxFrames))
    {
        block_ = unit_->internalRenderBlock();
        left_.resize(maxFrames);
        right_.resize(maxFrames);
        outLeft_.resize(maxFrames);
        outRight_.resize(maxFrames);
        events_.reserve(16);
    }

    Orv_Zelk_Pro_Extension_AudioUnit& unit() { return *unit_; }

    // Fills the input for the next call.
    void prepare(Input kind, AUAudioFrameCount frames, std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (AUAudioFrameCount i = 0; i < frames; ++i) {
            switch (kind) {
            case Input::random: left_[i] = noise(random); right_[i] = noise(random); break;
            case Input::silent: left_[i] = right_[i] = 0.0f; break;
            case Input::dc: left_[i] = 0.5f; right_[i] = -0.25f; break;
            case Input::fullScale: left_[i] = right_[i] = (i / 7) % 2 ? 1.0f : -1.0f; break;
            case Input::nonFinite:
                left_[i] = i % 3 == 0 ? kNaN : noise(random);
                right_[i] = i % 5 == 0 ? (i % 2 ? kInf : -kInf) : noise(random);
                break;
            case Input::huge: left_[i] = right_[i] = i % 2 ? 3.4e38f : -3.4e38f; break;
            }
        }
    }

    // `count` render events with hostile values at random times of the next call.
    void scheduleHostileEvents(int count, AUAudioFrameCount frames, std::mt19937& random, double sampleTime)
    {
        events_.clear();
        std::vector<std::int64_t> times;
        std::uniform_int_distribution<std::int64_t> at(0, frames);
        for (int i = 0; i < count; ++i)
            times.push_back(std::int64_t(sampleTime) + at(random));
        std::sort(times.begin(), times.end());
        for (std::int64_t time : times) {
            AURenderEvent event;
            event.parameter = {};
            event.parameter.eventSampleTime = time;
            event.parameter.eventType = random() % 2 ? AURenderEventType::Parameter : AURenderEventType::ParameterRamp;
            event.parameter.parameterAddress = randomAddress(random);
            event.parameter.value = hostileValue(random);
            events_.push_back(event);
        }
        for (std::size_t i = 0; i + 1 < events_.size(); ++i)
            events_[i].head.next = &events_[i + 1];
        if (!events_.empty())
            events_.back().head.next = nullptr;
    }

    AUAudioUnitStatus render(AUAudioFrameCount frames, double sampleTime)
    {
        StereoAudioBufferList out;
        setStereoBuffers(out, outLeft_.data(), outRight_.data(), frames);
        AudioTimeStamp stamp;
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        const auto pull = AURenderPullInputBlock::fromFunction(&Host::pull, this);
        const AUAudioUnitStatus status =
            block_(&flags, &stamp, frames, 0, out.list(), events_.empty() ? nullptr : events_.data(), pull);
        events_.clear();
        return status;
    }

    const std::vector<float>& left() const { return outLeft_; }
    const std::vector<float>& right() const { return outRight_; }
    bool pulled() const { return pulled_; }
    void resetPulled() { pulled_ = false; }

    // How the output of the last call looks, over its first `frames` frames.
    struct Look {
        bool finite = true;
        std::size_t subnormals = 0;
        double energy = 0;
    };
    Look look(AUAudioFrameCount frames) const
    {
        Look look;
        for (AUAudioFrameCount i = 0; i < frames; ++i)
            for (float x : {outLeft_[i], outRight_[i]}) {
                look.finite = look.finite && std::isfinite(x);
                look.subnormals += std::fpclassify(x) == FP_SUBNORMAL;
                look.energy += std::isfinite(x) ? double(x) * x : 0.0;
            }
        return look;
    }

private:
    static AUAudioUnitStatus pull(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* stamp,
                                  AUAudioFrameCount frames, NSInteger bus, AudioBufferList* in)
    {
        auto* host = static_cast<Host*>(context);
        host->pulled_ = true;
        return orv::test::PullFromSource(host->left_.data(), host->right_.data())(flags, stamp, frames, bus, in);
    }

    std::unique_ptr<Orv_Zelk_Pro_Extension_AudioUnit> unit_;
    AUInternalRenderBlock block_;
    std::vector<float> left_, right_, outLeft_, outRight_;
    std::vector<AURenderEvent> events_;
    bool pulled_ = false;
};

// Sets `count` random parameters through the tree to hostile values.
void setHostileTreeValues(Orv_Zelk_Pro_Extension_AudioUnit& unit, int count, std::mt19937& random)
{
    const auto tree = unit.parameterTree();
    for (int i = 0; i < count; ++i)
        if (const auto parameter = tree->parameterWithAddress(randomAddress(random)))
            parameter->setValue(hostileValue(random));
}

} // namespace

TEST(ValidatorBattery, EveryRateAndBlockSizeGivesFiniteOutputWithoutSubnormals)
{
    PrintCapture quiet;
    std::mt19937 random(17);
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
        for (AUAudioFrameCount blockSize : {1u, 17u, 512u, 4096u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
            Host host(rate, 4096);
            host.unit().setParameter(kFinalLimiter, random() % 2 ? 1.0f : 0.0f);
            const AUAudioFrameCount total = std::max<AUAudioFrameCount>(8 * blockSize, 8192);
            double sampleTime = 0;
            std::size_t subnormals = 0;
            bool finite = true;
            int call = 0;
            for (AUAudioFrameCount done = 0; done < total; done += blockSize, ++call) {
                if (call % 64 == 0)
                    setHostileTreeValues(host.unit(), 4, random);
                const Input kinds[] = {Input::random, Input::silent, Input::dc, Input::fullScale};
                host.prepare(kinds[(done / std::max<AUAudioFrameCount>(blockSize, 256)) % 4], blockSize, random);
                if (call % 8 == 0)
                    host.scheduleHostileEvents(3, blockSize, random, sampleTime);
                ASSERT_EQ(host.render(blockSize, sampleTime), noErr);
                const auto look = host.look(blockSize);
                finite = finite && look.finite;
                subnormals += look.subnormals;
                sampleTime += blockSize;
            }
            EXPECT_TRUE(finite);
            EXPECT_EQ(subnormals, 0u);
        }
    }
}

// NaN and infinite samples count as silence: the very next block plays as if nothing happened.
TEST(ValidatorBattery, BadInputLeavesNoTraceAfterItsBlock)
{
    PrintCapture quiet;
    std::mt19937 random(5);
    for (float limiter : {0.0f, 1.0f}) {
        SCOPED_TRACE(limiter);
        Host host(48000.0, 512);
        host.unit().setParameter(kFinalLimiter, limiter);
        double sampleTime = 0;
        for (int round = 0; round < 6; ++round) {
            host.prepare(Input::nonFinite, 512, random);
            ASSERT_EQ(host.render(512, sampleTime), noErr);
            sampleTime += 512;
            // The very next block of plain input plays, finite and audible.
            host.prepare(Input::random, 512, random);
            ASSERT_EQ(host.render(512, sampleTime), noErr);
            sampleTime += 512;
            const auto look = host.look(512);
            EXPECT_TRUE(look.finite) << round;
            EXPECT_GT(look.energy, 1.0) << round;
        }
    }
}

// A burst at the top of the float range is finite: meters, companders and the limiter follow it
// like any peak and come back at their release times, the output finite throughout.
TEST(ValidatorBattery, AFullRangeBurstGivesFiniteOutputAndTheSoundComesBack)
{
    PrintCapture quiet;
    std::mt19937 random(9);
    for (float limiter : {0.0f, 1.0f}) {
        SCOPED_TRACE(limiter);
        Host host(48000.0, 512);
        host.unit().setParameter(kFinalLimiter, limiter);
        double sampleTime = 0;
        host.prepare(Input::huge, 512, random);
        ASSERT_EQ(host.render(512, sampleTime), noErr);
        EXPECT_TRUE(host.look(512).finite);
        double lastEnergy = 0;
        for (int block = 0; block < 4 * 94; ++block) { // four seconds
            sampleTime += 512;
            host.prepare(Input::random, 512, random);
            ASSERT_EQ(host.render(512, sampleTime), noErr);
            const auto look = host.look(512);
            ASSERT_TRUE(look.finite) << block;
            lastEnergy = look.energy;
        }
        EXPECT_GT(lastEnergy, 1.0);
    }
}

// More frames than the maximum are refused with the error before anything is pulled or written;
// after the host raises the maximum (and allocates again) the longer call renders.
TEST(ValidatorBattery, FrameLimitRefusesWithoutWritingAndARaisedMaximumRenders)
{
    PrintCapture quiet;
    std::mt19937 random(3);
    Host host(48000.0, 8192);
    host.unit().deallocateRenderResources();
    host.unit().setMaximumFramesToRender(4096);
    host.unit().allocateRenderResources();
    host.prepare(Input::random, 4097, random);
    std::vector<float>& left = const_cast<std::vector<float>&>(host.left());
    std::vector<float>& right = const_cast<std::vector<float>&>(host.right());
    std::fill(left.begin(), left.end(), 0.125f);
    std::fill(right.begin(), right.end(), 0.125f);
    host.resetPulled();
    EXPECT_EQ(host.render(4097, 0), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_FALSE(host.pulled());
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + 4097, [](float x) { return x == 0.125f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.begin() + 4097, [](float x) { return x == 0.125f; }));

    host.unit().deallocateRenderResources();
    host.unit().setMaximumFramesToRender(8192);
    host.unit().allocateRenderResources();
    host.prepare(Input::random, 8192, random);
    EXPECT_EQ(host.render(8192, 0), noErr);
    const auto look = host.look(8192);
    EXPECT_TRUE(look.finite);
    EXPECT_GT(look.energy, 1.0);
}

TEST(ValidatorBattery, NoRenderAllocatesWhateverItIsFed)
{
    ORV_REQUIRE_RT_PROBES();
    PrintCapture quiet;
    std::mt19937 random(11);
    Host host(44100.0, 512);
    for (int call = 0; call < 16; ++call) { // first cycles may set up lazily
        host.prepare(Input::random, 512, random);
        host.render(512, call * 512.0);
    }
    std::size_t allocations = 0;
    for (int call = 16; call < 80; ++call) {
        const Input kinds[] = {Input::random, Input::silent, Input::dc, Input::fullScale, Input::nonFinite};
        host.prepare(kinds[call % 5], 512, random);
        host.scheduleHostileEvents(4, 512, random, call * 512.0);
        if (call % 10 == 0)
            host.unit().reset(); // between calls; while one runs it is the render thread's job
        orv::test::AllocationCounter counter;
        host.render(512, call * 512.0);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
}

// The state a host saves is the state it gets back, bit for bit, negative zero included. For the
// split points that is the crossover in force: hostile values set one at a time are held between
// their neighbours, the parameters keep reading the values asked for, and the state holds the
// points in force, which the restored unit both holds and reads.
TEST(ValidatorBattery, StateRoundTripIsBitExact)
{
    PrintCapture quiet;
    std::mt19937 random(23);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto first = orv::test::makeUnit();
        setHostileTreeValues(*first, 40, random);
        first->setParameter(kCompander2Mix, -0.0f);
        const auto saved = first->fullState();
        ASSERT_TRUE(saved);
        auto second = orv::test::makeUnit();
        second->setFullState(saved);
        const auto restored = second->fullState();
        ASSERT_TRUE(restored);
        EXPECT_EQ(PropertyList(*restored).toXML(), PropertyList(*saved).toXML());
        for (const auto& row : kParameterTable) {
            const bool splitPoint = row.address >= kFrequency1 && row.address <= kFrequency4;
            const auto n = std::int32_t(row.address - kFrequency1) + 1;
            const float a = splitPoint ? first->kernelAdapter()->getSplitPoint(n)
                                       : first->getParameter(std::int32_t(row.address));
            const float b = second->getParameter(std::int32_t(row.address));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << row.identifier;
            EXPECT_TRUE(a >= row.minValue && a <= row.maxValue) << row.identifier << " = " << a;
            if (splitPoint) {
                EXPECT_EQ(second->kernelAdapter()->getSplitPoint(n), a) << row.identifier;
                EXPECT_EQ(second->getFrequency(n), first->getFrequency(n)) << row.identifier;
            }
        }
    }
}

TEST(ValidatorBattery, EveryFactoryPresetLoadsAndBecomesCurrent)
{
    orv::test::TemporaryFolder folder;
    orv::test::writeFactoryPresets(folder.path());
    PrintCapture quiet;
    auto unit = orv::test::makeAllocatedUnit();
    unit->setFactoryPresetsFolder(folder.path());
    const auto presets = *unit->factoryPresets();
    ASSERT_EQ(presets.size(), factoryPresetList().size());
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.name);
        unit->setCurrentPreset(preset);
        EXPECT_EQ(unit->currentPreset(), preset);
        const auto& source = *std::find_if(factoryPresetList().begin(), factoryPresetList().end(),
                                           [&](const auto& p) { return p.name == preset.name; });
        for (const auto& [address, value] : presetValues(source))
            EXPECT_EQ(unit->getParameter(std::int32_t(address)), value) << address;
        const auto output = orv::test::renderThrough(unit->internalRenderBlock(),
                                                     orv::test::StereoSignal::sine(2048, 0.9, 220.0), 512);
        EXPECT_TRUE(std::all_of(output.left.begin(), output.left.end(), [](float x) { return std::isfinite(x); }));
    }
}
