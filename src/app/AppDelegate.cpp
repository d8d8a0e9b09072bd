/*
 * Parses the launch options and runs the application loop. UIApplicationMain builds the Qt
 * application, marks its thread as main, parses the arguments, shows the window, and queues the
 * requested button presses and the timed quit before entering the loop. The button presses go
 * through zero-delay timers, so they only happen once the loop is running and the window is up.
 * After the loop returns, the delegate is told of termination and the window is destroyed while
 * the application object still exists.
 */
#include "src/app/AppDelegate.h"

#include "src/app/ViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// Far enough for any demonstration, and its milliseconds still fit the timer's int.
constexpr double kLongestQuitAfter = 1e6;

// A run meant to end that never does, or a button never pressed, should not pass in silence.
void reportUnusable(const QString& option, const QString& value, const char* expected)
{
    platform::print("OrvZelkPro: " + option.toStdString() + ": cannot use '" + value.toStdString() + "' (" + expected
                    + "); the option is ignored.");
}

std::optional<double> secondsToQuitAfter(const QString& value)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (ok && std::isfinite(seconds) && seconds >= 0 && seconds < kLongestQuitAfter)
        return seconds;
    return std::nullopt;
}

} // namespace

LaunchOptions LaunchOptions::parse(const QStringList& arguments)
{
    LaunchOptions options;
    // Index 0 is the program name, so the loop starts at 1. A later valid --quit-after replaces an
    // earlier one; a later unusable one is reported and leaves the earlier value in place.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The option's name, and what follows its '=' (none without one).
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        // "--quit-after=5" splits into the name "--quit-after" and the value "5". "--play=" gives
        // an empty value rather than none, so it counts as a value and is reported.
        const std::optional<QString> value = equals < 0 ? std::nullopt : std::optional(argument.mid(equals + 1));
        if (name == QLatin1String("--play") || name == QLatin1String("--show-unit")) {
            if (value)
                reportUnusable(name, *value, "the option takes no value");
            else
                (name == QLatin1String("--play") ? options.play : options.showUnit) = true;
        } else if (name == QLatin1String("--quit-after")) {
            // A bare --quit-after has no value, so it is reported with an empty one.
            const auto seconds = value ? secondsToQuitAfter(*value) : std::nullopt;
            if (seconds)
                options.quitAfterSeconds = seconds;
            else
                reportUnusable(name, value.value_or(QString()),
                               "expected --quit-after=SECONDS, a number of seconds at least 0 and less than 1000000");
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
        // For 2.5 seconds the timer gets lround(2500.0) = 2500 ms. The upper limit keeps the
        // product below 1e9, which fits in an int.
        QTimer::singleShot(int(std::lround(seconds * 1000)), &application, [seconds] {
            platform::print("OrvZelkPro: Quitting after " + QString::number(seconds).toStdString()
                            + " seconds, as asked.");
            QCoreApplication::quit();
        });
    }
    const int code = application.exec();
    delegate.applicationWillTerminate();
    // Resetting here destroys the window's widgets before the QApplication on the stack goes out
    // of scope at return.
    window.reset();
    return code;
}
