#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFileWrite.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/Print.h"
#include "platform/foundation/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// What reading a domain's file found.
struct DomainFileRead {
    enum class Outcome {
        values,  // the file's dictionary
        absent,  // no file: a domain without settings
        damaged, // a file that holds no settings dictionary; kept aside before a new one is written
        failed,  // the file could not be read now (no descriptor left, no permission, a failing
                 // disk); its settings are unknown, not gone
    };
    Outcome outcome = Outcome::failed;
    PropertyList::Dictionary values;
    FileIdentity identity; // of the file read (values, damaged)
    std::string reason;    // why it is damaged
};

// Reads a domain's file. Only a missing file is a file without settings; a regular file that was
// opened and read but holds no settings dictionary is damaged; anything else (no descriptor left,
// no permission, a failing disk, something that is no regular file and not ours to set aside)
// could not be read now. The identity is taken from the file read, so a file another process
// renames into place meanwhile is read next time.
DomainFileRead readDomainFile(const fs::path& path)
{
    DomainFileRead read;
    NSError error;
    FileIdentity opened{}; // left as it is unless a regular file opened (no such file has inode 0)
    auto list = PropertyList::fromFile(path, &error, &opened);
    read.identity = opened;
    if (!list) {
        if (error.code == NSFileReadNoSuchFileError)
            read.outcome = DomainFileRead::Outcome::absent;
        else if (opened != FileIdentity{} && error.code == NSFileReadCorruptFileError)
            read.outcome = DomainFileRead::Outcome::damaged;
        read.reason = error.localizedDescription;
        return read;
    }
    auto* dictionary = list->asDictionary();
    if (!dictionary) {
        read.outcome = DomainFileRead::Outcome::damaged;
        read.reason = "The file holds no dictionary.";
        return read;
    }
    read.outcome = DomainFileRead::Outcome::values;
    read.values = std::move(*dictionary);
    return read;
}

// The name of the `n`th damaged file of the file named `stem` + ".plist" kept aside,
// "<stem>.damaged-<n>.plist", the stem shortened when needed to stay within the system's limit for
// a name.
std::string keptAsideName(const std::string& stem, int n)
{
    const std::string tail = ".damaged-" + std::to_string(n) + ".plist";
    std::size_t keep = std::min(stem.size(), std::size_t(NAME_MAX) - tail.size());
    while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
        --keep; // never half a UTF-8 character
    return stem.substr(0, keep) + tail;
}

// Renames `path` to a name beside it that nothing holds yet, keptAsideName(); the new path, or
// none with `errorNumber` saying why.
std::optional<fs::path> moveAside(const fs::path& path, int& errorNumber)
{
    const std::string stem = path.stem().string();
    errorNumber = EEXIST;
    for (int n = 1; n < 1000 && errorNumber == EEXIST; ++n) {
        const fs::path candidate = path.parent_path() / keptAsideName(stem, n);
        // RENAME_NOREPLACE: a file kept aside earlier is never replaced.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        errorNumber = errno;
    }
    return std::nullopt;
}

// The permission bits a settings file written where there is none at `path` (at the end of its
// links) takes: those of the newest damaged file kept aside beside it (the last renamed), so a
// private file stays private whichever process writes the file in its place, this one after a
// failed write and a restart included; none (a new file's mode) when there is a file to replace
// or no damaged one.
std::optional<mode_t> modeForNewFile(const fs::path& path)
{
    const auto target = fileWrittenAt(path);
    struct ::stat info {};
    if (!target || ::lstat(target->c_str(), &info) == 0 || errno != ENOENT)
        return std::nullopt;
    const std::string stem = target->stem().string();
    const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
    std::optional<mode_t> mode;
    timespec newest{};
    std::error_code ec;
    for (fs::directory_iterator entries(folder, ec), end; !ec && entries != end; entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        const std::size_t tail = name.rfind(".damaged-");
        if (tail == std::string::npos || !name.ends_with(".plist"))
            continue;
        int n = 0;
        const char* digits = name.data() + tail + 9;
        const char* digitsEnd = name.data() + name.size() - 6;
        if (std::from_chars(digits, digitsEnd, n).ptr != digitsEnd || name != keptAsideName(stem, n))
            continue;
        if (::lstat(entries->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (!mode || info.st_ctim.tv_sec > newest.tv_sec ||
            (info.st_ctim.tv_sec == newest.tv_sec && info.st_ctim.tv_nsec > newest.tv_nsec)) {
            mode = info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
            newest = info.st_ctim;
        }
    }
    return mode;
}

// The lock that serialises the writers of one domain's file across processes: an advisory lock
// on "<file>.lock" beside the file, held from the read just before a write until the new file is
// in place. The lock file is never removed (two writers could then lock two different files).
// Readers take no lock: they find the old file whole or the new one.
class DomainFileLock {
public:
    // Waits until no other writer holds the lock; held() says whether it was had.
    explicit DomainFileLock(const fs::path& lockFile)
    {
        // Read-only is enough for an advisory lock, so a lock file without write permission works.
        // Opened without blocking, since a FIFO put in its place would hold every writer in the
        // open until something wrote to it; and only as this folder's own regular file, never
        // through a link (which could have it made or locked anywhere), so anything else there
        // is a lock that cannot be had.
        RegularFile::Failure failure{};
        int errorNumber = 0;
        std::string reason;
        file_ = RegularFile::open(lockFile, RegularFile::Options{.followLink = false, .create = true}, &failure,
                                  &reason, &errorNumber);
        if (!file_) {
            struct ::stat info {};
            const bool link =
                errorNumber == ELOOP && ::lstat(lockFile.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
            reason_ = failure == RegularFile::Failure::notRegular || link ? kNotRegular : reason;
            return;
        }
        // A writer that holds the lock is working: waiting for it is the serialisation (and one
        // that ends, however it ends, lets go of it).
        while (::flock(file_->descriptor(), LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            reason_ = std::strerror(errno);
            file_.reset();
            return;
        }
    }
    DomainFileLock(const DomainFileLock&) = delete;
    DomainFileLock& operator=(const DomainFileLock&) = delete;

    bool held() const { return file_.has_value(); }
    // Why the lock was not had.
    const std::string& reason() const { return reason_; }

private:
    static constexpr const char* kNotRegular = "Not a regular file";

    std::optional<RegularFile> file_; // closing it releases the lock
    std::string reason_;
};

// Why `settings` could not be written as a file that reads back, or nothing: the writer's own
// check of what it can write (NUL characters, dates outside the format's range, nesting too deep)
// and of the reader's limits for the file as a whole (values, bytes).
std::optional<std::string> unstorable(PropertyList::Dictionary settings)
{
    NSError error;
    if (PropertyList(std::move(settings)).serializedXML(&error))
        return std::nullopt;
    return error.localizedDescription;
}

// A temporary file of a write of the settings file that nothing has written for this long was
// left by a writer that ended before its rename: writers under the domain's lock finish theirs
// at once, and a writer without it keeps its file's time recent while it works.
constexpr std::chrono::seconds kLeftOverAfter{600};

// Whether a key's value is the same in two reads, as the store tells whether another process
// changed it: as ==, but a real that is not a number is the same as another (== finds a NaN equal
// to nothing, so a key holding one looked changed by every process that wrote the file).
bool sameValue(const PropertyList& a, const PropertyList& b)
{
    if (a.kind() != b.kind())
        return false;
    if (const auto* real = a.asReal())
        return *real == *b.asReal() || (std::isnan(*real) && std::isnan(*b.asReal()));
    if (const auto* array = a.asArray())
        return std::equal(array->begin(), array->end(), b.asArray()->begin(), b.asArray()->end(),
                          [](const PropertyList& x, const PropertyList& y) { return sameValue(x, y); });
    if (const auto* dictionary = a.asDictionary())
        return std::equal(
            dictionary->begin(), dictionary->end(), b.asDictionary()->begin(), b.asDictionary()->end(),
            [](const auto& x, const auto& y) { return x.first == y.first && sameValue(x.second, y.second); });
    return a == b;
}

bool sameValue(const std::optional<PropertyList>& a, const std::optional<PropertyList>& b)
{
    return a && b ? sameValue(*a, *b) : a.has_value() == b.has_value();
}

// A key as a line can show it: a NUL character written as \0.
std::string printableKey(const std::string& key)
{
    std::string text;
    for (const char c : key)
        text += c == '\0' ? std::string("\\0") : std::string(1, c);
    return text;
}

} // namespace

// One domain's values, shared by every store object of that domain in the process and kept in
// step with its file.
//
// The file is read again whenever it is no longer the file last read or written (another
// process replaced or changed it, or the configuration folder moved). A read that fails is no
// read of an empty file: the store keeps what it knew, reads again on the next access and
// writes nothing until a read succeeds. A file that holds no settings is kept aside under a new
// name before a new file is written over it.
//
// Every change waits in a list until a write that holds it has succeeded: the values are always
// what the file held when last read with the waiting changes on top, so whatever a read finds
// (another process's keys, no file at all after a damaged one was kept aside) the changes made
// here stay. A write takes the domain's file lock, reads the file again if another process wrote
// it meanwhile, puts the waiting changes on what it holds and replaces it; only then do they
// leave the list. While they wait, each access tries again.
//
// Of two writers' changes of one key the later one wins, as when both could write at once: a
// waiting change remembers when it was made and what this store last knew the file to hold for
// its key, and a file read later that holds something else there, written after the change was
// made, holds another process's later change, which the waiting one yields to.
class UserDefaults::Domain {
public:
    explicit Domain(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    std::optional<PropertyList> get(const std::string& key)
    {
        std::lock_guard lock(mutex_);
        bringInStep();
        if (const auto* value = values_.find(key))
            return *value;
        return std::nullopt;
    }

    void set(const std::string& key, std::optional<PropertyList> value)
    {
        std::lock_guard lock(mutex_);
        const bool current = refresh();
        // A value the file cannot hold would stop every later write, and one that makes the file
        // more than its reader takes (values, bytes) would have it read as damaged at the next
        // start, every key lost with it: neither is stored.
        if (value && refusedBeside(values_, key, *value))
            return;
        auto baseline = knownInFile(key);
        // Removing a key the file does not hold changes nothing; unless the file could not be
        // read, when it may hold it.
        if (apply(key, value) || !current)
            wait(key, std::move(value), std::move(baseline));
        if (!current)
            reportUnreadable();
        else if (!unsaved_.empty())
            save();
    }

    PropertyList::Dictionary snapshot()
    {
        std::lock_guard lock(mutex_);
        bringInStep();
        return values_;
    }

private:
    // What the values were read from (or last written to): the file's path, and its identity
    // when there was a file.
    struct Source {
        fs::path path;
        std::optional<FileIdentity> file;
        bool operator==(const Source&) const = default;
    };

    // A change not yet in a file written.
    struct WaitingChange {
        std::string key;
        std::optional<PropertyList> value; // none: the key removed
        timespec madeAt{};                 // on the realtime clock, which file times are taken from
        std::optional<PropertyList> baseline; // what this store last knew the file to hold for the key
    };

    // What could not be done last, so that a failure that lasts is said once.
    enum class Failure { none, read, lock, write };

    // Whether `settings` with `key` set to `value` could not be written as a file that reads back;
    // the refusal is said in a line naming the key.
    static bool refusedBeside(PropertyList::Dictionary settings, const std::string& key, const PropertyList& value)
    {
        settings.set(key, value);
        const auto problem = unstorable(std::move(settings));
        if (problem)
            print("UserDefaults::set() : ERROR: Not setting the key \"" + printableKey(key) + "\": " + *problem);
        return problem.has_value();
    }

    // Applies one change to the values; false when it changed nothing (removing a missing key).
    bool apply(const std::string& key, const std::optional<PropertyList>& value)
    {
        if (value) {
            values_.set(key, *value);
            return true;
        }
        return values_.remove(key);
    }

    // What this store last knew the file to hold for `key`: the values show it unless a change of
    // the key waits, which remembers it.
    std::optional<PropertyList> knownInFile(const std::string& key) const
    {
        for (const auto& change : unsaved_)
            if (change.key == key)
                return change.baseline;
        if (const auto* value = values_.find(key))
            return *value;
        return std::nullopt;
    }

    // Puts a change on the waiting list; it replaces an earlier change of the same key, so a list
    // kept while writes fail grows with the keys changed, not with the changes.
    void wait(const std::string& key, std::optional<PropertyList> value, std::optional<PropertyList> baseline)
    {
        WaitingChange change{key, std::move(value), {}, std::move(baseline)};
        ::clock_gettime(CLOCK_REALTIME, &change.madeAt);
        std::erase_if(unsaved_, [&](const WaitingChange& earlier) { return earlier.key == key; });
        unsaved_.push_back(std::move(change));
    }

    // Reads the file when it changed, then writes the changes still waiting.
    void bringInStep()
    {
        if (!refresh()) {
            if (!unsaved_.empty())
                reportUnreadable();
            return;
        }
        if (!unsaved_.empty())
            save();
    }

    // Brings the values in step with the file (the waiting changes on top, but for those that
    // yield to a later change made elsewhere); false when the file could not be read, with the
    // values as they were and `unreadable_` saying why.
    bool refresh()
    {
        const fs::path path = fileForDomain(name_);
        int errorNumber = 0;
        const auto identity = FileIdentity::at(path, &errorNumber);
        if (!identity && errorNumber != ENOENT) {
            unreadable_ = std::strerror(errorNumber);
            return false;
        }
        if (source_ && *source_ == Source{path, identity})
            return readWorked();

        DomainFileRead read = readDomainFile(path);
        switch (read.outcome) {
        case DomainFileRead::Outcome::failed:
            unreadable_ = std::move(read.reason);
            return false;
        case DomainFileRead::Outcome::absent:
            values_ = {};
            source_ = Source{path, std::nullopt};
            damaged_.reset();
            break;
        case DomainFileRead::Outcome::values:
            values_ = std::move(read.values);
            source_ = Source{path, read.identity};
            damaged_.reset();
            break;
        case DomainFileRead::Outcome::damaged:
            values_ = {};
            source_ = Source{path, read.identity};
            damaged_ = Damaged{read.identity, std::move(read.reason)};
            break;
        }
        const bool settingsRead = read.outcome == DomainFileRead::Outcome::values;
        std::erase_if(unsaved_, [&](WaitingChange& change) {
            const auto* found = values_.find(change.key);
            std::optional<PropertyList> inFile = found ? std::optional(*found) : std::nullopt;
            if (settingsRead && !sameValue(inFile, change.baseline) && writtenAfter(read.identity, change.madeAt))
                return true; // the file's value is the later one
            change.baseline = std::move(inFile);
            apply(change.key, change.value);
            return false;
        });
        if (!unsaved_.empty() && unstorable(values_))
            dropChangesTheFileCannotHold();
        return readWorked();
    }

    // A change is judged at set() beside what the store then knew of the file: nothing, when it
    // could not be read; less than it holds now, when another process has added to it since. One
    // that with what the file holds would make a file the reader refuses, which would never be
    // written and have every later change refused, is dropped once the file is read, with the line
    // a refusal at set() gives. The changes are taken off the file's values (each key back to what
    // the file holds) and put on again in the order they were made, each judged as set() would.
    void dropChangesTheFileCannotHold()
    {
        for (const auto& change : unsaved_)
            apply(change.key, change.baseline);
        std::erase_if(unsaved_, [&](const WaitingChange& change) {
            if (change.value && refusedBeside(values_, change.key, *change.value))
                return true;
            apply(change.key, change.value);
            return false;
        });
    }

    // Whether the file was last modified after `moment`.
    static bool writtenAfter(const FileIdentity& file, const timespec& moment)
    {
        return file.modifiedSeconds > moment.tv_sec ||
               (file.modifiedSeconds == moment.tv_sec && file.modifiedNanoseconds > moment.tv_nsec);
    }

    // A read that works ends a failure to read: the next one is said again.
    bool readWorked()
    {
        if (reported_ == Failure::read)
            reported_ = Failure::none;
        return true;
    }

    void reportUnreadable()
    {
        report(Failure::read, "UserDefaults::save() : ERROR: Could not read the settings file " +
                                  fileForDomain(name_).string() + ", keeping the changes in memory. (" + unreadable_ +
                                  ")");
    }

    // Writes the values with the waiting changes, under the domain's file lock; the changes leave
    // the waiting list only when the new file is in place.
    void save()
    {
        const fs::path path = fileForDomain(name_);
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        const fs::path lockFile = path.string() + ".lock";
        DomainFileLock lock(lockFile);
        if (!lock.held()) {
            report(Failure::lock, "UserDefaults::save() : ERROR: Could not lock the settings file " + path.string() +
                                      ", keeping the changes in memory. (" + lockFile.string() + ": " +
                                      lock.reason() + ")");
            return;
        }
        // Another process may have written since the last read: its keys are read under the lock,
        // so none is written over.
        if (!refresh()) {
            reportUnreadable();
            return;
        }
        if (unsaved_.empty())
            return; // every change yielded to a later one the file holds
        if (damaged_ && !keepDamagedFileAside(path))
            return; // the values stay in memory; the damaged file is not written over
        // Under the lock no other writer of this store is at work: temporary files of earlier
        // writes that were killed before their rename (each a whole copy of the settings) go.
        removeLeftOverTemporaries(path, kLeftOverAfter);
        NSError refused;
        const auto xml = PropertyList(values_).serializedXML(&refused);
        std::string reason = refused.localizedDescription;
        FileIdentity written;
        if (!xml || !writeFileAtomically(path, *xml, &reason, &written, modeForNewFile(path))) {
            report(Failure::write, "UserDefaults::save() : ERROR: Could not write the settings file " + path.string() +
                                       ", keeping the changes in memory. (" + reason + ")");
            return;
        }
        source_ = Source{path, written};
        unsaved_.clear();
        reported_ = Failure::none;
    }

    void report(Failure failure, const std::string& line)
    {
        if (std::exchange(reported_, failure) != failure)
            print(line);
    }

    // Moves the damaged file out of the way under a new name, with a line saying where; true when
    // the path is free for a new file. A file reached through links is kept beside itself, at the
    // end of the links, and the links stay: the new file is written through them.
    bool keepDamagedFileAside(const fs::path& path)
    {
        const Damaged damaged = *std::exchange(damaged_, std::nullopt);
        // Replaced since it was read: not the damaged file any more.
        if (FileIdentity::at(path) != damaged.file)
            return true;
        int errorNumber = 0;
        const auto target = fileWrittenAt(path, &errorNumber);
        // (The new file takes the mode of the one kept aside: modeForNewFile.)
        const auto aside = target ? moveAside(*target, errorNumber) : std::nullopt;
        if (!aside) {
            print("UserDefaults::save() : ERROR: Could not read the settings file " + path.string() +
                  " nor keep it aside, not writing it. (" + damaged.reason + " " + std::strerror(errorNumber) + ")");
            damaged_ = damaged;
            return false;
        }
        print("UserDefaults::save() : ERROR: Could not read the settings file " + path.string() + ", keeping it as " +
              aside->string() + ". (" + damaged.reason + ")");
        return true;
    }

    struct Damaged {
        FileIdentity file;
        std::string reason;
    };

    const std::string name_;
    std::mutex mutex_;
    PropertyList::Dictionary values_;
    std::optional<Source> source_; // none until a read succeeded
    std::optional<Damaged> damaged_;
    // Changes not yet in a file written, one per key, the latest last.
    std::vector<WaitingChange> unsaved_;
    std::string unreadable_; // why the file could not be read last
    Failure reported_ = Failure::none;
};

namespace {

bool isUsableDomainName(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::shared_ptr<UserDefaults::Domain> domainNamed(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<UserDefaults::Domain>> domains;
    std::lock_guard lock(mutex);
    auto& domain = domains[name];
    if (!domain)
        domain = std::make_shared<UserDefaults::Domain>(name);
    return domain;
}

std::string standardDomainName()
{
    const Bundle bundle = Bundle::main();
    if (auto info = bundle.infoDictionary())
        if (auto* dictionary = info->asDictionary())
            if (auto* identifier = dictionary->find("CFBundleIdentifier"))
                if (auto* text = identifier->asString(); text && isUsableDomainName(*text))
                    return *text;
    const std::string executable = Bundle::executablePath().filename().string();
    return isUsableDomainName(executable) ? executable : std::string("orv-defaults");
}

std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The leading number of a text, as the platform's text-to-number conversions read it.
double leadingNumber(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

std::int64_t leadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool textIsTrue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace

UserDefaults::UserDefaults(std::shared_ptr<Domain> domain) : domain_(std::move(domain)) {}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults()
{
    static const std::shared_ptr<UserDefaults> standard(new UserDefaults(domainNamed(standardDomainName())));
    return standard;
}

std::shared_ptr<UserDefaults> UserDefaults::initWithSuiteName(const std::string& suiteName)
{
    if (!isUsableDomainName(suiteName))
        return nullptr;
    return std::shared_ptr<UserDefaults>(new UserDefaults(domainNamed(suiteName)));
}

fs::path UserDefaults::fileForDomain(const std::string& domainName)
{
    fs::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        folder = fs::path(home) / ".config";
    else
        folder = fs::temp_directory_path();
    return folder / (domainName + ".plist");
}

void UserDefaults::addSuiteNamed(const std::string& suiteName)
{
    if (!isUsableDomainName(suiteName))
        return;
    auto suite = domainNamed(suiteName);
    std::lock_guard lock(mutex_);
    if (suite == domain_)
        return;
    for (const auto& existing : suites_)
        if (existing == suite)
            return;
    suites_.push_back(std::move(suite));
}

std::vector<std::shared_ptr<UserDefaults::Domain>> UserDefaults::searchList() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Domain>> list{domain_};
    list.insert(list.end(), suites_.begin(), suites_.end());
    return list;
}

void UserDefaults::setObject(std::optional<PropertyList> value, const std::string& key)
{
    domain_->set(key, std::move(value));
}

void UserDefaults::setValue(std::optional<std::string> value, const std::string& key)
{
    setObject(value ? std::optional<PropertyList>(PropertyList(std::move(*value))) : std::nullopt, key);
}

void UserDefaults::setInteger(std::int64_t value, const std::string& key)
{
    setObject(PropertyList(value), key);
}

void UserDefaults::setFloat(float value, const std::string& key)
{
    setObject(PropertyList(static_cast<double>(value)), key);
}

void UserDefaults::setBool(bool value, const std::string& key)
{
    setObject(PropertyList(value), key);
}

void UserDefaults::setURL(std::optional<QUrl> value, const std::string& key)
{
    if (!value) {
        setObject(std::nullopt, key);
        return;
    }
    setObject(PropertyList(value->toString(QUrl::FullyEncoded).toStdString()), key);
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    setObject(std::nullopt, key);
}

std::optional<PropertyList> UserDefaults::objectForKey(const std::string& key) const
{
    for (const auto& domain : searchList())
        if (auto value = domain->get(key))
            return value;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return std::nullopt;
    if (const auto* text = value->asString())
        return *text;
    if (const auto* integer = value->asInteger())
        return std::to_string(*integer);
    if (const auto* real = value->asReal())
        return numberText(*real);
    if (const auto* boolean = value->asBoolean())
        return *boolean ? "1" : "0";
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return 0;
    if (const auto* integer = value->asInteger())
        return *integer;
    if (const auto* real = value->asReal()) {
        // Truncated toward zero; out-of-range and NaN values give 0 rather than undefined behaviour.
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18)
            return 0;
        return static_cast<std::int64_t>(*real);
    }
    if (const auto* boolean = value->asBoolean())
        return *boolean ? 1 : 0;
    if (const auto* text = value->asString())
        return leadingInteger(*text);
    return 0;
}

float UserDefaults::floatForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return 0.0f;
    if (auto number = value->numberValue())
        return static_cast<float>(*number);
    if (const auto* text = value->asString())
        return static_cast<float>(leadingNumber(*text));
    return 0.0f;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return false;
    if (auto number = value->numberValue())
        return *number != 0.0;
    if (const auto* text = value->asString())
        return textIsTrue(*text);
    return false;
}

std::optional<QUrl> UserDefaults::URLForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->empty())
        return std::nullopt;
    if (text->front() == '/')
        return QUrl::fromLocalFile(QString::fromStdString(*text));
    if (text->front() == '~') {
        const char* home = std::getenv("HOME");
        if (home && (text->size() == 1 || (*text)[1] == '/'))
            return QUrl::fromLocalFile(QString::fromStdString(home + text->substr(1)));
        return std::nullopt;
    }
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        return url;
    return std::nullopt;
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::vector<PropertyList::Dictionary> snapshots;
    for (const auto& domain : searchList())
        snapshots.push_back(domain->snapshot());
    if (snapshots.size() == 1)
        return std::move(snapshots.front());
    // The first domain that holds a key gives its value. Keys are looked up in order, not among
    // those taken so far one by one (64,000 keys took 16 s), nor by a hash without a seed, which
    // keys from a file can be built to share.
    std::size_t total = 0;
    for (const auto& snapshot : snapshots)
        total += snapshot.size();
    std::vector<PropertyList::Dictionary::Entry> entries;
    entries.reserve(total);
    std::set<std::string_view> taken; // the keys in the snapshots, which stay in place
    for (auto& snapshot : snapshots)
        for (auto& [key, value] : snapshot)
            if (taken.insert(key).second)
                entries.emplace_back(key, std::move(value));
    return PropertyList::Dictionary::fromEntries(std::move(entries));
}

} // namespace platform
