/*
 * Tests finding a Bundle from an address inside loaded code: a symbol of a shared library opened
 * from a fixture folder leads to that folder and to the library file, and static data of the test
 * program leads to the executable, whose folder is the main bundle. The last test checks resource
 * lookup under the bundle's Resources folder and that the Info dictionary is returned only when
 * the file is there and its top value is a dictionary.
 */
#include "platform/foundation/Bundle.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>

using platform::Bundle;

TEST(Bundle, SharedLibraryFindsItsOwnFolder)
{
    // ORV_BUILD_DIR comes from the build; if the fixture library is not in this folder, dlopen
    // fails and the assertion below stops the test with dlerror's reason.
    const std::filesystem::path folder = std::filesystem::path(ORV_BUILD_DIR) / "fixtures" / "ProbeBundle.appex";
    void* library = ::dlopen((folder / "libbundle_probe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    void* symbol = ::dlsym(library, "orvBundleProbe");
    ASSERT_NE(symbol, nullptr);

    const auto bundle = Bundle::containing(symbol);
    ASSERT_TRUE(bundle);
    // The expected paths are canonical, so the Bundle's paths must have links and relative parts
    // resolved to compare equal.
    EXPECT_EQ(bundle->bundlePath(), std::filesystem::canonical(folder));
    EXPECT_EQ(Bundle::imagePathContaining(symbol), std::filesystem::canonical(folder / "libbundle_probe.so"));
    ::dlclose(library);
}

TEST(Bundle, MainBundleIsTheExecutablesFolder)
{
    const auto exe = Bundle::executablePath();
    EXPECT_EQ(exe.filename(), "test_foundation");
    EXPECT_EQ(Bundle::main().bundlePath(), exe.parent_path());
    // A static local lives in the executable's own image rather than in a shared library, so the
    // lookup must name the executable itself.
    static int local = 0;
    EXPECT_EQ(Bundle::imagePathContaining(&local), exe);
}

TEST(Bundle, ResourcesAndInfoDictionary)
{
    orv::test::TemporaryFolder folder;
    Bundle bundle(folder.path());
    // In an empty folder there is no Info.plist and no Resources folder: both lookups give
    // nothing.
    EXPECT_FALSE(bundle.infoDictionary());
    EXPECT_FALSE(bundle.pathForResource("help", "html"));

    std::filesystem::create_directories(folder.path() / "Resources" / "Sub");
    std::ofstream(folder.path() / "Resources" / "help.html") << "<html/>";
    std::ofstream(folder.path() / "Resources" / "Sub" / "1.m4a") << "x";
    EXPECT_EQ(bundle.pathForResource("help", "html"), folder.path() / "Resources" / "help.html");
    EXPECT_EQ(bundle.pathForResource("1", "m4a", "Sub"), folder.path() / "Resources" / "Sub" / "1.m4a");

    platform::PropertyList::Dictionary info;
    info.set("CFBundleName", platform::PropertyList("Probe"));
    ASSERT_TRUE(platform::PropertyList(info).writeToFile(bundle.infoPlistPath()));
    const auto read = bundle.infoDictionary();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->asDictionary()->find("CFBundleName")->asString(), "Probe");

    // A file whose top value is a string is still a valid list and is written, yet infoDictionary
    // refuses it.
    ASSERT_TRUE(platform::PropertyList("not a dictionary").writeToFile(bundle.infoPlistPath()));
    EXPECT_FALSE(bundle.infoDictionary());
}
