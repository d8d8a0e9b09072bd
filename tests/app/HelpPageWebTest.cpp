// The help page in a real web engine, against a loopback server standing in for the web site and
// against the page shipped in the bundle: the policy lines, a refused page type that is never
// fetched, a new window that never opens, and the bundled page shown by loadHelpHtml().

#include "src/app/HelpViewController.h"

#include "tests/app/AppTestSupport.h"

#include "platform/foundation/Print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

namespace {

using Lines = std::vector<std::string>;
using namespace orv::test;

// A one-page PDF document with no content.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                        "trailer<</Root 1 0 R>>\n%%EOF\n";

// A tiny web site on the loopback interface: answers every GET with a page and remembers the paths.
class LoopbackSite : public QObject {
public:
    LoopbackSite()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }
    QStringList paths;

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
        if (words.size() < 2)
            return;
        const QString path = QString::fromLatin1(words[1]);
        paths << path;
        const bool pdf = path.endsWith(QLatin1String(".pdf"));
        const QByteArray body = pdf ? kPdf
                                    : "<html><head><title>" + path.toUtf8()
                + "</title></head><body><a id='htm' href='/page.htm'>htm</a></body></html>";
        socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: ") + (pdf ? "application/pdf" : "text/html")
                      + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                      + body);
        socket->disconnectFromHost();
    }
    QTcpServer server;
};

// The results of a page's finished loads, in order.
struct LoadResults {
    explicit LoadResults(QWebEnginePage* page)
    {
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool ok) { results.push_back(ok); });
    }
    bool isEmpty() const { return results.empty(); }
    bool takeFirst()
    {
        const bool first = results.front();
        results.erase(results.begin());
        return first;
    }
    void clear() { results.clear(); }
    std::vector<bool> results;
};

bool waitFor(const std::function<bool()>& condition, int milliseconds = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        drainMainQueue();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(HelpPageWeb, PoliciesInAWebEngineAgainstALoopbackSiteAndTheBundledPage)
{
    LoopbackSite site;
    PrintCapture capture;
    const platform::Bundle bundle(kAppBundle);
    const ApplicationSettings settings{site.url("/DYNAMICS/"), site.url("/")};
    HelpViewController page(settings, bundle);
    QWebEnginePage* web = page.webView()->page();
    LoadResults finished(web);

    // "ShowHelp" by default: the help address, judged by both policies.
    page.show();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(finished.takeFirst());
    EXPECT_EQ(web->title(), QStringLiteral("/DYNAMICS/"));
    const std::string help = site.url("/DYNAMICS/").toString().toStdString();
    EXPECT_EQ(capture.lines(), (Lines{"navigationAction: ", help, "navigationResponse: ", help}));

    // A link to a page type outside pdf and html is refused before it is fetched; the view stays.
    capture.clear();
    web->runJavaScript(QStringLiteral("document.getElementById('htm').click();"));
    const std::string htm = site.url("/page.htm").toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return capture.lines().size() >= 4; }));
    EXPECT_EQ(capture.lines(), (Lines{"navigationAction: ", htm, "navigationResponse: ", htm}));
    EXPECT_EQ(web->url(), site.url("/DYNAMICS/"));
    EXPECT_FALSE(site.paths.contains(QStringLiteral("/page.htm")));

    // A new window opens nothing.
    capture.clear();
    web->runJavaScript(QStringLiteral("window.open('/other.html');"));
    const std::string other = site.url("/other.html").toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return capture.lines().size() >= 2; }));
    EXPECT_EQ(capture.lines(), (Lines{"createWebViewWith:", other}));
    EXPECT_FALSE(site.paths.contains(QStringLiteral("/other.html")));

    // A PDF manual is allowed and shown.
    capture.clear();
    finished.clear();
    web->runJavaScript(QStringLiteral("location.href = '/manual.pdf';"));
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    const std::string pdf = site.url("/manual.pdf").toString().toStdString();
    EXPECT_EQ(capture.lines(), (Lines{"navigationAction: ", pdf, "navigationResponse: ", pdf}));
    EXPECT_TRUE(site.paths.contains(QStringLiteral("/manual.pdf")));
    EXPECT_EQ(web->url(), site.url("/manual.pdf"));

    // The information page of the site.
    capture.clear();
    finished.clear();
    page.navigateWeb();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(web->title(), QStringLiteral("/"));

    // The page shipped in the bundle, read and shown with its own address as base: no network.
    capture.clear();
    finished.clear();
    page.loadHelpHtml();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(finished.takeFirst());
    EXPECT_EQ(web->title(), QStringLiteral("Orv Zelk Pro Help"));
    EXPECT_TRUE(capture.lines().empty());

    // The bundled page as the default help address, the way the application opens it.
    capture.clear();
    finished.clear();
    HelpViewController bundled(ApplicationSettings::load(bundle), bundle);
    LoadResults bundledFinished(bundled.webView()->page());
    bundled.show();
    ASSERT_TRUE(waitFor([&] { return !bundledFinished.isEmpty(); }));
    EXPECT_TRUE(bundledFinished.takeFirst());
    EXPECT_EQ(bundled.webView()->page()->title(), QStringLiteral("Orv Zelk Pro Help"));
    const std::string file = ApplicationSettings::bundledHelpPage(bundle).toString().toStdString();
    EXPECT_EQ(capture.lines(), (Lines{"navigationAction: ", file, "navigationResponse: ", file}));
}

TEST(HelpPageWeb, ABundledPageThatCannotBeReadShowsNothingAndSaysWhy)
{
    // The kernel's view of this process's memory opens as a regular file and fails with an
    // input/output error at its first read.
    TemporaryFolder folder;
    const std::filesystem::path resources = folder.path() / "Broken.app" / "Resources";
    std::filesystem::create_directories(resources);
    std::filesystem::create_symlink("/proc/self/mem", resources / "help.html");
    const platform::Bundle bundle(folder.path() / "Broken.app");
    HelpViewController page(ApplicationSettings{QUrl("about:blank"), QUrl("about:blank")}, bundle);
    LoadResults finished(page.webView()->page());

    PrintCapture capture;
    page.loadHelpHtml();
    drainMainQueue();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "Input/output error");
    EXPECT_FALSE(waitFor([&] { return !finished.isEmpty(); }, 500)) << "a page cut short was shown";
}
