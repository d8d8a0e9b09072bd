/*
 * Builds the help window: an exit button above a web view whose page sends every navigation
 * request back to this controller. When the program shows the window, viewWillAppear loads the
 * help or information address that prepareInfo chose. Each request then goes through the
 * navigation-action and navigation-response policies, and their lines are printed. The page that
 * loadHelpHtml sets itself is let through once without the policies. New-window requests are only
 * printed.
 */
#include "src/app/HelpViewController.h"

#include "platform/foundation/Print.h"

#include <QFile>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

using platform::print;

HelpWebPage::HelpWebPage(HelpViewController* controller, QObject* parent)
    : QWebEnginePage(parent)
    , controller_(controller)
{
}

bool HelpWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
    // controller_ is a QPointer, so once the controller is destroyed it reads as null and every
    // navigation is refused.
    return controller_ && controller_->acceptNavigation(url);
}

HelpViewController::HelpViewController(ApplicationSettings settings, platform::Bundle applicationBundle,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window)
    , settings_(std::move(settings))
    , applicationBundle_(std::move(applicationBundle))
{
    setObjectName(QStringLiteral("HelpViewController"));
    setWindowTitle(QStringLiteral("Orv Zelk Pro Help"));
    setWindowModality(Qt::WindowModal);
    // Closing, as Exit does, deletes this widget, and with it the web view and its page, which are
    // its children.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buttonExit_ = new QPushButton(QStringLiteral("Exit"), this);
    buttonExit_->setObjectName(QStringLiteral("buttonExit"));
    webView_ = new QWebEngineView(this);
    webView_->setObjectName(QStringLiteral("webView"));
    layout->addWidget(buttonExit_, 0, Qt::AlignLeft);
    layout->addWidget(webView_, 1);
    connect(buttonExit_, &QPushButton::clicked, this, &HelpViewController::onButtonExit);
    viewDidLoad();
}

HelpViewController::~HelpViewController() = default;

void HelpViewController::viewDidLoad()
{
    // The page is parented to the web view, so it is destroyed along with the view.
    auto* page = new HelpWebPage(this, webView_);
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { createWebViewWith(request.requestedUrl()); });
    // Manuals may be PDF documents; the web engine shows them only through its built-in viewer.
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    webView_->setPage(page);
}

void HelpViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events the window system reports, such as one after the window is restored, are
    // spontaneous and do not reload the page.
    if (!event->spontaneous())
        viewWillAppear();
}

void HelpViewController::viewWillAppear()
{
    // Any identifier other than these two loads nothing.
    if (identifier == "ShowHelp")
        loadHelpPdf();
    else if (identifier == "ShowInfo")
        navigateWeb();
}

void HelpViewController::loadHelpPdf() { webView_->load(settings_.helpPageURL); }

void HelpViewController::navigateWeb() { webView_->load(settings_.infoPageURL); }

void HelpViewController::loadHelpHtml()
{
    const auto path = applicationBundle_.pathForResource("help", "html");
    if (!path)
        return;
    QFile file(QString::fromStdString(path->string()));
    if (!file.open(QIODevice::ReadOnly)) {
        print(file.errorString().toStdString());
        return;
    }
    const QByteArray bytes = file.readAll();
    // A read that fails part way is no shorter page: show nothing rather than a page cut short.
    if (file.error() != QFileDevice::NoError) {
        print(file.errorString().toStdString());
        return;
    }
    const QString text = QString::fromUtf8(bytes);
    // Set just before setHtml, so that acceptNavigation lets the data-address navigation this
    // starts go through and then clears the flag.
    expectingOwnHtml_ = true;
    webView_->setHtml(text, QUrl::fromLocalFile(file.fileName()));
}

void HelpViewController::printLines(const PolicyDecision& decision)
{
    for (const auto& line : decision.lines)
        print(line);
}

bool HelpViewController::acceptNavigation(const QUrl& url)
{
    // Only a data-scheme request uses up the flag. A request with any other scheme leaves it set
    // and goes through the policies.
    if (expectingOwnHtml_ && url.scheme() == QLatin1String("data")) {
        expectingOwnHtml_ = false;
        return true;
    }
    return decideNavigationAction(url) && decideNavigationResponse(url);
}

bool HelpViewController::decideNavigationAction(const QUrl& url)
{
    const PolicyDecision decision = HelpPagePolicy::navigationAction(url);
    printLines(decision);
    return decision.allow;
}

bool HelpViewController::decideNavigationResponse(const QUrl& url)
{
    const PolicyDecision decision = HelpPagePolicy::navigationResponse(url);
    printLines(decision);
    return decision.allow;
}

void HelpViewController::createWebViewWith(const QUrl& url)
{
    // Leaving the request unanswered is how the web engine is told that no window opens.
    printLines(HelpPagePolicy::newWindow(url));
}

void HelpViewController::onButtonExit() { close(); }
