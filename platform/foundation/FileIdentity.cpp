/*
 * Fills FileIdentity from stat results, casting device, inode, modification time and size to
 * fixed-width fields; at() looks at a path with stat, which follows links.
 */
#include "platform/foundation/FileIdentity.h"

#include <cerrno>

#include <sys/stat.h>

namespace platform {

FileIdentity FileIdentity::of(const struct ::stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                        static_cast<std::uint64_t>(info.st_size)};
}

std::optional<FileIdentity> FileIdentity::at(const std::filesystem::path& path, int* errorNumber)
{
    struct ::stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errorNumber)
            *errorNumber = errno;
        return std::nullopt;
    }
    // Zero on success, so a caller reusing one error variable never reads a stale errno.
    if (errorNumber)
        *errorNumber = 0;
    return of(info);
}

} // namespace platform
