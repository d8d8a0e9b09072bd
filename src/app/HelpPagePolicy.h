#pragma once
// What the help page lets its web view do, as decisions on addresses, with the lines each
// decision writes. The web view adapter (HelpViewController) asks these and prints the lines.
//
//   navigation action:   "navigationAction: " and the address; allowed for http, https, file and
//                        about:blank only (other schemes could reach local programs or data)
//   navigation response: "navigationResponse: " and the address; allowed when the address's path
//                        has no extension or the extension pdf or html, in any letter case
//   new window:          "createWebViewWith:" and the address; never opened

#include <QUrl>

#include <optional>
#include <string>
#include <vector>

struct PolicyDecision {
    bool allow = false;
    std::vector<std::string> lines;
};

class HelpPagePolicy {
public:
    // [any thread]
    static PolicyDecision navigationAction(const std::optional<QUrl>& url);
    // A response without an address is allowed: there is nothing to judge it by, and refusing it
    // would leave a page half-loaded. [any thread]
    static PolicyDecision navigationResponse(const std::optional<QUrl>& url);
    // Never opens a window. [any thread]
    static PolicyDecision newWindow(const std::optional<QUrl>& url);

    // The upper-cased extension of the address's path ("" when it has none). [any thread]
    static std::string pathExtension(const QUrl& url);
    // Whether the scheme is one the help page may navigate to. [any thread]
    static bool isAllowedScheme(const QUrl& url);
};
