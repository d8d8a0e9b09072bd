/*
 * Keeps the process's well-known folder locations in four optional URLs. Each lives in a
 * function-local static that is built empty on its first call and returned by reference, so
 * callers can read it or assign it. getPaths() fills the documents and resources entries from Qt's
 * documents location and the main bundle's resource path. It leaves an entry empty when there is
 * no location, and logs the outcome. ensureDirectoryExists() creates folder trees for local URLs
 * only.
 */
#include "src/common/Paths.h"

#include "src/common/Logging.h"

#include "platform/foundation/Bundle.h"

#include <QStandardPaths>

#include <filesystem>
#include <system_error>

std::optional<QUrl>& documentsURL()
{
    static std::optional<QUrl> url;
    return url;
}

std::optional<QUrl>& resourcesURL()
{
    static std::optional<QUrl> url;
    return url;
}

std::optional<QUrl>& sharedURLAudio()
{
    static std::optional<QUrl> url;
    return url;
}

std::optional<QUrl>& sharedURLMIDI()
{
    static std::optional<QUrl> url;
    return url;
}

bool ensureDirectoryExists(const QUrl& url)
{
    // A non-local URL keeps only its path part, and only for the existence check and the log line.
    const std::string path = url.isLocalFile() ? url.toLocalFile().toStdString() : url.path().toStdString();
    std::error_code ec;
    // An empty path skips the check and goes on to creation. Any existing entry at the path counts
    // as success, including a plain file.
    if (!path.empty() && std::filesystem::exists(path, ec))
        return true;
    if (!url.isLocalFile())
        ec = std::make_error_code(std::errc::operation_not_supported);
    else
        std::filesystem::create_directories(path, ec);
    if (!ec)
        return true;
    debugprint("ensureDirectoryExists() : ERROR: Creating required directory '" + path + "' failed: " + ec.message());
    return false;
}

void getPaths()
{
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // Only the first listed documents location is kept. An empty list leaves the entry empty.
    documentsURL() = documents.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(documents.first()));
    if (documentsURL())
        safeprint("AudioUnitViewController::getPaths() : Audio Unit's documents path is: " +
                  documentsURL()->toLocalFile().toStdString());
    else
        safeprint("AudioUnitViewController::getPaths() : ERROR: Audio Unit's documents path is nil.");

    // A bundle without a resources folder has no resource location.
    const std::filesystem::path resources = platform::Bundle::main().resourcePath();
    std::error_code ec;
    // A missing folder, or a failed check, gives false through ec rather than an exception, so the
    // entry is left empty.
    resourcesURL() = std::filesystem::is_directory(resources, ec)
                         ? std::optional<QUrl>(QUrl::fromLocalFile(QString::fromStdString(resources.string())))
                         : std::nullopt;
    if (resourcesURL())
        safeprint("AudioUnitViewController::getPaths() : Audio Unit's resources path is: " +
                  resourcesURL()->toLocalFile().toStdString());
    else
        safeprint("AudioUnitViewController::getPaths() : ERROR: Audio Unit's resources path is nil.");
}
