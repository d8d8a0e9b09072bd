/*
 * Turns each web view question into a PolicyDecision. Its first line names the question, a second
 * line holds the address when there is one, and allow starts from a default that only a present
 * address can change.
 */
#include "src/app/HelpPagePolicy.h"

#include <QFileInfo>

namespace {

std::string addressText(const QUrl& url) { return url.toString().toStdString(); }

} // namespace

std::string HelpPagePolicy::pathExtension(const QUrl& url)
{
    // The last path component's suffix after its last dot; "a/b.tar.gz" gives "GZ", "/DYNAMICS/" none.
    const QString path = url.path();
    const QString last = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return last.mid(dot + 1).toUpper().toStdString();
}

bool HelpPagePolicy::isAllowedScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS:" passes. about:blank must match as a whole
    // address, so "about:help" is refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"))
        return true;
    return url == QUrl(QStringLiteral("about:blank"));
}

PolicyDecision HelpPagePolicy::navigationAction(const std::optional<QUrl>& url)
{
    PolicyDecision decision{true, {"navigationAction: "}};
    if (url) {
        decision.lines.push_back(addressText(*url));
        decision.allow = isAllowedScheme(*url);
    }
    return decision;
}

PolicyDecision HelpPagePolicy::navigationResponse(const std::optional<QUrl>& url)
{
    PolicyDecision decision{true, {"navigationResponse: "}};
    if (url) {
        decision.lines.push_back(addressText(*url));
        const std::string extension = pathExtension(*url);
        // "/guide.Pdf" gives "PDF" and is allowed; "/a.zip" gives "ZIP" and is refused.
        decision.allow = extension.empty() || extension == "PDF" || extension == "HTML";
    }
    return decision;
}

PolicyDecision HelpPagePolicy::newWindow(const std::optional<QUrl>& url)
{
    // The decision starts refused and nothing below changes it, whether or not there is an
    // address.
    PolicyDecision decision{false, {"createWebViewWith:"}};
    if (url)
        decision.lines.push_back(addressText(*url));
    return decision;
}
