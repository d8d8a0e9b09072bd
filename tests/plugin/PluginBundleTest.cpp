#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "tests/support/ComponentHost.h"
#include "tests/support/test_support.h"
#include "tests/unit/UnitTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

TEST(PluginBundle, TheRegistryFindsTheBuiltBundleAndItsPresets)
{
    // The built bundle, found the way the container finds it: through the registry's search folders.
    auto& registry = orv::test::registrySearching(ORV_APP_BUNDLE "/PlugIns");
    const auto found = registry.components(orv::test::kOrvZelkPro);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name, "LMBX: Orv Zelk Pro");
    EXPECT_EQ(found[0]->bundlePath, std::filesystem::path(ORV_APP_BUNDLE) / "PlugIns" / "OrvZelkProExtension.appex");

    // Instantiated on the registry's worker thread, as the container application asks for it.
    auto made = orv::test::instantiateAndWait(registry, orv::test::kOrvZelkPro);
    const std::shared_ptr<AUAudioUnit> unit = std::move(made.unit);
    ASSERT_TRUE(unit) << (made.error ? made.error->description() : "");
    EXPECT_NE(made.thread, std::this_thread::get_id());
    EXPECT_EQ(unit->componentDescription().componentSubType, fourCC("ovVl"));
    EXPECT_EQ(unit->parameterTree()->allParameters().size(), 53u);

    // The plug-in finds its factory presets inside its own bundle, whoever loaded it.
    const auto presets = unit->factoryPresets();
    ASSERT_TRUE(presets);
    std::vector<std::string> names;
    for (const auto& preset : *presets)
        names.push_back(preset.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Broadcast Loudness", "Default", "Drum Punch", "Gentle Glue",
                                               "Vocal Presence"}));

    // Formats, allocation, a sine burst, meters and spectrum — as a host drives it.
    unit->setMaximumFramesToRender(512);
    unit->outputBusses()[0].setFormat(AVAudioFormat(48000, 2));
    unit->allocateRenderResources();
    unit->parameterTree()->parameterWithAddress(4)->setValue(1.0f); // crossover display: feeds the analyser
    const auto input = orv::test::StereoSignal::sine(24000, 0.6, 500.0);
    AUAudioUnitStatus status = 0;
    const auto output = orv::test::renderThrough(unit->internalRenderBlock(), input, 512, &status);
    EXPECT_EQ(status, 0);
    float peak = 0;
    for (float v : output.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);

    // The editor's access to the meters and the spectrum (the editor lives in the plug-in; the test
    // reaches the same class through its own copy of the code).
    auto* orv = dynamic_cast<Orv_Zelk_Pro_Extension_AudioUnit*>(unit.get());
    ASSERT_NE(orv, nullptr);
    float meters = 0;
    for (int band = 1; band <= 5; ++band)
        meters = std::max(meters, orv->getOutputValue1(band));
    EXPECT_GT(meters, 0.05f);
    const float* magnitudes = orv->getMagnitudes();
    ASSERT_NE(magnitudes, nullptr);
    const int peakBin = int(std::max_element(magnitudes, magnitudes + 2049) - magnitudes);
    EXPECT_NEAR(peakBin * 48000.0 / 4096.0, 500.0, 48000.0 / 4096.0);
    unit->deallocateRenderResources();
    orv::test::drainMainQueue();

    // Loaded once, however often it is instantiated.
    const auto loaded = registry.loadedLibraryCount();
    registry.instantiate(found[0]);
    EXPECT_EQ(registry.loadedLibraryCount(), loaded);
}
