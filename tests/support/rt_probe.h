#pragma once
// Real-time probes for tests: count heap allocations and lock acquisitions made while a probe is
// alive, either by the calling thread or by every thread.
//
//   orv::test::AllocationCounter allocations;
//   render(...);
//   EXPECT_EQ(allocations.count(), 0u);
//
// The counters replace the global operator new and interpose the pthread lock functions, which the
// sanitizers do as well; in sanitizer builds they are unavailable (supported() is false) and tests
// skip their real-time checks with ORV_REQUIRE_RT_PROBES().

#include <cstddef>

namespace orv::test {

enum class ProbeScope { ThisThread, AllThreads };

class AllocationCounter {
public:
    explicit AllocationCounter(ProbeScope scope = ProbeScope::ThisThread);
    std::size_t count() const;
    static bool supported();

private:
    ProbeScope scope_;
    std::size_t start_;
};

// Counts pthread mutex and rwlock acquisitions (lock and trylock).
class LockCounter {
public:
    explicit LockCounter(ProbeScope scope = ProbeScope::ThisThread);
    std::size_t count() const;
    static bool supported();

private:
    ProbeScope scope_;
    std::size_t start_;
};

} // namespace orv::test

#define ORV_REQUIRE_RT_PROBES()                                                                 \
    do {                                                                                        \
        if (!::orv::test::AllocationCounter::supported())                                       \
            GTEST_SKIP() << "allocation and lock probes are off in sanitizer builds";           \
    } while (0)
