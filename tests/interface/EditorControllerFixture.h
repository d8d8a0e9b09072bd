#pragma once
// An editor controller with the real audio unit and its real views, a log of every printed line
// (with whether the main thread printed it), and helpers to run the main queue and to read the
// control surface's "editor received parameter" lines.

#include "src/interface/AudioUnitViewController.h"

#include "platform/foundation/Print.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

// Every printed line with the thread it came from. [any thread]
class ThreadedLines {
public:
    ThreadedLines();
    ~ThreadedLines();
    ThreadedLines(const ThreadedLines&) = delete;
    ThreadedLines& operator=(const ThreadedLines&) = delete;

    std::vector<std::string> lines() const;
    // Lines that start with `prefix`, each with whether the main thread printed it.
    std::vector<std::pair<std::string, bool>> linesStartingWith(const std::string& prefix) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, bool>> lines_;
    platform::PrintObserver previous_;
};

class EditorController : public ::testing::Test {
protected:
    static const platform::AudioComponentDescription kDescription;

    // Runs the main queue (and Qt's posted events) until nothing is left.
    static void runMainQueue();
    // A controller whose unit exists and whose view is loaded and bound; the main queue has run.
    void makeBoundEditor();
    // The addresses of the control surface's "editor received parameter" lines so far.
    std::vector<long long> receivedAddresses() const;

    ThreadedLines printed;
    std::unique_ptr<AudioUnitViewController> controller = std::make_unique<AudioUnitViewController>();
};

} // namespace orv::test
