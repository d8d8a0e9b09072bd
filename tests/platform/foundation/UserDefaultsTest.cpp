#include "platform/foundation/UserDefaults.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::PropertyList;
using platform::UserDefaults;
namespace fs = std::filesystem;
using namespace std::string_literals;

// Reads of one chosen file fail as a failing disk makes them fail (EIO); every other read goes on
// to the system. Defined here, the test program's own pread is the one every library calls.
namespace {
std::mutex failingReadsMutex;
fs::path failingReadsPath;
std::atomic<bool> failingReadsArmed{false};

bool readsOfDescriptorFail(int descriptor)
{
    if (!failingReadsArmed.load())
        return false;
    std::error_code ec;
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ec);
    std::lock_guard lock(failingReadsMutex);
    return !ec && opened == failingReadsPath;
}
} // namespace

extern "C" ssize_t pread(int descriptor, void* into, size_t count, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const auto next = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
    if (readsOfDescriptorFail(descriptor)) {
        errno = EIO;
        return -1;
    }
    return next(descriptor, into, count, offset);
}

namespace {

// Every descriptor the process may still open is taken while the object lives, so the next open
// fails with EMFILE; the limit is lowered first so that takes only a few.
class ExhaustedFileDescriptors {
public:
    ExhaustedFileDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        int highest = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lowered = previous_;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 8;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken; (taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken_.push_back(taken);
    }
    ~ExhaustedFileDescriptors()
    {
        for (const int descriptor : taken_)
            ::close(descriptor);
        ::setrlimit(RLIMIT_NOFILE, &previous_);
    }
    ExhaustedFileDescriptors(const ExhaustedFileDescriptors&) = delete;
    ExhaustedFileDescriptors& operator=(const ExhaustedFileDescriptors&) = delete;

private:
    rlimit previous_{};
    std::vector<int> taken_;
};

enum class ReadFailure { noDescriptorLeft, failingDisk, noPermission };

// Runs `work` while reading `file` fails in the way named, then lifts the failure.
void whileReadsFail(ReadFailure failure, const fs::path& file, const std::function<void()>& work)
{
    switch (failure) {
    case ReadFailure::noDescriptorLeft: {
        ExhaustedFileDescriptors exhausted;
        ASSERT_LT(::open("/dev/null", O_RDONLY | O_CLOEXEC), 0);
        ASSERT_EQ(errno, EMFILE);
        work();
        break;
    }
    case ReadFailure::failingDisk: {
        {
            std::lock_guard lock(failingReadsMutex);
            failingReadsPath = fs::canonical(file);
        }
        failingReadsArmed = true;
        work();
        failingReadsArmed = false;
        break;
    }
    case ReadFailure::noPermission:
        fs::permissions(file, fs::perms::none);
        orv::test::runWithoutFilePrivileges(work);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        break;
    }
}

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own configuration folder; store objects of one suite share their values for
// the whole process, so each case names a suite of its own.
class UserDefaultsFiles : public ::testing::Test {
protected:
    fs::path fileOf(const std::string& suite) const { return folder_.path() / (suite + ".plist"); }

    // The dictionary in a suite's file, read as another process would.
    PropertyList::Dictionary onDisk(const std::string& suite) const
    {
        const auto file = PropertyList::fromFile(fileOf(suite));
        return file && file->asDictionary() ? *file->asDictionary() : PropertyList::Dictionary{};
    }

    // Ten settings written by another process: "key 0" = 0 … "key 9" = 9.
    void writeTenKeys(const std::string& suite) const
    {
        PropertyList::Dictionary ten;
        for (int i = 0; i < 10; ++i)
            ten.set("key " + std::to_string(i), PropertyList(i));
        ASSERT_TRUE(PropertyList(ten).writeToFile(fileOf(suite)));
    }

    orv::test::TemporaryFolder folder_;
    orv::test::ScopedEnvironment config_{"XDG_CONFIG_HOME", folder_.path().string()};
};

} // namespace

// One read that failed used to empty the store for good: it was taken for a read of an empty
// file, never repeated, and the next write put a file with that one key in place of all ten.
TEST_F(UserDefaultsFiles, AReadThatFailsIsNoReadOfAnEmptyFile)
{
    const struct {
        const char* name;
        ReadFailure failure;
    } cases[] = {
        {"out of descriptors", ReadFailure::noDescriptorLeft},
        {"failing disk", ReadFailure::failingDisk},
        {"no permission", ReadFailure::noPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("failing ") + c.name;
        writeTenKeys(suite);
        const std::string written = contentsOf(fileOf(suite));
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);

        whileReadsFail(c.failure, fileOf(suite), [&] {
            EXPECT_EQ(store->integerForKey("key 7"), 0) << "the call answers the default";
            EXPECT_TRUE(store->dictionaryRepresentation().empty());
        });
        EXPECT_EQ(contentsOf(fileOf(suite)), written);

        EXPECT_EQ(store->integerForKey("key 7"), 7) << "read again once it can be";
        EXPECT_EQ(store->dictionaryRepresentation().size(), 10u);
        store->setBool(true, "added");
        const auto disk = onDisk(suite);
        EXPECT_EQ(disk.size(), 11u);
        EXPECT_EQ(disk.contains("key 7") ? *disk.find("key 7") : PropertyList(), PropertyList(7));
    }
}

// A change made while the file cannot be read is not written over it; it is kept, and written
// with the file's own settings once the file can be read.
TEST_F(UserDefaultsFiles, ChangesMadeWhileTheFileCannotBeReadJoinItsSettingsLater)
{
    const std::string suite = "changed while failing";
    writeTenKeys(suite);
    const std::string written = contentsOf(fileOf(suite));
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->integerForKey("key 2"), 2);
    // Another process changes the file; this store cannot read the new one at first.
    writeTenKeys(suite);
    whileReadsFail(ReadFailure::noDescriptorLeft, fileOf(suite), [&] {
        store->setInteger(42, "during");
        store->removeObjectForKey("key 3");
        EXPECT_EQ(store->integerForKey("during"), 42);
        EXPECT_EQ(store->integerForKey("key 2"), 2) << "what the store knew stays";
    });
    EXPECT_EQ(contentsOf(fileOf(suite)), written);

    EXPECT_EQ(store->integerForKey("key 9"), 9);
    const auto disk = onDisk(suite);
    EXPECT_EQ(disk.size(), 10u) << "ten keys, one removed, one added";
    EXPECT_FALSE(disk.contains("key 3"));
    ASSERT_TRUE(disk.find("during"));
    EXPECT_EQ(*disk.find("during"), PropertyList(42));
}

// A file that holds no settings is no empty file either: it is kept aside under a new name, with a
// line saying so, before a new file takes its place.
TEST_F(UserDefaultsFiles, ADamagedFileIsKeptAsideBeforeANewOneIsWritten)
{
    std::string deep = "<plist>";
    for (int i = 0; i <= PropertyList::kMaxDepth; ++i)
        deep += "<array>";
    for (int i = 0; i <= PropertyList::kMaxDepth; ++i)
        deep += "</array>";
    deep += "</plist>";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"NUL byte", "<plist><dict><key>a</key><string>x\0y</string></dict></plist>"s},
        {"nested too deep", deep},
        {"no property list", "settings, but not as a property list"},
        {"junk after the end", "<plist><dict><key>a</key><true/></dict></plist>ue/></dict></plist>"},
        {"no dictionary", "<plist><array><integer>1</integer></array></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("damaged ") + c.name;
        std::ofstream(fileOf(suite), std::ios::binary) << c.bytes;
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->dictionaryRepresentation().empty());
        EXPECT_EQ(contentsOf(fileOf(suite)), c.bytes) << "reading changes nothing";

        orv::test::PrintCapture capture;
        store->setBool(true, "added");
        const fs::path aside = folder_.path() / (suite + ".damaged-1.plist");
        EXPECT_EQ(contentsOf(aside), c.bytes);
        const auto disk = onDisk(suite);
        EXPECT_EQ(disk.size(), 1u);
        EXPECT_TRUE(disk.contains("added"));
        const auto lines = capture.lines();
        EXPECT_EQ(lines.size(), 1u);
        if (lines.empty())
            continue;
        EXPECT_EQ(lines[0].rfind("UserDefaults::save() : ERROR: Could not read the settings file " +
                                     fileOf(suite).string() + ", keeping it as " + aside.string() + ". (",
                                 0),
                  0u)
            << lines[0];
        EXPECT_EQ(lines[0].back(), ')');
    }
    // A second damaged file never replaces the first one kept.
    const std::string suite = "damaged twice";
    std::ofstream(fileOf(suite)) << "first";
    UserDefaults::initWithSuiteName(suite)->setBool(true, "a");
    std::ofstream(fileOf(suite)) << "second";
    UserDefaults::initWithSuiteName(suite)->setBool(true, "b");
    EXPECT_EQ(contentsOf(folder_.path() / (suite + ".damaged-1.plist")), "first");
    EXPECT_EQ(contentsOf(folder_.path() / (suite + ".damaged-2.plist")), "second");
}

// Another process's file renamed into place with the same size within one tick of the clock used
// to go unseen (time and size alike), and the next write here put the old settings back.
TEST_F(UserDefaultsFiles, AnotherProcesssRenameIsSeenWhateverItsTimeAndSize)
{
    const std::string suite = "two writers";
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);
    store->setInteger(1, "mine");
    struct stat before {};
    ASSERT_EQ(::stat(fileOf(suite).c_str(), &before), 0);

    // The other process: a new file of the same size renamed over this one, its time set to the
    // old file's.
    PropertyList::Dictionary theirs;
    theirs.set("them", PropertyList(2));
    const fs::path temporary = folder_.path() / "other process.tmp";
    std::ofstream(temporary, std::ios::binary) << PropertyList(theirs).toXML();
    fs::rename(temporary, fileOf(suite));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, fileOf(suite).c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(fileOf(suite).c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    EXPECT_EQ(store->integerForKey("them"), 2);
    EXPECT_FALSE(store->objectForKey("mine"));
    store->setInteger(3, "later");
    const auto disk = onDisk(suite);
    ASSERT_TRUE(disk.find("them"));
    EXPECT_EQ(*disk.find("them"), PropertyList(2)) << "the other writer's key is kept";
    EXPECT_FALSE(disk.contains("mine"));
    ASSERT_TRUE(disk.find("later"));
    EXPECT_EQ(*disk.find("later"), PropertyList(3));
}
