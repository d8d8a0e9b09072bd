#pragma once
// Small helpers shared by the test suites.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace orv::test {

// Sanitizer builds run several times slower; time limits are scaled for them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Fuzz runs: ORV_FUZZ_CASES and ORV_FUZZ_SEED replace a suite's standard number of cases and seed
// (scripts/fuzz-long.sh sets them for long runs).
inline std::size_t fuzzCases(std::size_t standard)
{
    const char* text = std::getenv("ORV_FUZZ_CASES");
    return text ? std::strtoull(text, nullptr, 10) : standard;
}

inline std::uint32_t fuzzSeed(std::uint32_t standard)
{
    const char* text = std::getenv("ORV_FUZZ_SEED");
    return text ? std::uint32_t(std::strtoul(text, nullptr, 10)) : standard;
}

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

// Runs `work` on a thread of its own that lacks the capabilities letting root past file
// permissions (overriding them, reading and searching past them, acting as a file's owner), so a
// folder without write permission refuses a write there as it would for any user. Returns when
// `work` has. Capabilities belong to each thread, so the caller's thread keeps its own.
void runWithoutFilePrivileges(const std::function<void()>& work);

// Runs the main queue's waiting tasks (and, with a Qt application, its posted events) until none
// are left.
void drainMainQueue();

// Lets the Qt event loop run for `milliseconds` (timers, posted events, the main queue's work),
// then drains the main queue.
void runEventLoopFor(int milliseconds);

// The process's file mode mask set for the object's life, so that a new file's mode is known.
class ScopedMask {
public:
    explicit ScopedMask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedMask() { ::umask(previous_); }
    ScopedMask(const ScopedMask&) = delete;
    ScopedMask& operator=(const ScopedMask&) = delete;

private:
    mode_t previous_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace orv::test
