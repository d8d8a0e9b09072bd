/*
 * Records every line printed through the platform's print hook, each paired with whether the main
 * thread printed it, for as long as a ThreadedLines lives; a mutex guards the list because units
 * and host threads print from anywhere. The fixture then runs Qt events and the platform main
 * queue together until both are empty, builds a bound editor, and reads the surface's received
 * addresses back out of the record.
 */
#include "tests/interface/EditorControllerFixture.h"

#include "platform/foundation/DispatchQueue.h"

#include <QCoreApplication>

namespace orv::test {

ThreadedLines::ThreadedLines()
{
    // The constructor installs the capture and keeps the observer it replaces, so the destructor
    // can put that one back and capture ends with the fixture.
    previous_ = platform::setPrintObserver([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(std::string(line), platform::MainQueue::isMainThread());
    });
}

ThreadedLines::~ThreadedLines() { platform::setPrintObserver(std::move(previous_)); }

// The copy is taken under the lock, so callers get a snapshot that later prints from other threads
// cannot change.
std::vector<std::string> ThreadedLines::lines() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& line : lines_)
        out.push_back(line.first);
    return out;
}

std::vector<std::pair<std::string, bool>> ThreadedLines::linesStartingWith(const std::string& prefix) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& line : lines_)
        if (line.first.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

void ThreadedLines::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

const platform::AudioComponentDescription EditorController::kDescription{
    platform::fourCC("aumf"), platform::fourCC("ovVl"), platform::fourCC("LMBX"), 0, 0};

// At most 10 rounds; each processes Qt events, then drains the main queue, and stops once a drain
// ran nothing and nothing is pending, e.g. a job that posts one more job is done in round 2 and
// the loop ends in round 3.
void EditorController::runMainQueue()
{
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::processEvents();
        if (platform::MainQueue::drain() == 0 && platform::MainQueue::pendingCount() == 0)
            break;
    }
}

void EditorController::makeBoundEditor()
{
    controller->createAudioUnit(kDescription);
    controller->view();
    runMainQueue();
    ASSERT_TRUE(controller->isBound());
}

std::vector<long long> EditorController::receivedAddresses() const
{
    // stoll reads the digits after the prefix and stops at the comma, so "editor received
    // parameter : address: 1003, value: 0.25" gives 1003.
    static const std::string prefix = "editor received parameter : address: ";
    std::vector<long long> addresses;
    for (const auto& [line, onMain] : printed.linesStartingWith(prefix))
        addresses.push_back(std::stoll(line.substr(prefix.size())));
    return addresses;
}

} // namespace orv::test
