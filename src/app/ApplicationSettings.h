#pragma once
// The container application's settings: the addresses of the help page and the information page.
//
// Both are read from the application's user defaults (keys "helpPageURL" and "infoPageURL"); when
// a key is not set, the address is the help page shipped in the application bundle's resources
// (Resources/help.html), so Help works without a network. The application never writes them.

#include "platform/foundation/Bundle.h"

#include <QUrl>

struct ApplicationSettings {
    QUrl helpPageURL;
    QUrl infoPageURL;

    // The settings as the user defaults give them, with the bundled page for what is not set.
    // [main thread]
    static ApplicationSettings load(const platform::Bundle& applicationBundle);
    // The bundled help page's address in `applicationBundle`. [any thread]
    static QUrl bundledHelpPage(const platform::Bundle& applicationBundle);
};

// The bundle this application runs from: the folder of its executable. [any thread]
platform::Bundle applicationBundle();
