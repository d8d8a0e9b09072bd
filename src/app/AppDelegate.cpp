#include "src/app/AppDelegate.h"

#include "src/app/ViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <memory>

LaunchOptions LaunchOptions::parse(const QStringList& arguments)
{
    LaunchOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--play")) {
            options.play = true;
        } else if (argument == QLatin1String("--show-unit")) {
            options.showUnit = true;
        } else if (argument.startsWith(QLatin1String("--quit-after="))) {
            bool ok = false;
            const double seconds = argument.mid(13).toDouble(&ok);
            if (ok && std::isfinite(seconds) && seconds >= 0 && seconds < 1e6)
                options.quitAfterSeconds = seconds;
        }
    }
    return options;
}

bool AppDelegate::applicationDidFinishLaunching(const LaunchOptions&) { return true; }

int UIApplicationMain(int argc, char** argv)
{
    // The help page's web engine shares its rendering contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("OrvZelkPro"));
    platform::MainQueue::markCurrentThreadAsMain();
    const LaunchOptions options = LaunchOptions::parse(application.arguments());

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(options);
    // The main scene: one window, its controller loaded as it is made.
    auto window = std::make_unique<ViewController>();
    window->show();
    if (options.showUnit)
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->buttonUnit->click(); });
    if (options.play)
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->playButton->click(); });
    if (options.quitAfterSeconds) {
        const double seconds = *options.quitAfterSeconds;
        QTimer::singleShot(int(std::lround(seconds * 1000)), &application, [seconds] {
            platform::print("OrvZelkPro: Quitting after " + QString::number(seconds).toStdString()
                            + " seconds, as asked.");
            QCoreApplication::quit();
        });
    }
    const int code = application.exec();
    delegate.applicationWillTerminate();
    window.reset();
    return code;
}
