/*
 * Reads the help and information page addresses from the user defaults, and falls back to an
 * address built from the bundle's resource path for each one that is not set.
 */
#include "src/app/ApplicationSettings.h"

#include "platform/foundation/UserDefaults.h"

QUrl ApplicationSettings::bundledHelpPage(const platform::Bundle& applicationBundle)
{
    return QUrl::fromLocalFile(QString::fromStdString((applicationBundle.resourcePath() / "help.html").string()));
}

ApplicationSettings ApplicationSettings::load(const platform::Bundle& applicationBundle)
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const QUrl bundled = bundledHelpPage(applicationBundle);
    QUrl info = bundled;
    // The information page's fallback is the same bundled page, at its "about" fragment.
    info.setFragment(QStringLiteral("about"));
    return {defaults->URLForKey("helpPageURL").value_or(bundled), defaults->URLForKey("infoPageURL").value_or(info)};
}

platform::Bundle applicationBundle() { return platform::Bundle::main(); }
