/*
 * Finds the user's documents folder through Qt's standard locations and the plug-in's resources
 * folder through the bundle that holds this library. It logs both paths, or logs an error when
 * there is no audio unit. It also checks a typed file name against the documents folder.
 * decideFileName refuses any name that is not plain before touching the disk, then asks the
 * caller's fileExists callback whether the file is there.
 */
#include "src/interface/EditorPaths.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Print.h"

#include <QStandardPaths>

namespace EditorPaths {

std::filesystem::path documentsFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // An empty location list yields an empty path rather than an error.
    return folders.isEmpty() ? std::filesystem::path() : std::filesystem::path(folders.first().toStdString());
}

std::filesystem::path pluginResourcesFolder()
{
    // Inside a host the main bundle is the host's; the plug-in's own folder holds this library.
    static const int anchor = 0;
    // The static's address lies inside this library's image, so the lookup finds the plug-in's
    // bundle rather than the one of the process.
    const auto bundle = platform::Bundle::containing(&anchor);
    return (bundle ? *bundle : platform::Bundle::main()).resourcePath();
}

void setPaths(bool haveAudioUnit)
{
    if (!haveAudioUnit) {
        platform::print("Error: could not set paths, audio unit is nil.");
        return;
    }
    platform::print("Audio Unit's documents path is: " + documentsFolder().string());
    platform::print("Audio Unit's resources path is: " + pluginResourcesFolder().string());
}

FileNameDecision decideFileName(const std::string& typed, const std::string& defaultName,
                                const std::filesystem::path& documents,
                                const std::function<bool(const std::filesystem::path&)>& fileExists)
{
    // An empty typed name falls back to the default. A name of "../a" is refused for its "/", and
    // "a..b" is refused too, since any ".." counts.
    const std::string name = typed.empty() ? defaultName : typed;
    const bool plain = !name.empty() && name != "." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos && name.find("..") == std::string::npos;
    if (!plain)
        return {};
    const std::filesystem::path path = documents / name;
    // Without a callback nothing is probed, and the name counts as free.
    if (fileExists && fileExists(path))
        return {FileNameDecision::Kind::taken, path, path.filename().string()};
    return {FileNameDecision::Kind::free, path, {}};
}

} // namespace EditorPaths
