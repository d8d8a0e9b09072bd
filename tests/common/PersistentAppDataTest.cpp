/*
 * Checks PersistentAppData's typed getters and setters on the three storage selectors, the suite
 * file on disk, and conversion between frames and dictionaries. The fixture points XDG_CONFIG_HOME
 * at a temporary folder before each test and restores or unsets it after, and the tests expect the
 * suite's plist at that folder's sharedContainer + ".plist", which suiteFile() builds. Each
 * fixture test works on the instance returned by sharedInstance, writing values through it and
 * then reading them back, from the file, or through another selector.
 */
#include "src/common/PersistentAppData.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using platform::PropertyList;
using Storage = PersistentAppData::Storage;

namespace {

// Points $XDG_CONFIG_HOME at a fresh folder for the test's lifetime.
class PersistentAppDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The optional tells an unset variable apart from one set to an empty value, so TearDown
        // can restore exactly what was there.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            previous_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (previous_)
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path suiteFile() const { return folder_.path() / (std::string(sharedContainer) + ".plist"); }
    // Reads the whole file as text, for looking up plist tags directly.
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    orv::test::TemporaryFolder folder_;
    std::optional<std::string> previous_;
    // Bound when the fixture is built, before SetUp has changed the environment.
    PersistentAppData& store = PersistentAppData::sharedInstance();
};

} // namespace

TEST(PersistentAppDataStorage, OnlyThreeSelectors)
{
    // Only 0, 1 and 2 map to a selector; 3 and -1 give nullopt.
    EXPECT_EQ(PersistentAppData::makeStorage(0), Storage::defaults);
    EXPECT_EQ(PersistentAppData::makeStorage(1), Storage::shared);
    EXPECT_EQ(PersistentAppData::makeStorage(2), Storage::combined);
    EXPECT_EQ(PersistentAppData::makeStorage(3), std::nullopt);
    EXPECT_EQ(PersistentAppData::makeStorage(-1), std::nullopt);
}

TEST_F(PersistentAppDataTest, KeysNeverWrittenGiveTheEmptyValues)
{
    for (Storage from : {Storage::defaults, Storage::shared, Storage::combined}) {
        // On every selector an unwritten key reads as 0, 0.0, false or nullopt by type.
        EXPECT_EQ(store.getInteger("never", from), 0);
        EXPECT_EQ(store.getFloat("never", from), 0.0f);
        EXPECT_FALSE(store.getBool("never", from));
        EXPECT_EQ(store.getString("never", from), std::nullopt);
        EXPECT_EQ(store.getUrl("never", from), std::nullopt);
        EXPECT_EQ(store.getObject("never", from), std::nullopt);
    }
}

TEST_F(PersistentAppDataTest, TypedValuesRoundTripThroughTheFiles)
{
    store.setString("name", "Orv Zelk Pro", Storage::shared);
    // Larger than 32 bits, so the round trip requires 64-bit integer storage.
    store.setInteger("count", -1234567890123, Storage::shared);
    store.setFloat("gain", 0.1f, Storage::shared);
    store.setBool("on", true, Storage::shared);
    store.setURL("site", QUrl("https://example.org/a b?x=1"), Storage::shared);
    PropertyList::Array list{PropertyList(1), PropertyList("two")};
    store.setObject("list", PropertyList(list), Storage::shared);

    // The suite file holds every value with its own type.
    const std::string xml = read(suiteFile());
    EXPECT_NE(xml.find("<string>Orv Zelk Pro</string>"), std::string::npos);
    EXPECT_NE(xml.find("<real>"), std::string::npos);
    EXPECT_NE(xml.find("<true/>"), std::string::npos);
    EXPECT_NE(xml.find("<array>"), std::string::npos);

    EXPECT_EQ(store.getString("name", Storage::shared), "Orv Zelk Pro");
    EXPECT_EQ(store.getInteger("count", Storage::shared), -1234567890123);
    EXPECT_EQ(store.getFloat("gain", Storage::shared), 0.1f);
    EXPECT_TRUE(store.getBool("on", Storage::shared));
    EXPECT_EQ(store.getUrl("site", Storage::shared), QUrl("https://example.org/a b?x=1"));
    EXPECT_EQ(store.getObject("list", Storage::shared), PropertyList(list));

    // A second process's view: a fresh suite object reads the same file.
    auto other = AppGroupDefaults::shared();
    EXPECT_EQ(other->integerForKey("count"), -1234567890123);
    // Conversions between types follow the platform's.
    EXPECT_EQ(store.getString("count", Storage::shared), "-1234567890123");
    EXPECT_EQ(store.getInteger("gain", Storage::shared), 0);
    EXPECT_TRUE(store.getBool("count", Storage::shared));
    store.setString("text", "  42 apples", Storage::shared);
    EXPECT_EQ(store.getInteger("text", Storage::shared), 42);
    EXPECT_EQ(store.getFloat("text", Storage::shared), 42.0f);
    store.setString("yes", "YES", Storage::shared);
    EXPECT_TRUE(store.getBool("yes", Storage::shared));
    EXPECT_FALSE(store.getBool("name", Storage::shared));
    EXPECT_EQ(store.getUrl("name", Storage::shared), std::nullopt);
    store.setString("path", "/tmp/some file", Storage::shared);
    EXPECT_EQ(store.getUrl("path", Storage::shared), QUrl::fromLocalFile("/tmp/some file"));
}

TEST_F(PersistentAppDataTest, AbsentValuesRemoveTheKey)
{
    // Only defaults and shared are covered; setting nullopt must remove the key so it reads back
    // as nullopt.
    for (Storage selector : {Storage::defaults, Storage::shared}) {
        store.setURL("url", QUrl("file:///tmp"), selector);
        store.setObject("object", PropertyList(5), selector);
        ASSERT_TRUE(store.getUrl("url", selector));
        ASSERT_TRUE(store.getObject("object", selector));
        store.setURL("url", std::nullopt, selector);
        store.setObject("object", std::nullopt, selector);
        EXPECT_EQ(store.getUrl("url", selector), std::nullopt);
        EXPECT_EQ(store.getObject("object", selector), std::nullopt);
    }
}

TEST_F(PersistentAppDataTest, TheStoresSeeEachOther)
{
    // combined and defaults are one store.
    store.setInteger("viaCombined", 7, Storage::combined);
    EXPECT_EQ(store.getInteger("viaCombined", Storage::defaults), 7);
    store.setInteger("viaDefaults", 8, Storage::defaults);
    EXPECT_EQ(store.getInteger("viaDefaults", Storage::combined), 8);
    // Writes through combined stay out of the suite.
    EXPECT_EQ(store.getObject("viaCombined", Storage::shared), std::nullopt);

    // A suite value shows through the standard store until the standard store holds the key.
    store.setString("both", "suite", Storage::shared);
    EXPECT_EQ(store.getString("both", Storage::combined), "suite");
    EXPECT_EQ(store.getString("both", Storage::defaults), "suite");
    store.setString("both", "standard", Storage::defaults);
    EXPECT_EQ(store.getString("both", Storage::combined), "standard");
    EXPECT_EQ(store.getString("both", Storage::shared), "suite");
}

TEST_F(PersistentAppDataTest, ChangesMadeByAnotherProcessAreRead)
{
    store.setInteger("counter", 1, Storage::shared);
    PropertyList::Dictionary changed;
    changed.set("counter", PropertyList(2));
    changed.set("added", PropertyList("elsewhere"));
    // Written the way another process would: a new file renamed into place.
    ASSERT_TRUE(PropertyList(changed).writeToFile(suiteFile()));
    // Moving the time 2 seconds ahead makes the file look newer than the earlier write even when
    // both fall within one tick of timestamp resolution.
    std::filesystem::last_write_time(suiteFile(),
                                     std::filesystem::last_write_time(suiteFile()) + std::chrono::seconds(2));
    EXPECT_EQ(store.getInteger("counter", Storage::shared), 2);
    // The added key shows through combined as well.
    EXPECT_EQ(store.getString("added", Storage::combined), "elsewhere");
}

TEST_F(PersistentAppDataTest, RectanglesAndDictionaries)
{
    const auto dictionary = PersistentAppData::frameToDictionary(QRectF(10, 20, 300, 200));
    std::vector<std::pair<std::string, double>> entries;
    // Entries are collected in iteration order, which must be left, top, width, height.
    for (const auto& [key, value] : dictionary)
        entries.emplace_back(key, *value.asReal());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, double>>{
                           {"left", 10}, {"top", 20}, {"width", 300}, {"height", 200}}));
    // A negative width is normalised: left 10 with width -4 becomes left 6, width 4.
    const auto flipped = PersistentAppData::frameToDictionary(QRectF(10, 0, -4, 1));
    EXPECT_EQ(*flipped.find("left")->asReal(), 6.0);
    EXPECT_EQ(*flipped.find("width")->asReal(), 4.0);
    // Narrowed to single precision.
    const auto narrow = PersistentAppData::frameToDictionary(QRectF(0.1, 0, 1, 1));
    // The value goes through float, so it equals double(0.1f), not 0.1.
    EXPECT_EQ(*narrow.find("left")->asReal(), static_cast<double>(0.1f));

    PropertyList::Dictionary partial;
    partial.set("left", PropertyList(5.0));
    partial.set("top", PropertyList(7));
    partial.set("depth", PropertyList(9.0));
    // No selector given, so the default storage is used.
    store.setObject("partial", PropertyList(partial));
    // Missing width and height become 100, the integer top 7 is accepted, and the extra depth key
    // is ignored.
    EXPECT_EQ(PersistentAppData::dictionaryToFrame("partial"), QRectF(5, 7, 100, 100));

    store.setObject("whole", PropertyList(PersistentAppData::frameToDictionary(QRectF(1, 2, 3, 4))));
    EXPECT_EQ(PersistentAppData::dictionaryToFrame("whole"), QRectF(1, 2, 3, 4));

    store.setString("text", "not a frame");
    PropertyList::Dictionary mixed = partial;
    mixed.set("width", PropertyList("wide"));
    store.setObject("mixed", PropertyList(mixed));
    // A missing key, a non-dictionary value or a non-number width each give nullopt.
    EXPECT_EQ(PersistentAppData::dictionaryToFrame("missing"), std::nullopt);
    EXPECT_EQ(PersistentAppData::dictionaryToFrame("text"), std::nullopt);
    EXPECT_EQ(PersistentAppData::dictionaryToFrame("mixed"), std::nullopt);
}

TEST_F(PersistentAppDataTest, DumpoutWritesEveryStore)
{
    store.setInteger("alpha", 3, Storage::defaults);
    store.setString("beta", "b", Storage::shared);
    orv::test::PrintCapture capture;
    store.dumpout();
    // Each store prints a header and then one "key = value \n" line per key; standard and combined
    // also show the suite's beta, while shared shows only beta.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "PersistentAppData::dumpout() : UserDefaults.standard : ",
                                   "alpha = 3 \n",
                                   "beta = b \n",
                                   "PersistentAppData::dumpout() : UserDefaults.shared : ",
                                   "beta = b \n",
                                   "PersistentAppData::dumpout() : UserDefaults.combined : ",
                                   "alpha = 3 \n",
                                   "beta = b \n",
                               }));
}
