#pragma once
// Replaces a file's contents so that every reader, in this process or another, finds either the
// old file whole or the new one whole, and a failure leaves the old file as it was.
//
// The bytes go to a temporary file of their own in the same folder (a fresh name per write, so
// two threads or processes saving the same path never share one), are flushed to the disk, the
// file is closed with its error checked, renamed over the target, and the folder is flushed so
// the rename itself survives a crash. The temporary's name is the target's with a dot before it
// and a dot and six random characters after it; the target's name is cut short only where the
// whole would pass the system's limit for a name, so any target name can be written, and targets
// whose names are not cut never share the names of their temporaries.
//
// A target that is a symbolic link stays one: the file at the end of its chain of links is
// replaced, from a temporary file in that file's folder, so a settings file kept elsewhere and
// linked into place gets the new contents. A link whose target is missing has that target
// written when its folder exists (and fails like any write into a missing folder otherwise). The
// new file keeps the permission bits of the file it replaces (a private file stays private); a
// file that did not exist gets a new file's mode (0666 less the process's mask), or the mode the
// caller chooses (the settings store: that of the newest damaged file it kept aside).
//
// A writer killed before its rename leaves its temporary file behind; removeLeftOverTemporaries
// clears those of one target.
//
// Threads: any thread but the render thread (it writes files and waits for the disk).

#include "platform/foundation/FileIdentity.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Writes `bytes` as the new contents of `path` (of the file its links lead to). True on success,
// with `written` (when given) the identity of the file now at `path` as this write made it
// (taken from the file written, so a file another writer renames into place a moment later never
// passes for ours); false with `reason` (when given) the system's account of what failed, the
// old file untouched and no temporary file left behind. The one failure after the rename, a
// folder that cannot be flushed, leaves the new file in place (`written` filled) but not yet safe
// from a crash. `newFileMode` (when given) are the permission bits the file gets when there is no
// file to replace, exactly (the mask plays no part).
// [any thread but the render thread]
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* reason = nullptr,
                         FileIdentity* written = nullptr, std::optional<mode_t> newFileMode = std::nullopt);

// Removes the temporary files that writes of `path` (of the file its links lead to) left behind
// when they ended before their rename: regular files in that file's folder, named as
// writeFileAtomically names that file's temporaries, last written at least `untouchedFor` ago.
// Meant for a caller that holds what serialises the writers of `path` (the settings store's lock):
// a writer that takes no such lock (one writing the same file through another link, say) may be
// writing its temporary file now, and that file's recent time keeps it. Nothing is removed while
// the folder holds another name whose temporaries would be named alike (names cut to the same
// first bytes), nor anything but a regular file. The number of files removed.
// [any thread but the render thread]
std::size_t removeLeftOverTemporaries(const std::filesystem::path& path, std::chrono::seconds untouchedFor);

// The file a write of `path` replaces: `path` itself, or, when it names a symbolic link, the file
// at the end of its chain of links (a relative link read from its own folder; a missing target is
// named all the same, as the write would create it). None when a link cannot be read or the chain
// is longer than the system follows, with `errorNumber` (when given) the system's reason.
// [any thread but the render thread]
std::optional<std::filesystem::path> fileWrittenAt(const std::filesystem::path& path, int* errorNumber = nullptr);

// The name of the temporary file a write of `targetName` starts with: a dot, the name (cut to its
// first 247 bytes, never half a UTF-8 character, where a longer one would make the temporary's
// name longer than the system's limit of 255 bytes) and a dot; six random characters follow.
// [any thread]
std::string temporaryNamePrefix(std::string_view targetName);

} // namespace platform
