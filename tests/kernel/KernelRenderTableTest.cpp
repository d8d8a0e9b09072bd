// The kernel's sound held against a stored table: a set of seeded random scenes (every band, every
// stereo mode, solo, audition, bypass, parameter events inside calls, settings between calls, long
// and tiny calls) rendered through the adapter, with the output of every frame, the meters after
// every call and the spectrum at the end. The table (tests/data/kernel_render_table.bin) was
// rendered by the plain per-sample signal path before its rework; the reworked path must give the
// same output and meters within 1e-6 of the signal's RMS, and the same spectrum up to float
// rounding.
//
// To render the table again from the code as it stands (only when the sound is meant to change):
//     ORV_WRITE_KERNEL_RENDER_TABLE=1 build/tests/test_kernel --gtest_filter='KernelRenderTable.*'
//
// The scenes use finite input, in-range parameter values and split points that stay ascending in
// every intermediate state, so that the edge-case rules of the parameter path (clamping, recovery
// from non-finite values, the split-point settle rule) cannot change what they render.

#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>

using namespace kernel_test;
using namespace platform;

namespace {

static_assert(std::endian::native == std::endian::little, "the table is stored little-endian");

constexpr std::uint32_t kFrames = 6144; // three analysed spectrum frames
constexpr int kScaledCount = 256;
constexpr float kScaling = 0.7f;
constexpr char kMagic[8] = {'O', 'Z', 'K', 'R', 'T', 'B', '0', '1'};

std::string tablePath() { return std::string(ORV_TEST_DATA_DIR) + "/kernel_render_table.bin"; }

// SplitMix64: the same numbers on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return std::uint32_t((z ^ (z >> 31)) >> 32);
    }
    // [0, 1) in steps of 2^-24, exact in single precision.
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }
    float between(float low, float high) { return low + (high - low) * uniform(); }
    int below(int n) { return int(next() % std::uint32_t(n)); }
    bool chance(float p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

enum class Modes { Random, Linked, Independent, LinkedLeft, CompanderOwn };
enum class Calls { Block512, Mixed, LongAndTiny };
enum class Channels { Independent, Mono, Opposite, LeftOnly };

struct Scene {
    const char* name;
    std::uint64_t seed;
    Modes modes;
    int solo;             // band soloed before rendering, 0 for none
    bool companderOff;    // the soloed band's (or, without solo, every band's) compander off
    bool audition;
    bool bypass;          // the bypass parameter (the analyser is still fed)
    bool spectrum;        // the analyser on
    bool events;          // parameter events inside calls and settings between calls
    Calls calls;
    Channels stereo;
};

constexpr Scene kScenes[] = {
    {"random modes", 11, Modes::Random, 0, false, false, false, true, false, Calls::Block512, Channels::Independent},
    {"linked", 12, Modes::Linked, 0, false, false, false, true, false, Calls::Block512, Channels::Independent},
    {"independent", 13, Modes::Independent, 0, false, false, false, true, false, Calls::Mixed, Channels::LeftOnly},
    {"linked to the left", 14, Modes::LinkedLeft, 0, false, false, false, true, false, Calls::Mixed, Channels::Opposite},
    {"compander's own mode", 15, Modes::CompanderOwn, 0, false, false, false, false, false, Calls::Block512, Channels::Mono},
    {"solo 1, compander off", 16, Modes::Random, 1, true, false, false, true, false, Calls::Block512, Channels::Independent},
    {"solo 2", 17, Modes::Random, 2, false, false, false, true, false, Calls::Mixed, Channels::Independent},
    {"solo 3, compander off", 18, Modes::Random, 3, true, false, false, true, false, Calls::Block512, Channels::Independent},
    {"solo 4", 19, Modes::Linked, 4, false, false, false, false, false, Calls::Block512, Channels::Mono},
    {"solo 5", 20, Modes::Independent, 5, false, false, false, true, false, Calls::Block512, Channels::Independent},
    {"audition", 21, Modes::Random, 0, false, true, false, true, false, Calls::Block512, Channels::Independent},
    {"audition, companders off", 22, Modes::Random, 0, true, true, false, true, false, Calls::Mixed, Channels::Independent},
    {"bypass parameter", 23, Modes::Random, 0, false, false, true, true, false, Calls::Block512, Channels::Independent},
    {"events", 24, Modes::Random, 0, false, false, false, true, true, Calls::Block512, Channels::Independent},
    {"events and solo changes", 25, Modes::Random, 2, false, false, false, true, true, Calls::Mixed, Channels::Opposite},
    {"long and tiny calls", 26, Modes::Random, 0, false, false, false, true, true, Calls::LongAndTiny, Channels::Independent},
};

// What one scene renders; the same layout is stored in the table.
struct Rendered {
    std::vector<float> left, right;
    std::vector<float> meters;     // after every call: dynamics and output values of bands 1 … 5,
                                   // the five frequencies, the two spare peaks
    std::vector<float> magnitudes; // the latest analysed magnitudes at the end
    std::vector<float> scaled;     // their display folding at the end
    double inputRms = 0.0;         // of both channels together
};

// Loud and quiet stretches of noise plus a triangle tone, with steps the followers must chase.
std::vector<float> makeChannel(Random& random)
{
    const float levels[] = {0.0f, 0.005f, 0.05f, 0.2f, 0.5f, 0.9f, 1.4f};
    std::vector<float> x(kFrames);
    std::uint32_t i = 0;
    float phase = 0.0f;
    while (i < kFrames) {
        const std::uint32_t length = 200 + std::uint32_t(random.below(1800));
        const float level = levels[random.below(7)];
        const float toneStep = random.between(0.0005f, 0.08f);
        const float noiseShare = random.uniform();
        for (std::uint32_t k = 0; k < length && i < kFrames; ++k, ++i) {
            phase += toneStep;
            if (phase >= 1.0f)
                phase -= 1.0f;
            const float triangle = 4.0f * std::fabs(phase - 0.5f) - 1.0f;
            const float noise = 2.0f * random.uniform() - 1.0f;
            x[i] = level * (noiseShare * noise + (1.0f - noiseShare) * triangle);
        }
    }
    return x;
}

float randomValue(Random& random, int k)
{
    if (k == 7)
        return float(random.below(5)); // mode 0 … 4
    if (k == 1)
        return random.uniform() * random.uniform(); // attack: mostly short
    return random.uniform();
}

// The four split points, ascending, set so that none is ever held back by a neighbour: those that
// fall in ascending order first, then those that rise in descending order.
void setSplitPoints(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter, const std::array<float, 4>& from,
                    const std::array<float, 4>& to)
{
    for (int i = 0; i < 4; ++i)
        if (to[i] < from[i])
            adapter.setParameterEx(std::int32_t(kFrequency1 + i), to[i]);
    for (int i = 3; i >= 0; --i)
        if (to[i] >= from[i])
            adapter.setParameterEx(std::int32_t(kFrequency1 + i), to[i]);
}

void recordMeters(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter, std::vector<float>& meters)
{
    for (int band = 1; band <= kBandCount; ++band) {
        meters.push_back(adapter.getDynamicsValue1(band));
        meters.push_back(adapter.getDynamicsValue2(band));
        meters.push_back(adapter.getOutputValue1(band));
        meters.push_back(adapter.getOutputValue2(band));
    }
    for (int n = 1; n <= 5; ++n)
        meters.push_back(adapter.getFrequency(n));
    meters.push_back(adapter.getPeakInput());
    meters.push_back(adapter.getPeakOutput());
}

std::uint32_t nextCallFrames(Random& random, Calls calls)
{
    switch (calls) {
    case Calls::Block512:
        return 512;
    case Calls::Mixed: {
        const std::uint32_t sizes[] = {512, 256, 1024, 100, 333, 64};
        return sizes[random.below(6)];
    }
    case Calls::LongAndTiny: {
        const std::uint32_t sizes[] = {5000, 1, 2, 4096, 700};
        return sizes[random.below(5)];
    }
    }
    return 512;
}

Rendered renderScene(const Scene& scene)
{
    Random random(scene.seed);
    Rendered result;
    std::vector<float> inLeft = makeChannel(random);
    std::vector<float> inRight;
    switch (scene.stereo) {
    case Channels::Independent: inRight = makeChannel(random); break;
    case Channels::Mono: inRight = inLeft; break;
    case Channels::Opposite:
        inRight = inLeft;
        for (float& v : inRight)
            v = -0.7f * v;
        break;
    case Channels::LeftOnly: inRight.assign(kFrames, 0.0f); break;
    }
    double energy = 0.0;
    for (std::uint32_t i = 0; i < kFrames; ++i)
        energy += double(inLeft[i]) * inLeft[i] + double(inRight[i]) * inRight[i];
    result.inputRms = std::sqrt(energy / (2.0 * kFrames));

    auto adapter = makeAdapter();
    adapter->setMaximumFramesToRender(8192);
    std::array<float, 4> split{};
    {
        orv::test::PrintCapture quiet;
        // Split points drawn ascending, at least a little apart.
        std::array<float, 4> draw{};
        for (float& v : draw)
            v = random.between(0.05f, 0.95f);
        std::sort(draw.begin(), draw.end());
        for (int i = 0; i < 4; ++i)
            split[i] = draw[i];
        setSplitPoints(*adapter, {0.2f, 0.35f, 0.55f, 0.8f}, split);
        for (int b = 1; b <= kBandCount; ++b) {
            for (int k = 1; k <= 6; ++k)
                adapter->setParameterEx(std::int32_t(bandParameterAddress(b, k)), randomValue(random, k));
            float mode = 0.0f;
            switch (scene.modes) {
            case Modes::Random: mode = float(random.below(5)); break;
            case Modes::Linked: mode = 1.0f; break;
            case Modes::Independent: mode = 2.0f; break;
            case Modes::LinkedLeft: mode = 3.0f; break;
            case Modes::CompanderOwn: mode = b % 2 == 0 ? 0.0f : 4.0f; break;
            }
            adapter->setParameterEx(std::int32_t(bandParameterAddress(b, 7)), mode);
            const bool off = scene.companderOff && (scene.solo == 0 || scene.solo == b);
            adapter->setParameterEx(std::int32_t(kCompander1Active + (b - 1)), off ? 0.0f : 1.0f);
        }
        adapter->setParameterEx(kBypass, scene.bypass ? 1.0f : 0.0f);
        adapter->setParameterEx(kAudition, scene.audition ? 1.0f : 0.0f);
        adapter->setParameterEx(kFreqsOffOn, scene.spectrum ? 1.0f : 0.0f);
        if (scene.solo != 0)
            adapter->setSoloMode(scene.solo, true);
    }
    adapter->allocateRenderResources();

    std::uint32_t position = 0;
    auto pull = [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames, NSInteger,
                    AudioBufferList* list) -> AUAudioUnitStatus {
        std::memcpy(list->mBuffers[0].mData, inLeft.data() + position, frames * sizeof(float));
        std::memcpy(list->mBuffers[1].mData, inRight.data() + position, frames * sizeof(float));
        return noErr;
    };
    const auto pullBlock = AURenderPullInputBlock::borrow(pull);
    result.left.assign(kFrames, 0.0f);
    result.right.assign(kFrames, 0.0f);

    while (position < kFrames) {
        const std::uint32_t frames = std::min(nextCallFrames(random, scene.calls), kFrames - position);
        std::vector<AURenderEvent> events;
        if (scene.events && frames > 1) {
            std::vector<std::uint32_t> offsets(std::size_t(random.below(4)));
            for (auto& offset : offsets)
                offset = std::uint32_t(random.below(int(frames)));
            std::sort(offsets.begin(), offsets.end());
            for (std::uint32_t offset : offsets) {
                const std::int64_t time = std::int64_t(position) + offset;
                const auto type = random.chance(0.3f) ? AURenderEventType::ParameterRamp : AURenderEventType::Parameter;
                switch (random.below(5)) {
                case 0: { // a split point, strictly between its neighbours as they stand
                    const int i = random.below(4);
                    const float low = i > 0 ? split[i - 1] : 0.0f;
                    const float high = i < 3 ? split[i + 1] : 1.0f;
                    split[i] = random.between(low, high);
                    events.push_back(parameterEvent(time, kFrequency1 + std::uint64_t(i), split[i], type));
                    break;
                }
                case 1:
                    events.push_back(parameterEvent(time, kCompander1Active + std::uint64_t(random.below(5)),
                                                    random.chance(0.7f) ? 1.0f : 0.0f, type));
                    break;
                case 2:
                    events.push_back(parameterEvent(time, kAudition, random.chance(0.2f) ? 1.0f : 0.0f, type));
                    break;
                default: {
                    const int k = 1 + random.below(7);
                    events.push_back(parameterEvent(time, bandParameterAddress(1 + random.below(5), k),
                                                    randomValue(random, k), type));
                    break;
                }
                }
            }
        }
        StereoAudioBufferList output;
        setStereoBuffers(output, result.left.data() + position, result.right.data() + position, frames);
        AudioTimeStamp timestamp;
        timestamp.mSampleTime = double(position);
        const AUAudioUnitStatus status =
            adapter->render(nullptr, &timestamp, frames, 0, output.list(), link(events), pullBlock);
        EXPECT_EQ(status, noErr) << scene.name;
        position += frames;
        recordMeters(*adapter, result.meters);

        if (scene.events) {
            orv::test::PrintCapture quiet;
            if (random.chance(0.3f)) { // a setting from another thread, applied at the next call
                const int k = 1 + random.below(7);
                adapter->setParameterEx(std::int32_t(bandParameterAddress(1 + random.below(5), k)),
                                        randomValue(random, k));
            }
            if (scene.solo != 0 && random.chance(0.3f))
                adapter->setSoloMode(1 + random.below(5), random.chance(0.6f));
        }
    }
    {
        orv::test::PrintCapture quiet;
        adapter->kernel().flushParameterLog();
    }
    const float* magnitudes = adapter->getMagnitutes();
    result.magnitudes.assign(magnitudes, magnitudes + 2049);
    const float* scaled = adapter->getMagnitutesScaled(kScaledCount, kScaling);
    result.scaled.assign(scaled, scaled + kScaledCount);
    return result;
}

// ---- the stored table -------------------------------------------------------------------------

void writeArray(std::ofstream& out, const std::vector<float>& values)
{
    const auto count = std::uint32_t(values.size());
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

bool readArray(std::ifstream& in, std::vector<float>& values)
{
    std::uint32_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count) || count > (1u << 24))
        return false;
    values.resize(count);
    return bool(in.read(reinterpret_cast<char*>(values.data()), std::streamsize(count * sizeof(float))));
}

void writeTable(const std::vector<Rendered>& scenes)
{
    std::ofstream out(tablePath(), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << tablePath();
    out.write(kMagic, sizeof kMagic);
    const auto count = std::uint32_t(scenes.size());
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    for (const Rendered& scene : scenes)
        for (const auto* array : {&scene.left, &scene.right, &scene.meters, &scene.magnitudes, &scene.scaled})
            writeArray(out, *array);
    ASSERT_TRUE(out.good());
}

std::vector<Rendered> readTable()
{
    std::ifstream in(tablePath(), std::ios::binary);
    char magic[sizeof kMagic] = {};
    std::uint32_t count = 0;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0
        || !in.read(reinterpret_cast<char*>(&count), sizeof count) || count > 1000)
        return {};
    std::vector<Rendered> scenes(count);
    for (Rendered& scene : scenes)
        for (auto* array : {&scene.left, &scene.right, &scene.meters, &scene.magnitudes, &scene.scaled})
            if (!readArray(in, *array))
                return {};
    return scenes;
}

// ---- comparison -------------------------------------------------------------------------------

struct Difference {
    double largest = 0.0;
    std::size_t where = 0;
    std::size_t unequalBits = 0;
};

Difference compare(const std::vector<float>& expected, const std::vector<float>& actual)
{
    Difference d;
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        const double gap = std::fabs(double(expected[i]) - double(actual[i]));
        if (std::bit_cast<std::uint32_t>(expected[i]) != std::bit_cast<std::uint32_t>(actual[i]))
            ++d.unequalBits;
        if (gap > d.largest || std::isnan(gap)) {
            d.largest = std::isnan(gap) ? INFINITY : gap;
            d.where = i;
        }
    }
    return d;
}

} // namespace

TEST(KernelRenderTable, ScenesSoundAsTheStoredTable)
{
    std::vector<Rendered> rendered;
    for (const Scene& scene : kScenes)
        rendered.push_back(renderScene(scene));

    if (std::getenv("ORV_WRITE_KERNEL_RENDER_TABLE") != nullptr) {
        writeTable(rendered);
        GTEST_SKIP() << "table written to " << tablePath();
    }

    const std::vector<Rendered> expected = readTable();
    ASSERT_EQ(expected.size(), rendered.size()) << "missing or malformed " << tablePath();
    std::size_t unequalSamples = 0;
    for (std::size_t s = 0; s < rendered.size(); ++s) {
        const Rendered& now = rendered[s];
        const Rendered& then = expected[s];
        SCOPED_TRACE(kScenes[s].name);
        ASSERT_EQ(now.left.size(), then.left.size());
        ASSERT_EQ(now.meters.size(), then.meters.size());
        ASSERT_EQ(now.magnitudes.size(), then.magnitudes.size());
        ASSERT_EQ(now.scaled.size(), then.scaled.size());

        // Output: within 1e-6 of the input's RMS, sample by sample.
        const double tolerance = 1e-6 * now.inputRms;
        for (const auto& [a, b, channel] : {std::tuple{&then.left, &now.left, "left"}, std::tuple{&then.right, &now.right, "right"}}) {
            const Difference d = compare(*a, *b);
            unequalSamples += d.unequalBits;
            EXPECT_LE(d.largest, tolerance) << channel << " frame " << d.where;
        }

        // Meters and crossover frequencies after every call.
        for (std::size_t i = 0; i < then.meters.size(); ++i) {
            const double scale = std::max(1.0, double(std::fabs(then.meters[i])));
            EXPECT_LE(std::fabs(double(now.meters[i]) - double(then.meters[i])), 1e-6 * scale)
                << "meter value " << i % 27 << " after call " << i / 27;
        }

        // Spectrum: the same up to float rounding of the transform, relative to its loudest bin.
        // A single-precision 4096-point FFT whose twiddles come from a recurrence is itself off
        // the exact transform by up to about 2e-5 of the loudest bin, so transforms computed in
        // another order may differ by that much.
        const double loudest = std::max(1.0, double(*std::max_element(then.magnitudes.begin(), then.magnitudes.end())));
        const Difference magnitude = compare(then.magnitudes, now.magnitudes);
        EXPECT_LE(magnitude.largest, 1e-4 * loudest) << "bin " << magnitude.where;
        // The display folding sums bins at positions set by their true frequencies: compare the
        // sums (the squares), which a rounding-level shift of a frequency barely moves.
        for (int k = 0; k < kScaledCount; ++k) {
            const double a = double(then.scaled[k]) * then.scaled[k], b = double(now.scaled[k]) * now.scaled[k];
            EXPECT_LE(std::fabs(a - b), 1e-4 * std::max(1.0, a)) << "display position " << k;
        }
    }
    RecordProperty("output_samples_not_bit_identical", int(unequalSamples));
    std::printf("output samples not bit-identical with the table: %zu\n", unequalSamples);
}
