#pragma once
// What tells one version of a file from another without reading it: the file itself (device and
// inode: a file renamed into place is a new one, whatever its time and size) and its modification
// time and size (a file written in place). Two processes sharing a file compare these to learn
// whether the other has written it since.
//
// Threads: any thread; plain values.

#include <cstdint>
#include <filesystem>
#include <optional>

struct stat;

namespace platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t size = 0;

    // The identity `stat`, `fstat` or `lstat` filled in. [any thread]
    static FileIdentity of(const struct ::stat& info);
    // The identity of the file at `path` (a link is followed); none when it cannot be looked at,
    // with `errorNumber` (when given) the system's reason, ENOENT when there is no file. [any thread]
    static std::optional<FileIdentity> at(const std::filesystem::path& path, int* errorNumber = nullptr);

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace platform
