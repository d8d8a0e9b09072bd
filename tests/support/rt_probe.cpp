/*
 * Counts heap allocations and pthread lock acquisitions, in relaxed atomics for the whole process
 * and in thread-locals for each thread. The replaced global operator new forms and the four
 * interposed lock functions bump both counts. A counter snapshots the total for its scope when
 * constructed, and count() returns the growth since then. Under AddressSanitizer or
 * ThreadSanitizer the replacements and interposers are compiled out, so the totals stay at zero
 * and supported() reports false.
 */
#include "tests/support/rt_probe.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_RT_PROBES 0
#else
#define ORV_RT_PROBES 1
#endif

namespace {
// Relaxed ordering suffices: only the running total is read, never used to order other memory.
std::atomic<std::size_t> allAllocations{0};
// Only its own thread writes a thread-local count, so it needs no atomic.
thread_local std::size_t threadAllocations = 0;
std::atomic<std::size_t> allLocks{0};
thread_local std::size_t threadLocks = 0;
} // namespace

namespace orv::test {

AllocationCounter::AllocationCounter(ProbeScope scope)
    : scope_(scope), start_(scope == ProbeScope::AllThreads ? allAllocations.load() : threadAllocations)
{
}

std::size_t AllocationCounter::count() const
{
    // A ThisThread counter must be read on the thread that built it, since start_ holds that
    // thread's count.
    return (scope_ == ProbeScope::AllThreads ? allAllocations.load() : threadAllocations) - start_;
}

bool AllocationCounter::supported() { return ORV_RT_PROBES != 0; }

LockCounter::LockCounter(ProbeScope scope)
    : scope_(scope), start_(scope == ProbeScope::AllThreads ? allLocks.load() : threadLocks)
{
}

std::size_t LockCounter::count() const
{
    return (scope_ == ProbeScope::AllThreads ? allLocks.load() : threadLocks) - start_;
}

bool LockCounter::supported() { return ORV_RT_PROBES != 0; }

} // namespace orv::test

#if ORV_RT_PROBES

namespace {
inline void noteAllocation()
{
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}
inline void noteLock()
{
    allLocks.fetch_add(1, std::memory_order_relaxed);
    ++threadLocks;
}

void* allocate(std::size_t size)
{
    noteAllocation();
    // A zero-size request still gets a one-byte block, so new returns a distinct non-null pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc requires: 10 bytes at 16 become
    // 16, and 0 becomes one alignment unit.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms count too, but return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// Every delete form calls free, which releases blocks from both malloc and aligned_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The interposers forward to the next definition (glibc's), found once with dlsym. glibc's own
// code calls its lock functions directly, so dlsym cannot come back through them.
template <typename Function>
Function* nextDefinition(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m)
{
    // The function-local static looks the real function up once, on the first call, with
    // thread-safe initialisation.
    static auto* real = nextDefinition<int(pthread_mutex_t*)>("pthread_mutex_lock");
    // Counted before forwarding, so a trylock that fails still counts as an attempt.
    noteLock();
    return real(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m)
{
    static auto* real = nextDefinition<int(pthread_mutex_t*)>("pthread_mutex_trylock");
    noteLock();
    return real(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    static auto* real = nextDefinition<int(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    noteLock();
    return real(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    static auto* real = nextDefinition<int(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    noteLock();
    return real(l);
}
}

#endif
