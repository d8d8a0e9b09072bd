#pragma once
// Looks at a bundle's library file before it is loaded. Loading maps the file and runs its
// initialisers inside this process, so only a regular file is accepted (a FIFO would block the
// loader for ever, a device would feed it endless bytes), and only a complete shared object of
// this machine's kind: a file cut short would fault when the loader touches the missing pages.
//
// The loader opens the library by its path, and a path may name another file a moment later (a
// link put in place of a folder on the way, a file renamed over it). So the file checked is held
// open until the loader has mapped it, and what the loader mapped is then compared with it.
//
// Threads: any thread but the render thread; no shared state.

#include "platform/foundation/RegularFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Nothing when the file may be handed to the loader; otherwise why not. [any thread]
std::optional<std::string> libraryFileProblem(const std::filesystem::path& file);

// True when `inner` (a real path) is `outer` (a real path) or lies under it. [any thread]
bool isInsideFolder(const std::filesystem::path& inner, const std::filesystem::path& outer);

// A file as the system's list of this process's mappings names it. Its device there is not always
// the one stat reports for the file (a btrfs subvolume, a file of an overlay).
struct MappedFileIdentity {
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long inode = 0;
    friend bool operator==(const MappedFileIdentity&, const MappedFileIdentity&) = default;
};

// One mapping of a file into this process: what the kernel has mapped there now, whatever the
// file's own headers say.
struct FileMapping {
    std::uintptr_t start = 0; // its first byte
    std::uintptr_t end = 0;   // one past its last byte
    bool readable = false;
    bool executable = false;
    MappedFileIdentity file;
};

// Every mapping of `file` into this process, in address order. [any thread but the render thread]
std::vector<FileMapping> mappingsOf(const MappedFileIdentity& file);

// True when the memory at `address` was mapped from `file`. [any thread but the render thread]
bool isMappedFrom(const MappedFileIdentity& file, const void* address);

// A library file opened at its real path, checked, and held open.
class CheckedLibraryFile {
public:
    // Opens `file`, a real path, and checks it as libraryFileProblem does; none, with `problem`
    // saying why, when it fails the check or is no longer at that real path (a link now in its
    // place or on the way to it). [any thread but the render thread]
    static std::optional<CheckedLibraryFile> open(const std::filesystem::path& file, std::string* problem);

    // True when the memory at `address` was mapped from this very file (by any of its names: a
    // hard link is the same file). [any thread but the render thread]
    bool isMappedAt(const void* address) const;
    // How the system's list of mappings names this file; none when the file cannot be mapped to
    // find out. [any thread but the render thread]
    std::optional<MappedFileIdentity> mappedIdentity() const;

private:
    explicit CheckedLibraryFile(RegularFile file) : file_(std::move(file)) {}

    RegularFile file_;
};

} // namespace platform
