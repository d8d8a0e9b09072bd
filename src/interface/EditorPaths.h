#pragma once
// The editor's folders: the user's documents folder and the plug-in's own resources folder, the
// latter found from the plug-in's library, whichever program loaded it. And the check of a file
// name the user typed for the documents folder.

#include <filesystem>
#include <functional>
#include <string>

namespace EditorPaths {

// The first documents folder of the user. [any thread]
std::filesystem::path documentsFolder();
// The Resources folder of the bundle whose library holds this code. [any thread]
std::filesystem::path pluginResourcesFolder();

// Logs both folders, or an error line when the editor has no audio unit yet. [main thread]
void setPaths(bool haveAudioUnit);

// What the file-name dialog does with a confirmed name.
struct FileNameDecision {
    enum class Kind {
        free,    // no file of that name: `path` is where it would go
        taken,   // a file exists at `path`: ask again proposing `proposedName`
        refused, // not a plain name inside the folder: nothing was probed
    };
    Kind kind = Kind::refused;
    std::filesystem::path path;
    std::string proposedName;
};

// `typed` (or `defaultName` when empty) as a file of `documents`. A name that could leave the
// folder or cut the path short (a "/", a NUL, "..", ".") is refused before anything is probed.
// [any thread]
FileNameDecision decideFileName(const std::string& typed, const std::string& defaultName,
                                const std::filesystem::path& documents,
                                const std::function<bool(const std::filesystem::path&)>& fileExists);

} // namespace EditorPaths
