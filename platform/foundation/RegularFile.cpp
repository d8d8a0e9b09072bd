/*
 * Opens a path read-only without blocking, then checks with fstat on the opened descriptor that it
 * is a regular file, closing it otherwise. The object owns the descriptor and the identity taken
 * from that same stat. A move hands the descriptor over and leaves -1 behind, which the destructor
 * and move assignment skip.
 */
#include "platform/foundation/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<RegularFile> RegularFile::open(const std::filesystem::path& path, const Options& options,
                                             Failure* failure, std::string* reason, int* errorNumber)
{
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
    // O_NOCTTY: a terminal opened by mistake does not become this process's own before it is refused.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (options.followLink ? 0 : O_NOFOLLOW)
                      | (options.create ? O_CREAT : 0);
    // The mode counts only when O_CREAT makes the file, less the umask.
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        const int openError = errno;
        if (failure)
            *failure = Failure::cannotOpen;
        if (reason)
            *reason = std::strerror(openError);
        if (errorNumber)
            *errorNumber = openError;
        return std::nullopt;
    }
    struct stat info {};
    // Taken from the descriptor, not the path, so the type checked is that of the file opened.
    if (::fstat(descriptor, &info) != 0) {
        // Copied before close, which may change errno.
        const int statError = errno;
        ::close(descriptor);
        if (failure)
            *failure = Failure::cannotOpen;
        if (reason)
            *reason = std::strerror(statError);
        if (errorNumber)
            *errorNumber = statError;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        if (failure)
            *failure = Failure::notRegular;
        if (errorNumber)
            *errorNumber = S_ISDIR(info.st_mode) ? EISDIR : 0;
        return std::nullopt;
    }
    return RegularFile(descriptor, FileIdentity::of(info));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), identity_(other.identity_)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    // Without this check a self-move would close the descriptor it keeps.
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        identity_ = other.identity_;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::size_t RegularFile::readAt(void* into, std::size_t count, std::uint64_t offset, int* errorNumber) const
{
    auto* bytes = static_cast<char*>(into);
    std::size_t filled = 0;
    int readError = 0;
    while (filled < count) {
        // Resumes at offset + filled after a short read. For example, with count 100 and 60 bytes
        // left, the first pread gives 60 and the next gives 0, so it returns 60 with errorNumber
        // 0.
        const ssize_t got = ::pread(descriptor_, bytes + filled, count - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            readError = errno;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (errorNumber)
        *errorNumber = readError;
    return filled;
}

} // namespace platform
