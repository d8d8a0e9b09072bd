#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFileWrite.h"

#include "tests/support/KeysOfOneHash.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Runs `work(i)` for i = 0 … count−1, each in a process of its own; the processes start their
// work together (released at once through a pipe). The exit status of each.
std::vector<int> inSeparateProcesses(int count, const std::function<int(int)>& work)
{
    int gate[2];
    if (::pipe(gate) != 0)
        return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char released;
            while (::read(gate[0], &released, 1) < 0 && errno == EINTR) {
            }
            // Not the test program's exit: no test runner's report, no handlers of the parent's.
            ::_exit(work(i));
        }
        if (child > 0)
            children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]); // every child reads the end of the pipe now
    std::vector<int> statuses;
    for (const pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        statuses.push_back(status);
    }
    return statuses;
}

// Writes to files fail as on a full disk while the object lives: files may grow to no more than a
// few bytes (EFBIG, the signal that would end the process ignored).
class FullDisk {
public:
    FullDisk()
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit tiny = previous_;
        tiny.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Another process writing one suite through a store of its own. It starts before this process
// touches the suite, so it shares none of this process's store state, and makes one change at a
// time when asked, answering what its store then reads back.
class OtherWriter {
public:
    explicit OtherWriter(const std::string& suite)
    {
        int requests[2] = {-1, -1};
        int answers[2] = {-1, -1};
        if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            const auto store = UserDefaults::initWithSuiteName(suite);
            Request request{};
            while (store && transfer(::read, requests[0], &request)) {
                const std::string key(request.key);
                if (request.remove)
                    store->removeObjectForKey(key);
                else
                    store->setInteger(request.value, key);
                Answer answer{store->objectForKey(key).has_value(), store->integerForKey(key)};
                if (!transfer(::write, answers[1], &answer))
                    break;
            }
            // Not the test program's exit: no test runner's report, no handlers of the parent's.
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        requests_ = requests[1];
        answers_ = answers[0];
    }
    ~OtherWriter()
    {
        ::close(requests_); // the other process ends at the end of its requests
        ::close(answers_);
        int status = 0;
        while (child_ > 0 && ::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Sets `key` there (removes it, for none); the value that process then reads, none when
    // it finds no value or does not answer.
    std::optional<std::int64_t> change(const std::string& key, std::optional<std::int64_t> value)
    {
        Request request{};
        request.remove = !value;
        request.value = value.value_or(0);
        key.copy(request.key, sizeof request.key - 1);
        Answer answer{};
        if (!transfer(::write, requests_, &request) || !transfer(::read, answers_, &answer) || !answer.found)
            return std::nullopt;
        return answer.value;
    }

private:
    struct Request {
        bool remove;
        std::int64_t value;
        char key[64];
    };
    struct Answer {
        bool found;
        std::int64_t value;
    };

    // One whole request or answer through a pipe (small enough to pass in one piece).
    template <typename Transfer, typename Message>
    static bool transfer(Transfer call, int descriptor, Message* message)
    {
        ssize_t done;
        while ((done = call(descriptor, message, sizeof *message)) < 0 && errno == EINTR) {
        }
        return done == static_cast<ssize_t>(sizeof *message);
    }

    pid_t child_ = -1;
    int requests_ = -1;
    int answers_ = -1;
};

timespec realtimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Waits until a file modified now gets a later time than `moment`. File times come from a clock
// that may lag the realtime clock by a tick, so a write just after `moment` could otherwise carry
// an earlier time. False when the scratch file cannot be touched.
bool waitUntilFileTimesPass(const timespec& moment, const fs::path& scratch)
{
    std::ofstream(scratch) << "x";
    for (;;) {
        struct stat info {};
        if (::utimensat(AT_FDCWD, scratch.c_str(), nullptr, 0) != 0 || ::stat(scratch.c_str(), &info) != 0)
            return false;
        if (info.st_mtim.tv_sec > moment.tv_sec ||
            (info.st_mtim.tv_sec == moment.tv_sec && info.st_mtim.tv_nsec > moment.tv_nsec))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// While the object lives, a thread keeps opening `path` for writing without blocking, so an open
// of a FIFO there for reading that waits for a writer ends; a test of such an open then fails by
// what it checks instead of hanging.
class FifoWriterOpening {
public:
    explicit FifoWriterOpening(fs::path path)
        : path_(std::move(path)), thread_([this] {
              while (!done_.load()) {
                  const int descriptor = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                  if (descriptor >= 0)
                      ::close(descriptor);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~FifoWriterOpening()
    {
        done_ = true;
        thread_.join();
    }
    FifoWriterOpening(const FifoWriterOpening&) = delete;
    FifoWriterOpening& operator=(const FifoWriterOpening&) = delete;

private:
    const fs::path path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The processor time this thread has used, in seconds.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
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

    // An integer setting in a suite's file, read as another process would; none when missing.
    std::optional<std::int64_t> integerOnDisk(const std::string& suite, const std::string& key) const
    {
        const auto disk = onDisk(suite);
        const auto* value = disk.find(key);
        return value && value->asInteger() ? std::optional(*value->asInteger()) : std::nullopt;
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
    // The new file used to get a new file's mode (0644 here), the file kept aside its own 0600:
    // a private file stays private now.
    const orv::test::ScopedMask mask(022);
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
        fs::permissions(fileOf(suite), kPrivate);
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->dictionaryRepresentation().empty());
        EXPECT_EQ(contentsOf(fileOf(suite)), c.bytes) << "reading changes nothing";

        orv::test::PrintCapture capture;
        store->setBool(true, "added");
        const fs::path aside = folder_.path() / (suite + ".damaged-1.plist");
        EXPECT_EQ(contentsOf(aside), c.bytes);
        EXPECT_EQ(fs::status(aside).permissions(), kPrivate);
        EXPECT_EQ(fs::status(fileOf(suite)).permissions(), kPrivate) << "the new file takes the damaged one's mode";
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

// Processes that set keys of their own in one suite at the same time used to lose each other's
// keys (each read, changed and renamed with nothing between them): every key any of them set is
// in the file afterwards, whether they start from no file or from a damaged one (which is kept
// aside once, not once per process).
TEST_F(UserDefaultsFiles, WritersInSeparateProcessesLoseNoKey)
{
    constexpr int kProcesses = 3;
    constexpr int kKeysEach = 100;
    const struct {
        const char* name;
        std::optional<std::string> before;
    } cases[] = {
        {"no file yet", std::nullopt},
        {"a damaged file", "<plist><dict><key>cut short</key>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("many writers, ") + c.name;
        if (c.before)
            std::ofstream(fileOf(suite), std::ios::binary) << *c.before;
        const auto statuses = inSeparateProcesses(kProcesses, [&](int process) {
            const auto store = UserDefaults::initWithSuiteName(suite);
            if (!store)
                return 2;
            for (int i = 0; i < kKeysEach; ++i)
                store->setInteger(i, "process " + std::to_string(process) + " key " + std::to_string(i));
            return 0;
        });
        ASSERT_EQ(statuses.size(), std::size_t(kProcesses));
        for (const int status : statuses)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const auto disk = onDisk(suite);
        int missing = 0;
        for (int process = 0; process < kProcesses; ++process)
            for (int i = 0; i < kKeysEach; ++i) {
                const auto* value = disk.find("process " + std::to_string(process) + " key " + std::to_string(i));
                missing += !value || *value != PropertyList(i);
            }
        EXPECT_EQ(missing, 0) << "of " << kProcesses * kKeysEach;
        EXPECT_EQ(disk.size(), std::size_t(kProcesses * kKeysEach));
        if (c.before) {
            EXPECT_EQ(contentsOf(folder_.path() / (suite + ".damaged-1.plist")), *c.before);
            EXPECT_FALSE(fs::exists(folder_.path() / (suite + ".damaged-2.plist")));
        }
    }
}

// A write whose lock cannot be had is said once, naming the settings file and the reason; the
// change is kept in memory (and read back) and written once the lock can be had. A lock file that
// is a FIFO used to hold every write in its open for good (waiting for a writer of the FIFO), and
// one that is a link was followed; neither is the folder's own lock file.
TEST_F(UserDefaultsFiles, ALockThatCannotBeHadIsSaidAndTheChangeWaits)
{
    const fs::path elsewhere = folder_.path() / "elsewhere.lock";
    std::ofstream(elsewhere) << "";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> makeInPlaceOfTheLockFile;
        std::string reason;
    } cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, std::strerror(EISDIR)},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, "Not a regular file"},
        {"a link to a regular file", [&](const fs::path& at) { fs::create_symlink(elsewhere, at); },
         "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("unlockable, ") + c.name;
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        store->setInteger(1, "before");
        const std::string written = contentsOf(fileOf(suite));
        const fs::path lockFile = fileOf(suite).string() + ".lock";
        fs::remove(lockFile);
        c.makeInPlaceOfTheLockFile(lockFile);

        orv::test::PrintCapture capture;
        {
            FifoWriterOpening unblocking(lockFile);
            store->setInteger(2, "waiting");
            store->setInteger(3, "waiting too");
            EXPECT_EQ(store->integerForKey("waiting"), 2);
            EXPECT_EQ(store->integerForKey("before"), 1);
        }
        EXPECT_EQ(contentsOf(fileOf(suite)), written) << "nothing written without the lock";
        const std::vector<std::string> expected{
            "UserDefaults::save() : ERROR: Could not lock the settings file " + fileOf(suite).string() +
            ", keeping the changes in memory. (" + lockFile.string() + ": " + c.reason + ")"};
        EXPECT_EQ(capture.lines(), expected);

        fs::remove(lockFile);
        EXPECT_EQ(store->integerForKey("waiting too"), 3);
        EXPECT_EQ(onDisk(suite).size(), 3u);
        EXPECT_EQ(integerOnDisk(suite, "waiting"), 2);
        EXPECT_EQ(integerOnDisk(suite, "waiting too"), 3);
        EXPECT_EQ(capture.lines(), expected);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockFile)));
    }
    EXPECT_EQ(contentsOf(elsewhere), "");
}

// A settings file that cannot be read (a FIFO or a folder in its place) used to keep every change
// in memory without a word, all lost when the process ended. That it keeps them is said once, the
// file is never written over, and the changes are written with the settings of a file that can be
// read later. After a read that worked, a new failure is said again.
TEST_F(UserDefaultsFiles, AFileThatCannotBeReadIsSaidOnceAndNotWrittenOver)
{
    const struct {
        const char* name;
        std::function<void(const fs::path&)> makeInPlaceOfTheFile;
        std::function<bool(const fs::path&)> stillThere;
    } cases[] = {
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
         [](const fs::path& at) { return fs::is_fifo(at); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); },
         [](const fs::path& at) { return fs::is_directory(at) && fs::is_empty(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("unreadable, ") + c.name;
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        store->setInteger(1, "before");
        fs::remove(fileOf(suite));
        c.makeInPlaceOfTheFile(fileOf(suite));

        orv::test::PrintCapture capture;
        store->setInteger(2, "waiting");
        store->setInteger(3, "waiting too");
        EXPECT_EQ(store->integerForKey("waiting"), 2);
        EXPECT_EQ(store->integerForKey("before"), 1) << "what the store knew stays";
        EXPECT_TRUE(c.stillThere(fileOf(suite)));
        const std::string said = "UserDefaults::save() : ERROR: Could not read the settings file " +
                                 fileOf(suite).string() + ", keeping the changes in memory. (";
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(said, 0), 0u) << lines[0];
        EXPECT_EQ(lines[0].back(), ')');

        // Another process puts a settings file of its own in place.
        fs::remove(fileOf(suite));
        PropertyList::Dictionary theirs;
        theirs.set("theirs", PropertyList(4));
        ASSERT_TRUE(PropertyList(theirs).writeToFile(fileOf(suite)));
        EXPECT_EQ(store->integerForKey("theirs"), 4);
        EXPECT_EQ(onDisk(suite).size(), 3u);
        EXPECT_EQ(integerOnDisk(suite, "theirs"), 4);
        EXPECT_EQ(integerOnDisk(suite, "waiting"), 2);
        EXPECT_EQ(integerOnDisk(suite, "waiting too"), 3);
        EXPECT_EQ(capture.lines().size(), 1u);

        fs::remove(fileOf(suite));
        c.makeInPlaceOfTheFile(fileOf(suite));
        store->setInteger(5, "again");
        lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], lines[0]);
        EXPECT_TRUE(c.stillThere(fileOf(suite)));
        fs::remove(fileOf(suite));
    }
}

// A change that had to wait (the file could not be read, or not locked) used to go over whatever
// the file held once it could be written, another process's later change of the key included. Of
// two processes' changes of one key the later one wins, as when both can write at once: a change
// made there after the one waiting here is what the file keeps and what this store answers, and
// the waiting change leaves its list; one made there before the change here loses to it.
TEST_F(UserDefaultsFiles, OfTwoProcessesChangesOfOneKeyTheLaterOneWins)
{
    using Value = std::optional<std::int64_t>; // none: the key removed
    const struct {
        const char* name;
        bool theirsFirst; // the other process changes its key before the change here is made
        Value ours;       // of "K"
        const char* theirKey;
        Value theirs;
        Value expected; // "K" in the end, here and in the file
    } cases[] = {
        {"their later set", false, 1, "K", 2, 2},
        {"their later removal", false, 1, "K", std::nullopt, std::nullopt},
        {"our removal, their later set", false, std::nullopt, "K", 2, 2},
        {"their later set of another key", false, 1, "other", 2, 1},
        {"their earlier set", true, 1, "K", 2, 1},
        {"their earlier removal", true, 1, "K", std::nullopt, 1},
        {"our removal, their earlier set", true, std::nullopt, "K", 2, std::nullopt},
    };
    const auto valueOf = [](const std::optional<PropertyList>& value) -> Value {
        return value && value->asInteger() ? Value(*value->asInteger()) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("later wins, ") + c.name;
        OtherWriter other(suite);
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        store->setInteger(0, "K");
        ASSERT_EQ(integerOnDisk(suite, "K"), 0);

        if (c.theirsFirst) {
            ASSERT_EQ(other.change(c.theirKey, c.theirs), c.theirs);
        }
        const std::string before = contentsOf(fileOf(suite));
        timespec changeMade{};
        whileReadsFail(ReadFailure::noDescriptorLeft, fileOf(suite), [&] {
            if (c.ours)
                store->setInteger(*c.ours, "K");
            else
                store->removeObjectForKey("K");
            changeMade = realtimeNow();
            EXPECT_EQ(valueOf(store->objectForKey("K")), c.ours);
        });
        EXPECT_EQ(contentsOf(fileOf(suite)), before) << "nothing written while the change waited";
        if (!c.theirsFirst) {
            ASSERT_TRUE(waitUntilFileTimesPass(changeMade, folder_.path() / "clock"));
            ASSERT_EQ(other.change(c.theirKey, c.theirs), c.theirs);
        }

        EXPECT_EQ(valueOf(store->objectForKey("K")), c.expected);
        store->setInteger(5, "unrelated");
        EXPECT_EQ(integerOnDisk(suite, "K"), c.expected);
        EXPECT_EQ(integerOnDisk(suite, "unrelated"), 5);
        EXPECT_EQ(integerOnDisk(suite, c.theirKey), std::string(c.theirKey) == "K" ? c.expected : c.theirs);
        // Their next change of the key finds no waiting change of it here to put back.
        ASSERT_EQ(other.change("K", 7), 7);
        store->setInteger(6, "unrelated");
        EXPECT_EQ(integerOnDisk(suite, "K"), 7);
        EXPECT_EQ(store->integerForKey("K"), 7);
    }
}

// A waiting change yields to another process's later change of its key, told by the file holding
// something else for the key than the store last knew. A key holding a real that is not a number
// never held what was known (NaN equals nothing): a change of it waiting here was dropped as soon
// as another process wrote the file, though it changed only another key. A value is the same as
// itself, NaN included; a later change of the key there still wins.
TEST_F(UserDefaultsFiles, AWaitingChangeOfAKeyHoldingNaNOutlivesAnotherProcesssWrite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PropertyList::Dictionary inDictionary;
    inDictionary.set("gain", PropertyList(nan));
    const struct {
        const char* name;
        PropertyList value;                 // of "K" in the file at first
        std::optional<PropertyList> theirs; // "K" as the other process writes it; none: unchanged
        std::int64_t expected;
    } cases[] = {
        {"not a number", PropertyList(nan), std::nullopt, 5},
        {"not a number in an array", PropertyList(PropertyList::Array{PropertyList(1.5), PropertyList(nan)}),
         std::nullopt, 5},
        {"not a number in a dictionary", PropertyList(inDictionary), std::nullopt, 5},
        {"not a number, changed there later", PropertyList(nan), PropertyList(7), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("waiting over ") + c.name;
        PropertyList::Dictionary file;
        file.set("K", c.value);
        file.set("other", PropertyList(1));
        ASSERT_TRUE(PropertyList(file).writeToFile(fileOf(suite)));
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        const fs::path lockFile = fileOf(suite).string() + ".lock";
        fs::create_directory(lockFile); // no lock to be had: the change waits

        orv::test::PrintCapture capture;
        store->setInteger(5, "K");
        ASSERT_TRUE(waitUntilFileTimesPass(realtimeNow(), folder_.path() / "clock"));
        file.set("other", PropertyList(2)); // another process's later change of another key
        if (c.theirs)
            file.set("K", *c.theirs);
        ASSERT_TRUE(PropertyList(file).writeToFile(fileOf(suite)));
        fs::remove(lockFile);

        EXPECT_EQ(store->integerForKey("K"), c.expected);
        EXPECT_EQ(store->integerForKey("other"), 2);
        store->setInteger(3, "written after");
        EXPECT_EQ(integerOnDisk(suite, "K"), c.expected);
        EXPECT_EQ(integerOnDisk(suite, "other"), 2);
    }
}

// A damaged settings file reached through links used to be kept aside as the link itself,
// renamed, and the new settings went to a regular file in the link's place: the damaged bytes
// were not kept, and the file linked from elsewhere was no longer the settings file. The file at
// the end of the links is kept beside itself, and the new one is written through the links.
TEST_F(UserDefaultsFiles, ADamagedFileReachedThroughALinkIsKeptBesideItself)
{
    orv::test::TemporaryFolder elsewhere;
    const std::string damaged = "<plist><dict><key>cut short</key>";
    const struct {
        const char* name;
        fs::path target; // the damaged file
        std::vector<std::pair<fs::path, fs::path>> links; // (link, what it names), the settings file's first
    } cases[] = {
        {"a link to another folder", elsewhere.path() / "private.plist",
         {{fileOf("linked far"), elsewhere.path() / "private.plist"}}},
        {"a chain of relative links", folder_.path() / "kept" / "real.plist",
         {{fileOf("linked near"), "hop.plist"}, {folder_.path() / "hop.plist", "kept/real.plist"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.target.parent_path());
        std::ofstream(c.target, std::ios::binary) << damaged;
        for (const auto& [link, named] : c.links)
            fs::create_symlink(named, link);
        const fs::path settings = c.links.front().first;
        const std::string suite = settings.stem().string();

        orv::test::PrintCapture capture;
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        store->setInteger(1, "added");

        const fs::path aside = c.target.parent_path() / (c.target.stem().string() + ".damaged-1.plist");
        EXPECT_EQ(contentsOf(aside), damaged);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder_.path() / (suite + ".damaged-1.plist"))));
        for (const auto& [link, named] : c.links) {
            std::error_code ec;
            EXPECT_EQ(fs::read_symlink(link, ec), named) << link << " stays a link";
        }
        EXPECT_EQ(onDisk(suite).size(), 1u);
        EXPECT_EQ(integerOnDisk(suite, "added"), 1);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("UserDefaults::save() : ERROR: Could not read the settings file " +
                                     settings.string() + ", keeping it as " + aside.string() + ". (",
                                 0),
                  0u)
            << lines[0];
    }
}

// A change made while the settings folder could not be read is written once it can be, and
// leaves the waiting list then: it used to stay there (the file unchanged, nothing was written)
// and came back over newer values the next time another process wrote the file.
TEST_F(UserDefaultsFiles, AChangeLeavesTheWaitingListOnceWritten)
{
    const std::string suite = "waiting list";
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);
    store->setInteger(2, "k");

    fs::permissions(folder_.path(), fs::perms::none);
    orv::test::runWithoutFilePrivileges([&] {
        store->setInteger(3, "k");
        EXPECT_EQ(store->integerForKey("k"), 3);
    });
    fs::permissions(folder_.path(), fs::perms::owner_all);
    EXPECT_EQ(integerOnDisk(suite, "k"), 2) << "not written while the folder could not be read";

    EXPECT_EQ(store->integerForKey("k"), 3);
    EXPECT_EQ(integerOnDisk(suite, "k"), 3) << "written at the next access";

    store->setInteger(4, "k");
    // Another process adds a key of its own.
    auto theirs = onDisk(suite);
    theirs.set("theirs", PropertyList(true));
    ASSERT_TRUE(PropertyList(theirs).writeToFile(fileOf(suite)));

    EXPECT_EQ(store->integerForKey("k"), 4);
    EXPECT_TRUE(store->boolForKey("theirs"));
    store->setInteger(5, "unrelated");
    EXPECT_EQ(integerOnDisk(suite, "k"), 4);
    EXPECT_TRUE(onDisk(suite).contains("theirs"));
}

// A value the file cannot hold is refused when set, with a line naming the key and the reason.
// It used to be stored, after which every write of the process failed unsaid: later sets and
// removes were answered but never reached the file.
TEST_F(UserDefaultsFiles, AValueTheFileCannotHoldIsRefusedAndTheOthersStayWritable)
{
    // 2^31 seconds after 2001-01-01 is 2069-01-19T03:14:08Z; the format holds 32-bit seconds.
    PropertyList::Dictionary holdingNul;
    holdingNul.set("inner", PropertyList("a\0b"s));
    const struct {
        const char* name;
        std::string key;
        PropertyList value;
        std::string reason;
    } cases[] = {
        {"date after 2069-01-19", "late", PropertyList(PropertyList::Date{2147483648.0}),
         "a date lies outside the format's range"},
        {"date before 1932-12-13", "early", PropertyList(PropertyList::Date{-2147483649.0}),
         "a date lies outside the format's range"},
        {"date with a fraction of a second", "fraction", PropertyList(PropertyList::Date{-0.75}),
         "a date holds a fraction of a second"},
        {"string holding a NUL", "text", PropertyList("x\0y"s), "a string holds a NUL character"},
        {"NUL deep inside", "nested", PropertyList(PropertyList::Array{PropertyList(holdingNul)}),
         "a string holds a NUL character"},
        {"key holding a NUL", "ke\0y"s, PropertyList(1), "a key holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("unwritable ") + c.name;
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        store->setInteger(1, "kept");
        store->setInteger(2, "removed later");

        orv::test::PrintCapture capture;
        store->setObject(c.value, c.key);
        std::string shownKey = c.key;
        if (const auto nul = shownKey.find('\0'); nul != std::string::npos)
            shownKey.replace(nul, 1, "\\0");
        const std::vector<std::string> expected{"UserDefaults::set() : ERROR: Not setting the key \"" + shownKey +
                                                "\": The data couldn’t be written because " + c.reason + "."};
        EXPECT_EQ(capture.lines(), expected);
        EXPECT_FALSE(store->objectForKey(c.key)) << "nothing stored";

        store->setInteger(3, "later");
        store->removeObjectForKey("removed later");
        const auto disk = onDisk(suite);
        EXPECT_EQ(disk.size(), 2u);
        EXPECT_TRUE(disk.contains("kept"));
        EXPECT_TRUE(disk.contains("later"));
        EXPECT_FALSE(disk.contains("removed later"));
        EXPECT_FALSE(disk.contains(c.key));
        EXPECT_EQ(capture.lines(), expected) << "no other line";
    }
    // Dates the format holds are stored, however far from today.
    const auto store = UserDefaults::initWithSuiteName("writable dates");
    ASSERT_TRUE(store);
    store->setObject(PropertyList(PropertyList::Date{2.1e9}), "2067");
    store->setObject(PropertyList(PropertyList::Date{-2.1e9}), "1934");
    EXPECT_EQ(onDisk("writable dates").size(), 2u);
}

// A value could make the file as a whole one its reader refuses: an array of 2,200,000 values, or
// data that made the file larger than 64 MiB, was written, every key read as absent after a
// restart and the next change moved the file aside as damaged, keeping only that change. Such a
// value is refused when set, with the usual line, and the limits are held for the whole file: a
// value that would just fit beside "kept" alone is refused beside a small "before". The other keys
// stay readable.
TEST_F(UserDefaultsFiles, AValueThatWouldMakeTheFileUnreadableIsRefused)
{
    // The reader counts every value but the keys: the file's dictionary, "kept", and the array
    // with its items; 2^21 in all may be read.
    const std::size_t itemsThatFitBesideKept = PropertyList::kMaxValues - 3;
    // A text as long as the file's other parts leave room for, beside "kept" alone.
    PropertyList::Dictionary alone;
    alone.set("kept", PropertyList(1));
    alone.set("refused", PropertyList(""));
    const std::size_t roomForText = PropertyList::kMaxBytes - PropertyList(alone).toXML().size();
    const std::string tooManyValues = "the property list would hold more than 2097152 values";
    const std::string tooLarge = "the property list would be larger than 67108864 bytes";
    const struct {
        const char* name;
        PropertyList before; // set and written first
        std::function<PropertyList()> refused;
        std::string reason;
    } cases[] = {
        {"an array that fits beside one key but not beside two", PropertyList(PropertyList::Array{PropertyList(0)}),
         [&] { return PropertyList(PropertyList::Array(itemsThatFitBesideKept, PropertyList(0))); }, tooManyValues},
        {"a text that fits beside one key but not beside two", PropertyList(std::string(100, 'b')),
         [&] { return PropertyList(std::string(roomForText, 'x')); }, tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suite = std::string("beyond the limits, ") + c.name;
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        store->setInteger(1, "kept");
        store->setObject(c.before, "before");

        orv::test::PrintCapture capture;
        store->setObject(c.refused(), "refused");
        const std::vector<std::string> expected{
            "UserDefaults::set() : ERROR: Not setting the key \"refused\": The data couldn’t be written because " +
            c.reason + "."};
        EXPECT_EQ(capture.lines(), expected);
        EXPECT_FALSE(store->objectForKey("refused")) << "nothing stored";
        store->setInteger(2, "later");
        EXPECT_EQ(capture.lines(), expected) << "no other line";

        // As after a restart: the file reads, with every other key.
        const auto disk = onDisk(suite);
        EXPECT_EQ(disk.size(), 3u);
        EXPECT_EQ(integerOnDisk(suite, "kept"), 1);
        EXPECT_EQ(integerOnDisk(suite, "later"), 2);
        ASSERT_TRUE(disk.find("before"));
        EXPECT_EQ(*disk.find("before"), c.before);
        EXPECT_FALSE(disk.contains("refused"));
    }
}

// A change is judged when set beside what the store knows of the file then: nothing while the
// file cannot be read (and less than it holds once another process has added to it). A text of
// 30 MiB set while a file of 36 MiB could not be read was taken and waited; once the file was read
// its write failed ("larger than 67108864 bytes"), and from then on every change, however small,
// was refused until the process ended. Such a change is dropped once the file is read, with the
// line a refusal when set gives; the changes that waited with it and those made later are written.
TEST_F(UserDefaultsFiles, AWaitingChangeTheFileCannotHoldIsDroppedOnceTheFileIsRead)
{
    const std::string suite = "dropped once read";
    const PropertyList large(std::string(std::size_t(36) << 20, 'x'));
    PropertyList::Dictionary file;
    file.set("large", large);
    ASSERT_TRUE(PropertyList(file).writeToFile(fileOf(suite)));
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);

    orv::test::PrintCapture capture;
    whileReadsFail(ReadFailure::noPermission, fileOf(suite), [&] {
        store->setInteger(1, "before");
        store->setValue(std::string(std::size_t(30) << 20, 'y'), "too much");
        store->setInteger(2, "after");
    });
    ASSERT_EQ(capture.lines().size(), 1u) << "the file cannot be read";
    EXPECT_FALSE(store->objectForKey("too much")); // the file is read here
    store->setInteger(3, "later");
    const std::vector<std::string> refused{
        "UserDefaults::set() : ERROR: Not setting the key \"too much\": The data couldn’t be written because the "
        "property list would be larger than 67108864 bytes."};
    const auto lines = capture.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), refused);
    EXPECT_EQ(store->integerForKey("later"), 3);
    const auto disk = onDisk(suite);
    EXPECT_EQ(disk.size(), 4u);
    ASSERT_TRUE(disk.find("large"));
    EXPECT_EQ(*disk.find("large"), large);
    EXPECT_EQ(integerOnDisk(suite, "before"), 1);
    EXPECT_EQ(integerOnDisk(suite, "after"), 2);
    EXPECT_EQ(integerOnDisk(suite, "later"), 3);
}

// Writers killed between making their temporary file and renaming it into place (40 of them left
// 10 whole copies of the settings) left those files for good. A writer that holds the suite's lock
// removes what earlier writes of its file left: regular files named as their temporary files are,
// once nothing has written them for a while (a writer that takes no lock, through another link to
// the file, may be at work on a fresh one); nothing of another suite, nothing else.
TEST_F(UserDefaultsFiles, TemporariesLeftByKilledWritersAreRemovedByTheNextWrite)
{
    const std::string suite = "killed writers";
    const fs::path folder = folder_.path();
    const std::string ours = "." + suite + ".plist.";
    auto temporaries = [&](const std::string& prefix) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (const auto name = entry.path().filename().string(); name.rfind(prefix, 0) == 0)
                names.insert(name);
        return names;
    };
    // As a killed writer leaves it (and as the others below), last written an hour ago.
    auto backdate = [](const fs::path& file) {
        const timespec anHourAgo{std::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
    };

    // A writer killed in the middle of its write, for real: a large value takes a while to write.
    const std::string large(std::size_t(24) << 20, 'x');
    std::set<std::string> killed;
    for (int attempt = 0; attempt < 20 && killed.empty(); ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            const auto store = UserDefaults::initWithSuiteName(suite);
            for (int i = 0;; ++i)
                store->setValue(large + std::to_string(i), "large");
        }
        ASSERT_GT(child, 0);
        while (temporaries(ours).empty())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        killed = temporaries(ours);
    }
    ASSERT_FALSE(killed.empty()) << "no writer was killed in the middle of its write";
    for (const auto& name : killed)
        backdate(folder / name);

    enum class Kind { file, folder, link, fifo };
    const struct {
        std::string name;
        Kind kind;
        bool old;
        bool removed;
    } others[] = {
        {ours + "Ab3dE9", Kind::file, true, true},
        {ours + "zzzzzz", Kind::file, true, true},
        {ours + "Fresh1", Kind::file, false, false}, // a writer may be at work on it
        {ours + "Folder", Kind::folder, true, false},
        {ours + "Link00", Kind::link, true, false},
        {ours + "Fifo00", Kind::fifo, true, false},
        {ours + "short", Kind::file, true, false}, // not a temporary file's name
        {ours + "7chars7", Kind::file, true, false},
        {ours + "ab-dEf", Kind::file, true, false},
        {".another suite.plist.Ab3dE9", Kind::file, true, false},
    };
    for (const auto& entry : others) {
        const fs::path path = folder / entry.name;
        switch (entry.kind) {
        case Kind::file:
            std::ofstream(path) << "settings";
            break;
        case Kind::folder:
            fs::create_directory(path);
            break;
        case Kind::link:
            fs::create_symlink(folder / "elsewhere", path);
            std::ofstream(folder / "elsewhere") << "kept";
            break;
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        }
        if (entry.old)
            backdate(path);
    }
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);
    store->setInteger(1, "after them");
    for (const auto& name : killed)
        EXPECT_FALSE(fs::exists(folder / name)) << name << ", the killed writer's";
    for (const auto& entry : others)
        EXPECT_EQ(!fs::exists(fs::symlink_status(folder / entry.name)), entry.removed) << entry.name;
    EXPECT_EQ(contentsOf(folder / "elsewhere"), "kept");
    EXPECT_EQ(integerOnDisk(suite, "after them"), 1);

    // Names cut to the same first bytes give their temporary files one name: while another file
    // of such a name is there, a write removes none of them; once it is gone, they go. (A name is
    // cut where its temporaries' names would pass the system's limit: a suite's from 242 bytes on.)
    const std::string first = "a suite whose name runs past 241 bytes, the first" + std::string(193, 'x');
    const std::string second = first + ".plis2"; // its file's name starts with all of first's that is kept
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{}).writeToFile(fileOf(second)));
    const std::string shared = platform::temporaryNamePrefix(first + ".plist");
    ASSERT_EQ(shared, platform::temporaryNamePrefix(second + ".plist"));
    std::ofstream(folder / (shared + "Whose1")) << "settings";
    backdate(folder / (shared + "Whose1"));
    const auto firstStore = UserDefaults::initWithSuiteName(first);
    firstStore->setInteger(1, "a");
    EXPECT_TRUE(fs::exists(folder / (shared + "Whose1")));
    fs::remove(fileOf(second));
    firstStore->setInteger(2, "a");
    EXPECT_FALSE(fs::exists(folder / (shared + "Whose1")));
}

// A suite's damaged file kept aside as "<name>.damaged-1.plist" shares its first 32 bytes with
// "<name>.plist" when the name runs to 31 bytes or more; temporary files were named from the first
// 32 bytes of their target's name, so from then on another name in the folder would give its
// temporaries the names of the suite's, and the leftovers of its killed writers stayed for good.
// Temporaries are named from the whole name where that fits the system's limit for a name.
TEST_F(UserDefaultsFiles, TemporariesOfALongNamedSuiteGoAfterADamagedFileWasKeptAside)
{
    for (const std::size_t length : {31, 34, 120, 244}) { // 244: the lock file's name is 255 bytes long
        SCOPED_TRACE(length);
        const std::string suite = "com.example.long " + std::string(length - 17, 'n');
        ASSERT_EQ(suite.size(), length);
        std::ofstream(fileOf(suite)) << "damaged";
        const auto store = UserDefaults::initWithSuiteName(suite);
        ASSERT_TRUE(store);
        orv::test::PrintCapture capture;
        store->setBool(true, "first");
        std::size_t keptAside = 0;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            keptAside += entry.path().filename().string().ends_with(".damaged-1.plist");
        ASSERT_EQ(keptAside, 1u);

        // A writer of the suite killed before its rename, an hour ago.
        const fs::path leftover = folder_.path() / (platform::temporaryNamePrefix(suite + ".plist") + "Killed");
        std::ofstream(leftover) << "a whole copy of the settings";
        const timespec anHourAgo{std::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
        store->setBool(true, "second");
        EXPECT_FALSE(fs::exists(leftover)) << "the killed writer's temporary stays";
        EXPECT_EQ(onDisk(suite).size(), 2u);
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            fs::remove(entry.path());
    }
}

// A damaged file kept aside and a write that then fails (a full disk) used to lose the value just
// set: the next access found no file and emptied the values. The value stays until a write that
// holds it succeeds, and the failure is said once.
TEST_F(UserDefaultsFiles, AValueSetStaysUntilAWriteHoldingItSucceeds)
{
    const orv::test::ScopedMask mask(022);
    const std::string suite = "damaged then full";
    const std::string damaged = "<plist><dict><key>a</key>";
    std::ofstream(fileOf(suite), std::ios::binary) << damaged;
    fs::permissions(fileOf(suite), kPrivate);
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);

    orv::test::PrintCapture capture;
    {
        FullDisk full;
        store->setInteger(7, "set while full");
        EXPECT_EQ(store->integerForKey("set while full"), 7);
        store->setBool(true, "also while full");
        EXPECT_EQ(store->dictionaryRepresentation().size(), 2u);
    }
    const fs::path aside = folder_.path() / (suite + ".damaged-1.plist");
    EXPECT_EQ(contentsOf(aside), damaged);
    EXPECT_FALSE(fs::exists(fileOf(suite)));
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("UserDefaults::save() : ERROR: Could not read the settings file " +
                                 fileOf(suite).string() + ", keeping it as " + aside.string() + ". (",
                             0),
              0u)
        << lines[0];
    const std::string failed = "UserDefaults::save() : ERROR: Could not write the settings file " +
                               fileOf(suite).string() + ", keeping the changes in memory. (";
    EXPECT_EQ(lines[1].rfind(failed, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(std::strerror(EFBIG)), std::string::npos) << lines[1];

    EXPECT_EQ(store->integerForKey("set while full"), 7);
    EXPECT_EQ(onDisk(suite).size(), 2u);
    EXPECT_EQ(integerOnDisk(suite, "set while full"), 7);
    EXPECT_EQ(capture.lines().size(), 2u) << "nothing more said once the write succeeded";
    EXPECT_EQ(fs::status(fileOf(suite)).permissions(), kPrivate) << "the file written at last takes the damaged one's mode";
}

// A private damaged file was kept aside and the write that was to replace it failed (a full
// disk): another process sharing the suite, finding no file, wrote one with a new file's mode
// (0644 here), and the retry here then kept that mode; the mode to take lived only in the memory
// of the process that kept the file aside, gone after a restart too. The newest damaged file kept
// aside gives its mode to a file written where there is none, whichever process writes it.
TEST_F(UserDefaultsFiles, APrivateDamagedFilesReplacementStaysPrivateWhicheverProcessWritesIt)
{
    const orv::test::ScopedMask mask(022);
    const std::string suite = "private damaged, written elsewhere";
    OtherWriter other(suite); // another process, or this one after a restart: it knows nothing of the suite
    std::ofstream(fileOf(suite), std::ios::binary) << "<plist><dict><key>a</key>";
    fs::permissions(fileOf(suite), kPrivate);
    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);
    orv::test::PrintCapture capture;
    {
        FullDisk full;
        store->setInteger(1, "here");
    }
    ASSERT_FALSE(fs::exists(fileOf(suite)));
    ASSERT_EQ(fs::status(folder_.path() / (suite + ".damaged-1.plist")).permissions(), kPrivate);

    ASSERT_EQ(other.change("there", 2), 2);
    EXPECT_EQ(fs::status(fileOf(suite)).permissions(), kPrivate) << "as the other process wrote it";
    EXPECT_EQ(store->integerForKey("here"), 1); // written here now
    EXPECT_EQ(integerOnDisk(suite, "here"), 1);
    EXPECT_EQ(integerOnDisk(suite, "there"), 2);
    EXPECT_EQ(fs::status(fileOf(suite)).permissions(), kPrivate) << "as written here after it";
}

// A settings file linked from elsewhere stays a link: the file it leads to gets the new settings
// and keeps its mode (it used to be replaced by a new, wider-readable file in place of the link).
TEST_F(UserDefaultsFiles, ALinkedSettingsFileIsWrittenThroughTheLink)
{
    const std::string suite = "linked";
    orv::test::TemporaryFolder elsewhere;
    const fs::path target = elsewhere.path() / "private.plist";
    writeTenKeys(suite);
    fs::rename(fileOf(suite), target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, fileOf(suite));

    const auto store = UserDefaults::initWithSuiteName(suite);
    ASSERT_TRUE(store);
    store->setInteger(42, "added");
    EXPECT_TRUE(fs::is_symlink(fileOf(suite)));
    const auto reread = PropertyList::fromFile(target);
    ASSERT_TRUE(reread && reread->asDictionary());
    EXPECT_EQ(reread->asDictionary()->size(), 11u);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(store->integerForKey("key 4"), 4);
}

// Everything a store shows: its own domain's keys, then the keys of its suites that it lacks. Each
// key used to be looked up among those taken before it, one by one: 64,000 keys took 16 s; then by
// the standard library's hash, which keys can be built to share (80,000 of them took a minute).
// Timed as reading is (PropertyListFuzz): the processor time for n keys and for 32n in one run, 32
// times as much for a linear listing, 1024 for a quadratic one.
TEST_F(UserDefaultsFiles, EverythingVisibleIsListedInTimeLinearInTheKeys)
{
    const auto plainKeys = [](int count) {
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back("key number " + std::to_string(1000000 + i));
        return keys;
    };
    const auto keysOfOneHash = [](int count) { return orv::test::keysOfOneStandardHash(std::size_t(count)); };
    const struct {
        const char* what;
        std::function<std::vector<std::string>(int)> keys;
        int n;
    } families[] = {
        {"plain keys", plainKeys, 1000},
        {"keys of one standard-library hash", keysOfOneHash, 250},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.what);
        // The own domain holds keys 0 … n−1 (value i), the suite keys n/2 … 3n/2−1 (value −i).
        const auto shortestListing = [&](int n) {
            const std::vector<std::string> keys = family.keys(n + n / 2);
            const std::string own = "listed " + std::to_string(n) + " " + family.what;
            const std::string suite = "listed suite " + std::to_string(n) + " " + family.what;
            std::vector<PropertyList::Dictionary::Entry> ownEntries, suiteEntries;
            for (int i = 0; i < n; ++i) {
                ownEntries.emplace_back(keys[i], PropertyList(i));
                suiteEntries.emplace_back(keys[n / 2 + i], PropertyList(-(n / 2 + i)));
            }
            const PropertyList ownFile(PropertyList::Dictionary::fromEntries(std::move(ownEntries)));
            const PropertyList suiteFile(PropertyList::Dictionary::fromEntries(std::move(suiteEntries)));
            EXPECT_TRUE(ownFile.writeToFile(fileOf(own)));
            EXPECT_TRUE(suiteFile.writeToFile(fileOf(suite)));
            const auto store = UserDefaults::initWithSuiteName(own);
            store->addSuiteNamed(suite);
            PropertyList::Dictionary listed = store->dictionaryRepresentation(); // the files are read here
            double shortest = std::numeric_limits<double>::infinity();
            // The shortest of several: the first runs of the larger size are slowed by memory they
            // use for the first time.
            for (int run = 0; run < 7; ++run) {
                const double start = threadSeconds();
                listed = store->dictionaryRepresentation();
                shortest = std::min(shortest, threadSeconds() - start);
            }
            std::vector<PropertyList::Dictionary::Entry> expected;
            for (int i = 0; i < n + n / 2; ++i)
                expected.emplace_back(keys[i], PropertyList(i < n ? i : -i));
            EXPECT_TRUE(listed == PropertyList::Dictionary::fromEntries(std::move(expected))) << "for n = " << n;
            return shortest;
        };
        const double small = shortestListing(family.n);
        const double large = shortestListing(32 * family.n);
        EXPECT_LT(large, 181 * small + 1e-3) << small << " s for n, " << large << " s for 32n";
        std::printf("listing n %s: %.6f s for n = %d, %.6f s for 32n\n", family.what, small, family.n, large);
    }
}
