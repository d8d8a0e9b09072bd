#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then the sanitizer builds
# (AddressSanitizer with UndefinedBehaviorSanitizer over the engine-side suites, ThreadSanitizer over
# the concurrency tests). Needs no display, no sound device and no network.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen ORV_AUDIO_OUTPUT=null
jobs=$(nproc)

scripts/install-deps.sh

echo "== build and test"
scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${ORV_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
    # Sanitizer builds compile at -O1 without debug information: quicker to build, still fast to run.
    scripts/build.sh build-asan -DORV_SANITIZE=address -DORV_WITH_GUI=OFF -DORV_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"

    echo "== ThreadSanitizer (concurrency tests)"
    scripts/build.sh build-tsan -DORV_SANITIZE=thread -DORV_WITH_GUI=OFF -DORV_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1
    TSAN_OPTIONS=halt_on_error=1 \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Concurrency' --no-tests=ignore
fi
