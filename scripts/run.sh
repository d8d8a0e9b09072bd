#!/usr/bin/env bash
# Installs what is missing, builds, and starts the container application with the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
app=build/OrvZelkPro.app/OrvZelkPro
if [ ! -x "$app" ]; then
    echo "Built the plug-in bundle: build/OrvZelkPro.app/PlugIns/OrvZelkProExtension.appex"
    echo "The container application is not part of this build yet; see README.md."
    exit 0
fi
exec "$app" "$@"
