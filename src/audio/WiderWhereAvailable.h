#pragma once
// ORV_WIDER_WHERE_AVAILABLE marks a hot loop's function to be compiled twice on x86-64: for the
// baseline the distribution targets and for AVX2, the loader picking the one the processor runs.
// The signal path contracts no multiplies and adds, and vector lanes compute exactly what single
// values compute, so both forms give the same results; the wider one only does more per
// instruction. Elsewhere (aarch64, other compilers) the function is compiled once, and so it is
// in sanitizer builds: the loader runs the choosing function before a sanitizer's runtime is up
// (ThreadSanitizer's instrumentation of it crashes the process), and the sanitizer suites then
// exercise the baseline forms, which the ordinary build's tests do not reach on AVX2 machines.
//
// Helpers the marked function calls are inlined into each form, so they are written
// [[gnu::always_inline]] where the compiler might otherwise keep one baseline copy.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__)
#define ORV_WIDER_WHERE_AVAILABLE __attribute__((target_clones("avx2", "default")))
#else
#define ORV_WIDER_WHERE_AVAILABLE
#endif
