#include "platform/foundation/AtomicFileWrite.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

using platform::writeFileAtomically;
namespace fs = std::filesystem;

namespace {

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t permissionsOf(const fs::path& file)
{
    struct ::stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : mode_t(-1);
}

std::size_t entriesIn(const fs::path& folder)
{
    return std::size_t(std::distance(fs::directory_iterator(folder), {}));
}

} // namespace

// A file written in place of one that is there keeps that file's permissions, whatever the mask:
// a private file stays private. A new file gets the mode the mask leaves.
TEST(AtomicFileWrite, TheReplacedFileKeepsItsPermissions)
{
    orv::test::TemporaryFolder folder;
    const orv::test::ScopedMask mask(022);
    const struct {
        const char* name;
        mode_t before;
    } cases[] = {{"private", 0600}, {"group", 0640}, {"read-only", 0400}, {"wide", 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / c.name;
        std::ofstream(file) << "old";
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        ASSERT_TRUE(writeFileAtomically(file, "new"));
        EXPECT_EQ(contentsOf(file), "new");
        EXPECT_EQ(permissionsOf(file), c.before);
    }
    const fs::path fresh = folder.path() / "fresh";
    ASSERT_TRUE(writeFileAtomically(fresh, "new"));
    EXPECT_EQ(permissionsOf(fresh), mode_t(0644));
    EXPECT_EQ(entriesIn(folder.path()), std::size(cases) + 1) << "no temporary left";
}

// A target that is a symbolic link stays a link: the file at the end of its chain is written
// (from a temporary beside it) and keeps its mode. A link whose target is missing has that target
// written when its folder is there, and fails without touching anything when it is not; a chain
// that never ends fails too.
TEST(AtomicFileWrite, ALinkIsWrittenThroughToTheFileItLeadsTo)
{
    orv::test::TemporaryFolder folder;
    orv::test::TemporaryFolder elsewhere;
    const orv::test::ScopedMask mask(022);
    const fs::path target = elsewhere.path() / "settings.plist";

    // settings → (relative) hop → (absolute) elsewhere/settings.plist, a private file.
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    fs::create_symlink(target, folder.path() / "hop");
    fs::create_symlink("hop", folder.path() / "settings");
    std::string reason;
    ASSERT_TRUE(writeFileAtomically(folder.path() / "settings", "new", &reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(folder.path() / "settings"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "hop"));
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_EQ(permissionsOf(target), mode_t(0600));
    EXPECT_EQ(entriesIn(elsewhere.path()), 1u) << "no temporary left";
    EXPECT_EQ(entriesIn(folder.path()), 2u) << "no temporary left";

    // A dangling link into a folder that is there: the target it names is made.
    const fs::path missing = elsewhere.path() / "not yet.plist";
    fs::create_symlink(missing, folder.path() / "dangling");
    ASSERT_TRUE(writeFileAtomically(folder.path() / "dangling", "made", &reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(folder.path() / "dangling"));
    EXPECT_EQ(contentsOf(missing), "made");
    EXPECT_EQ(permissionsOf(missing), mode_t(0644));

    // A dangling link into a folder that is not there, and a loop: refused, nothing changed.
    fs::create_symlink(elsewhere.path() / "no folder" / "x.plist", folder.path() / "nowhere");
    fs::create_symlink("loop b", folder.path() / "loop a");
    fs::create_symlink("loop a", folder.path() / "loop b");
    for (const char* name : {"nowhere", "loop a"}) {
        SCOPED_TRACE(name);
        const fs::path link = folder.path() / name;
        const fs::path before = fs::read_symlink(link);
        reason.clear();
        EXPECT_FALSE(writeFileAtomically(link, "refused", &reason));
        EXPECT_FALSE(reason.empty());
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(link, ec), before) << "still the same link";
    }
    EXPECT_FALSE(fs::exists(elsewhere.path() / "no folder"));
    EXPECT_EQ(entriesIn(folder.path()), 6u) << "links only";
    EXPECT_EQ(entriesIn(elsewhere.path()), 2u);
}
