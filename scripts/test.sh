#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then the sanitizer builds
# (AddressSanitizer with UndefinedBehaviorSanitizer over every suite, the editor and the container
# application included; ThreadSanitizer over the concurrency tests and the editor's and the
# application's suites). Needs no display, no sound device and no network. Prints how long each
# stage took as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen ORV_AUDIO_OUTPUT=null
jobs=$(nproc)
# The help page's web engine is Chromium, built without the sanitizers: inside an AddressSanitizer
# process it stops at its own allocator's deletes, and ThreadSanitizer sees none of its own locking.
# The tests that open it run in the plain build only (see README.md).
web_engine_tests='^HelpPageWeb\.|^ViewControllerTest\.SeguesPrintTheirIdentifierAndTellTheHelpPageWhichPage$'

stage_times=()
report_stage_times() {
    ((${#stage_times[@]})) || return 0
    echo "== stage times"
    printf '%s\n' "${stage_times[@]}"
}
trap report_stage_times EXIT
# stage <name> <command...>: runs one stage and notes how long it took.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "== $name"
    "$@"
    stage_times+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
    echo "-- $name: $((SECONDS - start)) s"
}

stage "install" scripts/install-deps.sh
stage "build" scripts/build.sh build
stage "tests" ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${ORV_SKIP_SANITIZERS:-0}" != 1 ]; then
    # Sanitizer builds compile at -O1 without debug information and without the benchmarks: quicker
    # to build, still fast to run. The editor and the application are built too (ORV_WITH_GUI).
    quick=(-DORV_WITH_GUI=ON -DORV_BUILD_BENCH=OFF
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1)

    # Every suite but the web engine's tests.
    asan_tests() {
        ASAN_OPTIONS=detect_leaks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir build-asan --output-on-failure -j "$jobs" -E "$web_engine_tests"
    }
    stage "AddressSanitizer + UndefinedBehaviorSanitizer: build" \
        scripts/build.sh build-asan -DORV_SANITIZE=address "${quick[@]}"
    stage "AddressSanitizer + UndefinedBehaviorSanitizer: tests" asan_tests

    # The concurrency tests of every suite, and the editor's and the application's suites whole:
    # their tests hand work between the main thread, render threads and search threads.
    tsan_tests() {
        # The suppressions name what the sanitizer cannot follow inside Qt and GLib (see the file).
        export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/sanitizers/tsan.supp"
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Concurrency' -LE gui
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L gui -E "$web_engine_tests"
    }
    stage "ThreadSanitizer: build" scripts/build.sh build-tsan -DORV_SANITIZE=thread "${quick[@]}"
    stage "ThreadSanitizer: tests" tsan_tests
fi
