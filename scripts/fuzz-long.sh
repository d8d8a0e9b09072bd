#!/usr/bin/env bash
# A long run of the property-list and preset fuzz tests under AddressSanitizer and UBSan.
#   scripts/fuzz-long.sh [cases] [seed]
# Builds build-asan when needed. The seed is printed, so a failing run can be repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
cases=${1:-200000}
seed=${2:-$(date +%s)}
echo "fuzzing with ORV_FUZZ_CASES=$cases ORV_FUZZ_SEED=$seed"
scripts/build.sh build-asan -DORV_SANITIZE=address -DORV_WITH_GUI=OFF -DORV_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1
export ORV_FUZZ_CASES=$cases ORV_FUZZ_SEED=$seed QT_QPA_PLATFORM=offscreen ORV_AUDIO_OUTPUT=null
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-asan/tests/test_foundation --gtest_filter='PropertyListFuzz.MutatedLists*'
build-asan/tests/test_unit --gtest_filter='PresetFuzz.*'
