#pragma once
// Looks at a bundle's library file before it is loaded. Loading maps the file and runs its
// initialisers inside this process, so only a regular file is accepted (a FIFO would block the
// loader for ever, a device would feed it endless bytes), and only a complete shared object of
// this machine's kind: a file cut short would fault when the loader touches the missing pages.
//
// Threads: any thread; no shared state.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Nothing when the file may be handed to the loader; otherwise why not. [any thread]
std::optional<std::string> libraryFileProblem(const std::filesystem::path& file);

// True when `inner` (a real path) is `outer` (a real path) or lies under it. [any thread]
bool isInsideFolder(const std::filesystem::path& inner, const std::filesystem::path& outer);

} // namespace platform
