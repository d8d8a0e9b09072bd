#pragma once
// The application entry: the application loop, the application delegate and the launch options.
//
// Launch options (for demonstrations, the run command and its smoke test; none changes what the
// window does, each only presses a button or ends the loop):
//   --play              press Play once the window is up
//   --show-unit         press the unit button once the window is up (shows the plug-in area)
//   --quit-after=SECS   end the application loop after SECS seconds
// One of these in a form it cannot take (a value it cannot use, a value where it takes none) is
// reported in one line and ignored; the application goes on as without it.

#include <QStringList>

#include <optional>

struct LaunchOptions {
    bool play = false;
    bool showUnit = false;
    std::optional<double> quitAfterSeconds;

    // The options among `arguments` (the program name first); unknown ones are ignored, as Qt's
    // own are (they may be Qt's or its web engine's). One of ours that cannot be used is printed as
    // "OrvZelkPro: <option>: cannot use '<value>' (<what it takes>); the option is ignored." and
    // left out. [any thread]
    static LaunchOptions parse(const QStringList& arguments);
};

class AppDelegate {
public:
    // Always succeeds. [main thread]
    bool applicationDidFinishLaunching(const LaunchOptions& options);
    // The lifecycle callbacks: nothing to do in any of them. [main thread]
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}
};

// Runs the application: the application object, the delegate, the window from the main scene,
// the loop; returns the loop's exit code. [main thread]
int UIApplicationMain(int argc, char** argv);
