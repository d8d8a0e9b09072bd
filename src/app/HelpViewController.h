#pragma once
// The help page: a web view that shows the product's help page ("ShowHelp") or the information
// page ("ShowInfo"), keeps its browsing to http, https and local pages of the accepted types,
// opens no new windows, and an exit button that closes it. Each decision is written to standard
// output with its address.
//
// Threads: everything on the main thread; the web engine asks its policy questions there.

#include "src/app/ApplicationSettings.h"
#include "src/app/HelpPagePolicy.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <optional>
#include <string>

class QPushButton;
class QWebEngineNewWindowRequest;

class HelpViewController : public QWidget {
    Q_OBJECT
public:
    // Made by the main window's segue, as a window of its own over `parent`. [main thread]
    HelpViewController(ApplicationSettings settings, platform::Bundle applicationBundle, QWidget* parent = nullptr);
    ~HelpViewController() override;

    // Chooses the page before the help page comes on screen: "ShowHelp" or "ShowInfo". [main thread]
    void prepareInfo(const std::string& which) { identifier = which; }
    // [main thread]
    const std::string& identifierForTesting() const { return identifier; }

    // Loads the help page address. [main thread]
    void loadHelpPdf();
    // Loads the information page address. [main thread]
    void navigateWeb();
    // Shows the bundle's resource page help.html, with its own address as base. [main thread]
    void loadHelpHtml();

    // A navigation the web view is about to make: the action policy, then (the web engine asks no
    // question once a response has arrived) the response policy on the same address. [main thread]
    bool acceptNavigation(const QUrl& url);
    // The policy questions of the web view, answered at once. [main thread]
    bool decideNavigationAction(const QUrl& url);
    bool decideNavigationResponse(const QUrl& url);
    void createWebViewWith(const QUrl& url);

    // The two outlets. [main thread]
    QWebEngineView* webView() const { return webView_; }
    QPushButton* buttonExit() const { return buttonExit_; }

public slots:
    // Closes the page; nothing of its browsing survives. [main thread]
    void onButtonExit();

protected:
    // Loads the chosen page each time the page comes on screen. [main thread]
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLoad();
    void viewWillAppear();
    static void printLines(const PolicyDecision& decision);

    std::string identifier = "ShowHelp";
    QPointer<QWebEngineView> webView_;
    QPushButton* buttonExit_ = nullptr;
    ApplicationSettings settings_;
    platform::Bundle applicationBundle_;
    // The one navigation loadHelpHtml() starts itself carries the page in a data address; it is
    // our own page, so it is let through without the policies.
    bool expectingOwnHtml_ = false;
};

// The web page behind the help page's web view: hands each navigation to the help page's policies.
class HelpWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // [main thread]
    HelpWebPage(HelpViewController* controller, QObject* parent);

protected:
    // Asks the help page; `false` keeps the view where it is. [main thread]
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<HelpViewController> controller_;
};
