#pragma once
// Flushes denormal floats to zero (and treats denormal inputs as zero) while alive, restoring the
// caller's floating-point mode afterwards. Filter and follower states that decay through silence
// would otherwise fall into the denormal range, where x86 arithmetic is many times slower. The
// results change only at the 1e-38 level.
//
// Threads: affects the calling thread only; made on the render thread for one render call.

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

class ScopedDenormalFlush {
public:
    ScopedDenormalFlush() noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        asm volatile("msr fpcr, %0" ::"r"(fpcr | kFlushToZeroArm));
#endif
    }
    ~ScopedDenormalFlush()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" ::"r"(saved_));
#endif
    }
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
    static constexpr std::uint32_t kFlushToZero = 0x8000;     // MXCSR FTZ
    static constexpr std::uint32_t kDenormalsAreZero = 0x0040; // MXCSR DAZ
    static constexpr std::uint64_t kFlushToZeroArm = 1ull << 24; // FPCR FZ
    std::uint64_t saved_ = 0;
};
