#include "src/unit/PresetPatch.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using platform::PropertyList;

namespace {

// A patch of `groups` groups of seven parameters; two of different sizes make a torn file show.
std::unique_ptr<PresetPatch> patchNamed(const std::string& name, int groups, float value)
{
    auto patch = std::make_unique<PresetPatch>();
    patch->name = name;
    for (int g = 0; g < groups; ++g) {
        auto group = std::make_unique<PresetGroup>();
        group->identifier = "band " + std::to_string(g);
        for (int p = 0; p < 7; ++p) {
            auto param = std::make_unique<PresetParam>();
            param->address = static_cast<std::uint64_t>(g * 7 + p);
            param->identifier = "param" + std::to_string(p);
            param->value = value + float(p);
            group->params.push_back(std::move(param));
        }
        patch->groups.push_back(std::move(group));
    }
    return patch;
}

} // namespace

// Two threads saving one preset path while a third reads it: every read finds one of the two
// presets whole. With one temporary name per process the savers wrote into each other's file:
// readers found no preset, or one save followed by the other's tail, and saves that had reached
// the disk reported failure.
TEST(PresetFileConcurrency, TwoThreadsSavingOnePathLeaveReadersAWholePreset)
{
    orv::test::TemporaryFolder folder;
    const auto path = folder.path() / "Shared.plist";
    const auto small = patchNamed("Small", 1, 0.25f);
    const auto large = patchNamed("A larger preset", 5, 0.5f);
    const auto smallDictionary = small->toDictionary();
    const auto largeDictionary = large->toDictionary();
    ASSERT_TRUE(small->saveToFile(path));

    const int saves = orv::test::kSanitizedBuild ? 60 : 200;
    std::atomic<int> saversLeft{2}, failedSaves{0};
    std::atomic<int> whole{0}, missing{0}, other{0};
    orv::test::PrintCapture quiet; // a failed read prints a line each
    auto saver = [&](const PresetPatch& patch) {
        for (int i = 0; i < saves; ++i)
            if (!patch.saveToFile(path))
                ++failedSaves;
        --saversLeft;
    };
    std::thread first(saver, std::cref(*small));
    std::thread second(saver, std::cref(*large));
    std::thread reader([&] {
        while (saversLeft.load() > 0) {
            const auto root = PresetPatch::readFile(path);
            if (!root)
                ++missing;
            else if (*root == smallDictionary || *root == largeDictionary)
                ++whole;
            else
                ++other;
        }
    });
    first.join();
    second.join();
    reader.join();

    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(missing.load(), 0) << "of " << whole.load() + missing.load() + other.load() << " reads";
    EXPECT_EQ(other.load(), 0);
    EXPECT_GT(whole.load(), 0);
    const auto last = PresetPatch::readFile(path);
    ASSERT_TRUE(last);
    EXPECT_TRUE(*last == smallDictionary || *last == largeDictionary);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary left";
}
