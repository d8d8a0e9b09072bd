#!/usr/bin/env bash
# Configures and builds into a build folder (default: build). Extra arguments go to cmake.
#   scripts/build.sh [build-dir] [-DOPTION=...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ORV_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$dir"
