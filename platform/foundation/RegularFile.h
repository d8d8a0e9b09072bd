#pragma once
// A file opened for reading the way files from hosts and plug-in folders must be: without
// blocking, and only when it is a regular file. A FIFO would hold the reader until a writer came,
// a device would feed it endless bytes (a terminal would become this process's own); all are
// refused at once. By default a link to a regular file is followed; see Options for the variants.
//
// Threads: any thread; each object is used by one thread at a time.

#include "platform/foundation/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class RegularFile {
public:
    enum class Failure {
        cannotOpen, // no such file, no permission …
        notRegular, // a folder, a FIFO, a device, a socket
    };

    struct Options {
        // False: a link at the path itself is not followed, and the open fails (ELOOP).
        bool followLink = true;
        // True: an empty file is made (mode 0666 less the umask) when nothing is at the path.
        bool create = false;
    };

    // Opens `path` for reading; none when it cannot be opened or is no regular file, with
    // `failure` saying which, and `reason` the system's text and `errorNumber` its number for a
    // failed open (no such file is only one reason among others: no permission, no descriptor
    // left). For no regular file `errorNumber` is EISDIR when it is a folder, else 0.
    // [any thread]
    static std::optional<RegularFile> open(const std::filesystem::path& path, Failure* failure = nullptr,
                                           std::string* reason = nullptr, int* errorNumber = nullptr)
    {
        return open(path, Options{}, failure, reason, errorNumber);
    }
    static std::optional<RegularFile> open(const std::filesystem::path& path, const Options& options,
                                           Failure* failure = nullptr, std::string* reason = nullptr,
                                           int* errorNumber = nullptr);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The descriptor, open for reading, owned by this object. [any thread]
    int descriptor() const { return descriptor_; }
    // The file's size when it was opened. [any thread]
    std::uint64_t size() const { return identity_.size; }
    // The identity of the file opened (not of whatever the path names later). [any thread]
    const FileIdentity& identity() const { return identity_; }
    // Reads up to `count` bytes from `offset` into `into`; the number read, fewer only where the
    // file ends or cannot be read first. `errorNumber` (when given) tells the two apart: 0 at the
    // end of the file, the system's error number when a read failed. [any thread]
    std::size_t readAt(void* into, std::size_t count, std::uint64_t offset, int* errorNumber = nullptr) const;

private:
    RegularFile(int descriptor, const FileIdentity& identity) : descriptor_(descriptor), identity_(identity) {}

    int descriptor_ = -1;
    FileIdentity identity_;
};

} // namespace platform
