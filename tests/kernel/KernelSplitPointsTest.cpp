// The crossover's four split points as hosts, automation and the editor move them through the
// kernel: one change at a time is held between its neighbours, which never move; points changed
// together (before one slice, or at a re-initialisation) settle as a group, so ordered values land
// exactly in whatever order they came; values no split point can take change nothing. Filters,
// recorded cutoffs and getFrequency agree, and getFrequency shows a change as soon as it is made.

#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace kernel_test;

namespace {

using Points = std::array<float, 4>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The parameter table's values, where a unit starts.
constexpr Points kTable = {0.32f, 0.48f, 0.65f, 0.82f};
// The crossover's own, where a bare kernel starts.
constexpr Points kOwn = {0.2f, 0.35f, 0.55f, 0.8f};
constexpr Points kFarUp = {0.9f, 0.92f, 0.95f, 0.97f};

struct Change {
    int point; // 1 … 4
    float value;
};

// What a crossover filter at `cutoff` reports as its frequency.
float shownFrequency(float cutoff)
{
    SVFilter4Pole1 filter;
    filter.setCutoff(cutoff);
    return filter.getFrequency();
}

// An adapter whose points stand at `points`, set one at a time in an order in which no neighbour
// holds any of them back (both examples here only rise or only fall from the crossover's own).
std::unique_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> adapterAt(const Points& points)
{
    auto adapter = makeAdapter();
    orv::test::PrintCapture quiet;
    for (int i = 3; i >= 0; --i)
        if (points[std::size_t(i)] >= kOwn[std::size_t(i)])
            adapter->setParameterEx(std::int32_t(kFrequency1 + std::uint64_t(i)), points[std::size_t(i)]);
    for (int i = 0; i < 4; ++i)
        if (points[std::size_t(i)] < kOwn[std::size_t(i)])
            adapter->setParameterEx(std::int32_t(kFrequency1 + std::uint64_t(i)), points[std::size_t(i)]);
    return adapter;
}

Points shownPoints(const Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter)
{
    return {adapter.getFrequency(1), adapter.getFrequency(2), adapter.getFrequency(3), adapter.getFrequency(4)};
}

Points recordedPoints(const BandSplitFilter5& bands)
{
    return {bands.fCutoff1, bands.fCutoff2, bands.fCutoff3, bands.fCutoff4};
}

Points frequenciesOf(const Points& points)
{
    return {shownFrequency(points[0]), shownFrequency(points[1]), shownFrequency(points[2]), shownFrequency(points[3])};
}

// The crossover's recorded points, both filters of every pair and getFrequency all say `expected`.
void expectInForce(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter, const Points& expected)
{
    const BandSplitFilter5& bands = kernelOf(adapter).multiband().bands;
    EXPECT_EQ(recordedPoints(bands), expected);
    const SVFilter4Pole1* pairs[] = {bands.lpf, bands.bpf1, bands.bpf2, bands.hpf};
    for (int n = 0; n < 4; ++n)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(pairs[n][c].fCutoff, expected[std::size_t(n)]) << "pair " << n + 1 << ", channel " << c;
    EXPECT_EQ(shownPoints(adapter), frequenciesOf(expected));
}

void renderOneSlice(Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter,
                    std::vector<platform::AURenderEvent> events = {})
{
    Stereo in(256), out = Stereo::filled(256, 0.0f);
    renderKernel(kernelOf(adapter), in, out, link(events));
}

enum class Way { whileStopped, whileRendering, asEvents };

const char* nameOf(Way way)
{
    switch (way) {
    case Way::whileStopped: return "while stopped";
    case Way::whileRendering: return "while rendering";
    case Way::asEvents: return "as render events";
    }
    return "";
}

// A kernel behind its adapter whose points stand at `from`, changed the way `way` says: while
// rendering, render resources are allocated first (as the values are then applied by the render
// thread); as events, the values come inside a render call.
class SplitPointHost {
public:
    SplitPointHost(const Points& from, Way way) : adapter(adapterAt(from)), way_(way)
    {
        orv::test::PrintCapture quiet;
        if (way_ != Way::whileStopped)
            adapter->allocateRenderResources();
    }

    // Makes `changes` in this order, all before one slice, and renders that slice (none while
    // stopped). Values set from this thread show in getFrequency before the slice.
    void change(const std::vector<Change>& changes, const Points& expected)
    {
        orv::test::PrintCapture quiet;
        std::vector<platform::AURenderEvent> events;
        for (const Change& change : changes) {
            const std::uint64_t address = kFrequency1 + std::uint64_t(change.point - 1);
            if (way_ == Way::asEvents)
                events.push_back(parameterEvent(0, address, change.value));
            else
                adapter->setParameterEx(std::int32_t(address), change.value);
        }
        if (way_ != Way::asEvents) {
            EXPECT_EQ(shownPoints(*adapter), frequenciesOf(expected)) << "shown at once";
        }
        if (way_ != Way::whileStopped)
            renderOneSlice(*adapter, std::move(events));
        expectInForce(*adapter, expected);
    }

    std::unique_ptr<Orv_Zelk_Pro_ExtensionDSPKernelAdapter> adapter;

private:
    Way way_;
};

} // namespace

// A single change is the crossover's setter: the point is held between its neighbours as they
// stand, and they never move. The kernel used to settle all four points from their four values,
// so a low second point dragged the first one down and a low fourth point dragged the third; and
// values outside 0 … 1 were held to the range and moved points where the crossover ignores them.
TEST(KernelSplitPoints, ASingleChangeIsHeldBetweenNeighboursThatNeverMove)
{
    struct Case {
        Points from;
        Change change;
        Points expected;
    };
    const Case cases[] = {
        {kTable, {2, 0.1f}, {0.32f, 0.32f, 0.65f, 0.82f}},  // raised to point 1, which stays
        {kTable, {4, 0.3f}, {0.32f, 0.48f, 0.65f, 0.65f}},  // raised to point 3, which stays
        {kTable, {1, 0.7f}, {0.48f, 0.48f, 0.65f, 0.82f}},  // lowered to point 2
        {kTable, {3, 0.95f}, {0.32f, 0.48f, 0.82f, 0.82f}}, // lowered to point 4
        {kTable, {1, 1.5f}, kTable},                        // outside 0 … 1: ignored
        {kTable, {3, -0.1f}, kTable},
        {kTable, {2, kNaN}, kTable},
        {kTable, {4, kInf}, kTable},
        {kTable, {1, 0.0f}, {0.0f, 0.48f, 0.65f, 0.82f}},   // the ends are points too
        {kTable, {4, 1.0f}, {0.32f, 0.48f, 0.65f, 1.0f}},
        {kOwn, {2, 0.9f}, {0.2f, 0.55f, 0.55f, 0.8f}},       // the crossover's own examples
        {kOwn, {2, 0.1f}, {0.2f, 0.2f, 0.55f, 0.8f}},
        {kOwn, {4, 0.3f}, {0.2f, 0.35f, 0.55f, 0.55f}},
    };
    for (Way way : {Way::whileStopped, Way::whileRendering, Way::asEvents}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << nameOf(way) << ": point " << c.change.point << " = " << c.change.value
                                            << " from " << c.from[0]);
            SplitPointHost host(c.from, way);
            const std::int32_t address = std::int32_t(kFrequency1) + c.change.point - 1;
            const float mirrorBefore = host.adapter->getParameterEx(address);
            host.change({c.change}, c.expected);
            // An ignored value leaves the mirror too: what a host reads back is what is in force.
            if (!(c.change.value >= 0.0f && c.change.value <= 1.0f)) {
                EXPECT_EQ(host.adapter->getParameterEx(address), mirrorBefore);
            }
        }
    }
}

// Changes made one after another, each with a slice between, are single changes each; the same
// changes before one slice are one group. Starting from the table values, 0.1 for point 2 and then
// 0.2 for point 1 leave point 2 at 0.32 (held by point 1 as it stood), where as a group both points
// settle at 0.2.
TEST(KernelSplitPoints, ChangesWithASliceBetweenAreSingleChanges)
{
    for (Way way : {Way::whileRendering, Way::asEvents}) {
        SCOPED_TRACE(nameOf(way));
        SplitPointHost separate(kTable, way);
        separate.change({{2, 0.1f}}, {0.32f, 0.32f, 0.65f, 0.82f});
        separate.change({{1, 0.2f}}, {0.2f, 0.32f, 0.65f, 0.82f});
        SplitPointHost together(kTable, way);
        together.change({{2, 0.1f}, {1, 0.2f}}, {0.2f, 0.2f, 0.65f, 0.82f});
    }
}

// Points changed before one slice settle as one group: each changed point, in index order, is held
// between the settled point below it and the nearest unchanged point above it. The order in which
// the values arrive never matters: every order of each group lands on the same points. Set one by
// one, the far-away states would be held by the old neighbours (0.9 for point 1 stops at 0.48).
TEST(KernelSplitPoints, EveryOrderOfOneGroupWithinASliceSettlesAlike)
{
    struct Case {
        const char* what;
        Points from;
        std::vector<Change> group;
        Points expected;
    };
    const Case cases[] = {
        {"far up", kTable, {{1, 0.9f}, {2, 0.92f}, {3, 0.95f}, {4, 0.97f}}, kFarUp},
        {"back down", kFarUp, {{1, 0.32f}, {2, 0.48f}, {3, 0.65f}, {4, 0.82f}}, kTable},
        // Unordered values against an unchanged fourth point at 0.82: point 1 takes 0.7 (below
        // 0.82), points 2 and 3 are raised to it.
        {"unordered, point 4 stays", kTable, {{1, 0.7f}, {2, 0.6f}, {3, 0.5f}}, {0.7f, 0.7f, 0.7f, 0.82f}},
        // Point 1 stays at 0.32: point 2's 0.1 is raised to it, point 4's 0.05 to point 3's 0.4.
        {"unordered, point 1 stays", kTable, {{2, 0.1f}, {3, 0.4f}, {4, 0.05f}}, {0.32f, 0.32f, 0.4f, 0.4f}},
        // Point 3 stays at 0.65 and bounds the points below it; point 4 is raised to it.
        {"around a point that stays", kTable, {{1, 0.9f}, {2, 0.8f}, {4, 0.6f}}, {0.65f, 0.65f, 0.65f, 0.65f}},
        // A value outside 0 … 1 leaves its point out of the group: point 2 stays and bounds point 1.
        {"with an ignored value", kTable, {{1, 0.7f}, {2, 1.5f}, {3, 0.66f}}, {0.48f, 0.48f, 0.66f, 0.82f}},
    };
    for (Way way : {Way::whileRendering, Way::asEvents}) {
        for (const Case& c : cases) {
            std::vector<Change> order = c.group;
            std::sort(order.begin(), order.end(), [](const Change& a, const Change& b) { return a.point < b.point; });
            int orders = 0;
            do {
                SCOPED_TRACE(testing::Message() << nameOf(way) << ", " << c.what << ", order " << orders);
                SplitPointHost host(c.from, way);
                host.change(order, c.expected);
                ++orders;
            } while (std::next_permutation(order.begin(), order.end(),
                                           [](const Change& a, const Change& b) { return a.point < b.point; }));
            EXPECT_GE(orders, 6);
        }
    }
}

// init, reset and a new sample rate put the filters back to their reset cutoff; the kernel then
// settles every received split point as one group, so received values that stand in order land
// exactly, whatever single changes held them before, and unordered ones settle as any group does.
TEST(KernelSplitPoints, ReinitialisationSettlesTheReceivedPointsAsOneGroup)
{
    struct Single {
        Change change;
        Points after;
    };
    struct Case {
        const char* what;
        std::vector<Single> singles; // from the table values, stopped, one at a time
        Points afterReinitialisation;
    };
    const Case cases[] = {
        // Rising from the bottom: each point is held by its old upper neighbour.
        {"ordered values set upwards",
         {{{1, 0.9f}, {0.48f, 0.48f, 0.65f, 0.82f}},
          {{2, 0.92f}, {0.48f, 0.65f, 0.65f, 0.82f}},
          {{3, 0.95f}, {0.48f, 0.65f, 0.82f, 0.82f}},
          {{4, 0.97f}, {0.48f, 0.65f, 0.82f, 0.97f}}},
         kFarUp},
        // Values 0.9, 0.48, 0.65, 0.3: as a group, point 1's 0.9 raises every point above it.
        {"unordered values",
         {{{1, 0.9f}, {0.48f, 0.48f, 0.65f, 0.82f}}, {{4, 0.3f}, {0.48f, 0.48f, 0.65f, 0.65f}}},
         {0.9f, 0.9f, 0.9f, 0.9f}},
        // Values 0.32, 0.1, 0.65, 0.82: point 2 is raised to point 1 either way.
        {"a single held value", {{{2, 0.1f}, {0.32f, 0.32f, 0.65f, 0.82f}}}, {0.32f, 0.32f, 0.65f, 0.82f}},
    };
    enum class Step { reset, allocation, samplerate };
    for (Step step : {Step::reset, Step::allocation, Step::samplerate}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", step " << int(step));
            SplitPointHost host(kTable, Way::whileStopped);
            for (const Single& single : c.singles)
                host.change({single.change}, single.after);
            orv::test::PrintCapture quiet;
            switch (step) {
            case Step::reset: host.adapter->reset(); break;
            case Step::allocation: host.adapter->allocateRenderResources(); break;
            case Step::samplerate: host.adapter->setSamplerate(96000.0f); break;
            }
            expectInForce(*host.adapter, c.afterReinitialisation);
        }
    }
}

// A group stays out of every slice, and out of getFrequency, until it ends. What waits from before
// it (a restore that has ended, or a single change) lands at the next slice with the values it was
// made with, never with the open group's first values; the group lands whole at the first slice
// after its end. The kernel used to settle the waiting points from the mirrors as they stood, so
// a restore of 0.1/0.2/0.3/0.4 followed by the first value (0.6) of the next one put all four
// points at 0.6 for as long as the second restore lasted.
TEST(KernelSplitPoints, AnOpenGroupNeverShowsInPart)
{
    constexpr Points kRestored = {0.1f, 0.2f, 0.3f, 0.4f};
    constexpr Points kNext = {0.6f, 0.7f, 0.8f, 0.9f};
    struct Case {
        const char* what;
        std::vector<Change> waiting; // from the table values
        bool asGroup;
        Points waitingInForce;
    };
    const Case cases[] = {
        {"a restore", {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.4f}}, true, kRestored},
        // Held by point 1 at 0.32, which stays.
        {"a single change of another point", {{2, 0.1f}}, false, {0.32f, 0.32f, 0.65f, 0.82f}},
        // Below point 2 (0.48): lands at 0.2, where the open group asks 0.6 for the same point.
        {"a single change of the same point", {{1, 0.2f}}, false, {0.2f, 0.48f, 0.65f, 0.82f}},
    };
    for (Way way : {Way::whileRendering, Way::whileStopped}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << nameOf(way) << ", " << c.what);
            SplitPointHost host(kTable, way);
            Orv_Zelk_Pro_ExtensionDSPKernelAdapter& adapter = *host.adapter;
            auto settle = [&](const Points& expected) {
                EXPECT_EQ(shownPoints(adapter), frequenciesOf(expected)) << "shown at once";
                if (way == Way::whileRendering)
                    renderOneSlice(adapter);
                expectInForce(adapter, expected);
            };
            orv::test::PrintCapture quiet;
            auto set = [&](int point, float value) {
                adapter.setParameterEx(std::int32_t(kFrequency1) + point - 1, value);
            };
            if (c.asGroup)
                adapter.beginParameterGroup();
            for (const Change& change : c.waiting)
                set(change.point, change.value);
            if (c.asGroup)
                adapter.endParameterGroup();

            adapter.beginParameterGroup();
            set(1, kNext[0]);
            settle(c.waitingInForce);
            for (int point = 2; point <= 4; ++point)
                set(point, kNext[std::size_t(point - 1)]);
            settle(c.waitingInForce);
            EXPECT_EQ(adapter.getParameterEx(kFrequency1), kNext[0]) << "the parameter reads the value asked for";
            adapter.endParameterGroup();
            settle(kNext);
        }
    }
}
