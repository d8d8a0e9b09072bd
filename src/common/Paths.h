#pragma once
// Well-known locations and the directory helper of the support library.

#include <QUrl>

#include <optional>

// The user's documents folder and the main bundle's resources; filled by getPaths(). Each is made
// on first use; they have no lock of their own. [main thread]
std::optional<QUrl>& documentsURL();
std::optional<QUrl>& resourcesURL();
// Shared audio and MIDI folders; nothing fills them. [main thread]
std::optional<QUrl>& sharedURLAudio();
std::optional<QUrl>& sharedURLMIDI();

// True when something exists at the directory's path on return (a plain file counts), creating the
// directory and its missing parents when needed; false, with a logged line, when that failed.
// [any thread]
bool ensureDirectoryExists(const QUrl& url);

// Fills documentsURL and resourcesURL and logs both. [main thread]
void getPaths();
