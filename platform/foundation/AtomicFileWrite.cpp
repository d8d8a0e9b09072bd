#include "platform/foundation/AtomicFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kNameAttempts = 100;
// As many links as the system itself follows in one path before it gives up (ELOOP).
constexpr int kMaxLinksFollowed = 40;

constexpr std::size_t kSuffixLength = 6;
// The most of a target's name a temporary's name holds: with the two dots and the suffix it stays
// within the system's limit for a name.
constexpr std::size_t kNamePrefixBytes = NAME_MAX - 2 - kSuffixLength;
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string randomSuffix()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kSuffixAlphabet.size() - 1);
    std::string suffix(kSuffixLength, '\0');
    for (char& c : suffix)
        c = kSuffixAlphabet[pick(generator)];
    return suffix;
}

bool fail(std::string* reason, const std::string& what, int errorNumber)
{
    if (reason)
        *reason = what + ": " + std::strerror(errorNumber);
    return false;
}

bool writeAll(int descriptor, std::string_view bytes, int& errorNumber)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            errorNumber = wrote < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Flushes the folder's entries, so that the rename is on the disk too. File systems that cannot
// flush a folder say EINVAL; that is no failure of the write.
bool syncFolder(const std::filesystem::path& folder, int& errorNumber)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        errorNumber = errno;
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
    if (!synced)
        errorNumber = errno;
    ::close(descriptor);
    return synced;
}

// The file a write of a path replaces: the path itself, or, when it names a symbolic link, the
// file at the end of its chain of links (a relative link read from its own folder). A link whose
// target is missing names that target: the write creates it when its folder exists.
struct ReplacedFile {
    std::filesystem::path path;
    std::optional<mode_t> permissions; // of the file there now; none when there is none yet
};

std::optional<ReplacedFile> fileReplacedBy(const std::filesystem::path& path, int& errorNumber)
{
    std::filesystem::path current = path;
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        struct ::stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return ReplacedFile{current, std::nullopt};
            errorNumber = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode))
            return ReplacedFile{current, info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)};
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            errorNumber = ec.value();
            return std::nullopt;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    errorNumber = ELOOP;
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> fileWrittenAt(const std::filesystem::path& path, int* errorNumber)
{
    int error = 0;
    auto replaced = fileReplacedBy(path, error);
    if (errorNumber)
        *errorNumber = error;
    if (!replaced)
        return std::nullopt;
    return std::move(replaced->path);
}

std::string temporaryNamePrefix(std::string_view targetName)
{
    std::size_t length = std::min(targetName.size(), kNamePrefixBytes);
    // Back up over continuation bytes so a cut never splits a character.
    if (length < targetName.size())
        while (length > 0 && (static_cast<unsigned char>(targetName[length]) & 0xC0) == 0x80)
            --length;
    return "." + std::string(targetName.substr(0, length)) + ".";
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* reason,
                         FileIdentity* written, std::optional<mode_t> newFileMode)
{
    int errorNumber = 0;
    // A link stays a link: what it leads to is replaced, from a temporary file in that folder (a
    // rename never crosses file systems), and keeps its permissions.
    const auto replaced = fileReplacedBy(path, errorNumber);
    if (!replaced)
        return fail(reason, "cannot follow the links of " + path.string(), errorNumber);
    const std::filesystem::path& target = replaced->path;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = temporaryNamePrefix(target.filename().string());

    // O_EXCL: a name another writer holds is never shared; the mode is the one a new file gets.
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < kNameAttempts && descriptor < 0; ++attempt) {
        temporary = folder / (prefix + randomSuffix());
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        errorNumber = descriptor < 0 ? errno : 0;
        if (descriptor < 0 && errorNumber != EEXIST)
            break;
    }
    if (descriptor < 0)
        return fail(reason, "cannot create a temporary file in " + folder.string(), errorNumber);

    auto abandon = [&](const std::string& what, int error) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(temporary.c_str());
        return fail(reason, what, error);
    };
    // The mask of the process narrows a new file's mode; a replaced file's own mode, or the one
    // named for a new file, is set exactly.
    const auto permissions = replaced->permissions ? replaced->permissions : newFileMode;
    if (permissions && ::fchmod(descriptor, *permissions & (S_IRWXU | S_IRWXG | S_IRWXO)) != 0)
        return abandon("cannot set the permissions of " + temporary.string(), errno);
    if (!writeAll(descriptor, bytes, errorNumber))
        return abandon("cannot write " + temporary.string(), errorNumber);
    if (::fsync(descriptor) != 0)
        return abandon("cannot flush " + temporary.string(), errno);
    struct ::stat info {};
    if (::fstat(descriptor, &info) != 0)
        return abandon("cannot look at " + temporary.string(), errno);
    // Some file systems report a failed write only when the file is closed.
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0)
        return abandon("cannot close " + temporary.string(), errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return abandon("cannot rename " + temporary.string() + " to " + target.string(), errno);
    if (written)
        *written = FileIdentity::of(info);
    if (!syncFolder(folder, errorNumber))
        return fail(reason, "cannot flush the folder " + folder.string(), errorNumber);
    return true;
}

std::size_t removeLeftOverTemporaries(const std::filesystem::path& path, std::chrono::seconds untouchedFor)
{
    int errorNumber = 0;
    const auto replaced = fileReplacedBy(path, errorNumber);
    if (!replaced)
        return 0;
    const std::filesystem::path folder =
        replaced->path.has_parent_path() ? replaced->path.parent_path() : std::filesystem::path(".");
    const std::string name = replaced->path.filename().string();
    const std::string prefix = temporaryNamePrefix(name);
    auto isTemporary = [&](std::string_view entry) {
        return entry.size() == prefix.size() + kSuffixLength && entry.starts_with(prefix) &&
               entry.substr(prefix.size()).find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
    };
    // Another name there whose temporaries start alike (a file, or the settings store's lock of
    // one): a temporary file could be its.
    auto namesAlike = [&](std::string_view entry) {
        if (entry == name || isTemporary(entry))
            return false;
        if (entry.ends_with(".lock") && entry.substr(0, entry.size() - 5) == name)
            return false;
        return temporaryNamePrefix(entry) == prefix ||
               (entry.ends_with(".lock") && temporaryNamePrefix(entry.substr(0, entry.size() - 5)) == prefix);
    };
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    for (std::filesystem::directory_iterator entries(folder, ec), end; !ec && entries != end; entries.increment(ec)) {
        const std::string entry = entries->path().filename().string();
        if (namesAlike(entry))
            return 0;
        if (isTemporary(entry))
            candidates.push_back(entries->path());
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::size_t removed = 0;
    for (const auto& candidate : candidates) {
        struct ::stat info {};
        if (::lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (now.tv_sec - info.st_mtim.tv_sec < untouchedFor.count())
            continue; // a writer may be at work on it (or its time lies in the future)
        if (::unlink(candidate.c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace platform
