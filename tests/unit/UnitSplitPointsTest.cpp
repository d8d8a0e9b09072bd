// A saved state or preset moves the crossover's split points together: the unit hands the four
// values of one restore to the kernel as one group, so they land exactly wherever the points stood
// before, rendering or not, and getFrequency shows them as soon as the restore returns.

#include "src/kernel/Orv_Zelk_Pro_ExtensionDSPKernelAdapter.h"
#include "src/unit/ParameterTable.h"

#include "tests/support/test_support.h"
#include "tests/unit/PresetFiles.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <array>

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
