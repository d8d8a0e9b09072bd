// Saved sessions and preset files reach the unit as dictionaries and bytes of any shape. These
// cases take the unit's own full state, damage it the way careless writers and broken files do
// (values of the wrong kind, NaN, infinities, numbers past every integer range, NUL characters,
// renamed and doubled keys, deep nesting; then, written to a file, damaged bytes), and apply it as a
// full state and as a preset. The unit must stay well: no crash or undefined behaviour (run under
// AddressSanitizer and UBSan), every parameter inside its range, finite output for finite input.
// ORV_FUZZ_CASES and ORV_FUZZ_SEED (or scripts/fuzz-long.sh) run more cases.

#include "src/kernel/ParameterAddresses.h"
#include "src/unit/ParameterTable.h"
#include "src/unit/PresetPatch.h"

#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>

using namespace platform;

namespace {

PropertyList hostileLeaf(std::mt19937& random)
{
    switch (random() % 14) {
    case 0: return PropertyList(std::numeric_limits<double>::quiet_NaN());
    case 1: return PropertyList(std::numeric_limits<double>::infinity());
    case 2: return PropertyList(-std::numeric_limits<double>::infinity());
    case 3: return PropertyList(1.8e19);
    case 4: return PropertyList(-9.3e18);
    case 5: return PropertyList(std::int64_t(std::numeric_limits<std::int64_t>::min()));
    case 6: return PropertyList(std::int64_t(-1));
    case 7: return PropertyList(std::string("k\0Band 3", 8));
    case 8: return PropertyList(PropertyList::Data{0, 0xFF});
    case 9: return PropertyList(PropertyList::Date{std::numeric_limits<double>::quiet_NaN()});
    case 10: return PropertyList(true);
    case 11: return PropertyList(PropertyList::Array{PropertyList(1)});
    case 12: return PropertyList(PropertyList::Dictionary{});
    default: return PropertyList(std::uniform_real_distribution<double>(-2.0, 6.0)(random));
    }
}

// Picks a random entry of a dictionary tree (root, group or parameter level) and damages it.
void mutate(PropertyList::Dictionary& dict, std::mt19937& random, int depth = 0)
{
    if (dict.empty()) {
        dict.set("param 0", hostileLeaf(random));
        return;
    }
    auto it = dict.begin();
    std::advance(it, long(random() % dict.size()));
    auto& [key, value] = *it;
    if (auto* inner = value.asDictionary(); inner && random() % 3 != 0 && depth < 4) {
        mutate(*inner, random, depth + 1);
        return;
    }
    switch (random() % 6) {
    case 0: value = hostileLeaf(random); break;
    case 1: key = key + " group"; break; // a key that now also names a group
    case 2: key = "param " + key; break;
    case 3: dict.set(key + "x", value); break; // a second copy under another key
    case 4: {                                  // nested deeper than anything expected
        PropertyList deep(std::int64_t(1));
        for (int i = 0; i < 40; ++i)
            deep = PropertyList(PropertyList::Array{deep});
        value = deep;
        break;
    }
    default: dict.remove(std::string(key)); break;
    }
}

bool rendersFinite(Orv_Zelk_Pro_Extension_AudioUnit& unit)
{
    const auto output =
        orv::test::renderThrough(unit.internalRenderBlock(), orv::test::StereoSignal::sine(256, 0.8, 330.0), 256);
    for (std::size_t i = 0; i < output.frames(); ++i)
        if (!std::isfinite(output.left[i]) || !std::isfinite(output.right[i]))
            return false;
    return true;
}

void expectParametersInRange(Orv_Zelk_Pro_Extension_AudioUnit& unit)
{
    for (const auto& row : kParameterTable) {
        const float value = unit.getParameter(std::int32_t(row.address));
        ASSERT_TRUE(value >= row.minValue && value <= row.maxValue) << row.identifier << " = " << value;
    }
}

} // namespace

TEST(PresetFuzz, DamagedStatesAndPresetFilesLeaveTheUnitWell)
{
    orv::test::PrintCapture quiet; // thousands of "malformed entry" lines
    orv::test::TemporaryFolder folder;
    auto unit = orv::test::makeAllocatedUnit(48000.0, 256);
    unit->setFactoryPresetsFolder(folder.path());
    const PropertyList::Dictionary original = *unit->fullState();
    std::mt19937 random(orv::test::fuzzSeed(1214u));
    const std::size_t cases = orv::test::fuzzCases(1500);
    for (std::size_t n = 0; n < cases; ++n) {
        PropertyList::Dictionary state = original;
        const int changes = 1 + int(random() % 6);
        for (int i = 0; i < changes; ++i)
            mutate(state, random);
        if (n % 2 == 0) {
            unit->setFullState(state);
        } else {
            // As a preset file: written if it can be, then its bytes damaged now and then.
            const auto file = folder.path() / "Fuzzed.plist";
            const auto xml = PropertyList(state).serializedXML();
            if (!xml)
                continue;
            std::string bytes = *xml;
            if (random() % 2 == 0)
                bytes = [&] {
                    const auto binary = PropertyList(state).toBinary();
                    return std::string(binary.begin(), binary.end());
                }();
            if (random() % 3 == 0 && !bytes.empty())
                bytes[random() % bytes.size()] = char(random());
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            unit->setCurrentPreset(AUAudioUnitPreset{"Fuzzed", n % 4 == 1 ? -1 : 0});
        }
        ASSERT_NO_FATAL_FAILURE(expectParametersInRange(*unit)) << "case " << n;
        if (n % 16 == 0) {
            ASSERT_TRUE(rendersFinite(*unit)) << "case " << n;
        }
        // Whatever came in, the state the unit gives back is a clean one.
        ASSERT_TRUE(PropertyList(*unit->fullState()).serializedXML()) << "case " << n;
    }
}
