#pragma once
// Small helpers shared by the test suites.

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// Collects every line printed through platform::print while alive.
class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();

private:
    struct State;
    State* state_;
};

// A fresh, empty folder below the system's temporary folder, removed when the object dies.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the main queue's waiting tasks (and, with a Qt application, its posted events) until none
// are left.
void drainMainQueue();

} // namespace orv::test
