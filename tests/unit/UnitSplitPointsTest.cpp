// A saved state or preset moves the crossover's split points together: the unit hands the four
// values of one restore to the kernel as one group, so they land exactly wherever the points stood
// before, rendering or not, and getFrequency shows them as soon as the restore returns. What a
// state or preset saves for a split point is the point in force, so a save and restore keeps the
// sound.

#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/unit/OrvPreset.h"
#include "src/unit/ParameterTable.h"

#include "tests/support/test_support.h"
#include "tests/unit/PresetFiles.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace platform;

namespace {

using Points = std::array<float, 4>;

constexpr Points kTable = {0.32f, 0.48f, 0.65f, 0.82f};
constexpr Points kFarUp = {0.9f, 0.92f, 0.95f, 0.97f};

enum class Road { fullState, factoryPreset, userPreset };

const char* nameOf(Road road)
{
    switch (road) {
    case Road::fullState: return "full state";
    case Road::factoryPreset: return "factory preset";
    case Road::userPreset: return "user preset";
    }
    return "";
}

void writePoints(const std::filesystem::path& file, const Points& points)
{
    orv::test::writePresetFile(file, {{kFrequency1, points[0]}, {kFrequency2, points[1]}, {kFrequency3, points[2]},
                                      {kFrequency4, points[3]}},
                               {}, "kGlobalParameters");
}

// Restores the preset file `name` (number `number` in the factory list) by `road`.
void restore(Orv_Zelk_Pro_Extension_AudioUnit& unit, Road road, const std::string& name, NSInteger number)
{
    switch (road) {
    case Road::fullState: unit.setFullState(unit.presetState(AUAudioUnitPreset{name, number})); break;
    case Road::factoryPreset: unit.setCurrentPreset(AUAudioUnitPreset{name, number}); break;
    case Road::userPreset: unit.setCurrentPreset(AUAudioUnitPreset{name, -1}); break;
    }
}

void expectPoints(Orv_Zelk_Pro_Extension_AudioUnit& unit, const Points& expected)
{
    const BandSplitFilter5& bands = unit.kernelAdapter()->kernel().multiband().bands;
    EXPECT_EQ((Points{bands.fCutoff1, bands.fCutoff2, bands.fCutoff3, bands.fCutoff4}), expected);
    const SVFilter4Pole1* pairs[] = {bands.lpf, bands.bpf1, bands.bpf2, bands.hpf};
    for (int n = 0; n < 4; ++n) {
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(pairs[n][c].fCutoff, expected[std::size_t(n)]) << n;
        EXPECT_EQ(unit.getFrequency(n + 1), SVFilter4Pole1::frequencyOfCutoff(expected[std::size_t(n)])) << n;
    }
}

// The split points a state holds.
Points pointsOf(const PropertyList::Dictionary& state)
{
    Points points{-1.0f, -1.0f, -1.0f, -1.0f};
    for (const auto& [key, group] : state)
        if (const auto* groupDict = group.asDictionary(); groupDict && key.rfind("group ", 0) == 0)
            for (const auto& [paramKey, param] : *groupDict)
                if (const auto* p = param.asDictionary(); p && paramKey.rfind("param ", 0) == 0) {
                    const auto address = std::uint64_t(*p->find("address")->asInteger());
                    if (address >= kFrequency1 && address <= kFrequency4)
                        points[std::size_t(address - kFrequency1)] = float(*p->find("value")->asReal());
                }
    return points;
}

void renderABlock(Orv_Zelk_Pro_Extension_AudioUnit& unit)
{
    orv::test::renderThrough(unit.internalRenderBlock(), orv::test::StereoSignal::noiseAndTones(512), 512);
}

} // namespace

// From the table values to 0.9/0.92/0.95/0.97 and back. One value at a time, in the state's
// address order, the first point would be held at 0.48 by its old neighbour on the way up.
TEST(UnitSplitPoints, RestoresFromFarAwayLandExactly)
{
    orv::test::TemporaryFolder folder;
    writePoints(folder.path() / "Far.plist", kFarUp);
    writePoints(folder.path() / "Table.plist", kTable);
    for (bool rendering : {false, true}) {
        for (Road road : {Road::fullState, Road::factoryPreset, Road::userPreset}) {
            SCOPED_TRACE(testing::Message() << nameOf(road) << (rendering ? ", rendering" : ", stopped"));
            auto unit = rendering ? orv::test::makeAllocatedUnit() : orv::test::makeUnit();
            unit->setFactoryPresetsFolder(folder.path());
            orv::test::PrintCapture quiet;
            for (const auto& [name, number, expected] :
                 {std::tuple{"Far", 0, kFarUp}, std::tuple{"Table", 1, kTable}}) {
                SCOPED_TRACE(name);
                restore(*unit, road, name, number);
                // Shown at once, even before the render thread has moved the filters.
                for (int n = 1; n <= 4; ++n)
                    EXPECT_EQ(unit->getFrequency(n), SVFilter4Pole1::frequencyOfCutoff(expected[std::size_t(n - 1)]));
                if (rendering)
                    orv::test::renderThrough(unit->internalRenderBlock(), orv::test::StereoSignal::noiseAndTones(512),
                                             512);
                expectPoints(*unit, expected);
            }
        }
    }
}

// Point 1 asked to 0.9 on its own is held by point 2 (0.48), which stays: 0.48/0.48/0.65/0.82,
// about 262/262/932/3322 Hz. The parameter reads 0.9, but a state or preset saved now holds
// 0.48 for it, so restoring the state on a fresh unit, on the same unit, or the preset written from
// it, gives the same crossover again. Saving the value asked for put all four points at 0.9
// (about 5920 Hz each) on restore.
TEST(UnitSplitPoints, ASavedStateHoldsThePointsInForce)
{
    constexpr Points kHeld = {0.48f, 0.48f, 0.65f, 0.82f};
    constexpr float kHeldHz[] = {262.0f, 262.0f, 932.0f, 3322.0f};
    orv::test::TemporaryFolder folder;
    for (bool rendering : {false, true}) {
        SCOPED_TRACE(rendering ? "rendering" : "stopped");
        auto makeUnit = [&] {
            auto unit = rendering ? orv::test::makeAllocatedUnit() : orv::test::makeUnit();
            unit->setFactoryPresetsFolder(folder.path());
            return unit;
        };
        orv::test::PrintCapture quiet;
        auto unit = makeUnit();
        unit->setParameter(kFrequency1, 0.9f);
        if (rendering)
            renderABlock(*unit);
        expectPoints(*unit, kHeld);
        for (int n = 1; n <= 4; ++n)
            EXPECT_NEAR(unit->getFrequency(n), kHeldHz[n - 1], 1.0f) << n;
        EXPECT_EQ(unit->getParameter(kFrequency1), 0.9f) << "the parameter reads the value asked for";

        const auto state = unit->fullState();
        ASSERT_TRUE(state);
        EXPECT_EQ(pointsOf(*state), kHeld);
        OrvPreset saved;
        saved.makeFrom(state);
        saved.save(folder.path() / "Held.plist");

        struct Road {
            const char* what;
            std::function<void(Orv_Zelk_Pro_Extension_AudioUnit&)> restore;
            bool sameUnit;
        };
        const Road roads[] = {
            {"the state on a fresh unit", [&](auto& to) { to.setFullState(state); }, false},
            {"the state read again on the same unit", [&](auto& to) { to.setFullState(to.fullState()); }, true},
            {"the saved preset on a fresh unit", [&](auto& to) { to.setCurrentPreset(AUAudioUnitPreset{"Held", 0}); },
             false},
            {"the saved preset as a user preset", [&](auto& to) { to.setCurrentPreset(AUAudioUnitPreset{"Held", -1}); },
             false},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.what);
            auto fresh = road.sameUnit ? nullptr : makeUnit();
            Orv_Zelk_Pro_Extension_AudioUnit& to = road.sameUnit ? *unit : *fresh;
            road.restore(to);
            if (rendering)
                renderABlock(to);
            expectPoints(to, kHeld);
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(to.getFrequency(n), unit->getFrequency(n)) << n;
            EXPECT_EQ(pointsOf(*to.fullState()), kHeld);
        }
    }
}
