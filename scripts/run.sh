#!/usr/bin/env bash
# Installs what is missing, builds, and starts the container application with the plug-in, playing.
#   scripts/run.sh [application options]      e.g. --quit-after=10 (see README.md)
# Without a display the application runs on Qt's offscreen platform; without a sound device it
# plays through the null output. ORV_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ORV_BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh "$dir"
app=$dir/OrvZelkPro.app/OrvZelkPro

if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running on the offscreen platform (QT_QPA_PLATFORM=offscreen)."
    export QT_QPA_PLATFORM=offscreen
fi

has_sound_device() {
    compgen -G "/dev/snd/pcmC*p" >/dev/null && return 0
    [ -n "${XDG_RUNTIME_DIR:-}" ] && { [ -S "$XDG_RUNTIME_DIR/pulse/native" ] || [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; }
}
if [ -z "${ORV_AUDIO_OUTPUT:-}" ] && ! has_sound_device; then
    echo "No sound device found: playing through the null output (ORV_AUDIO_OUTPUT=null)."
    export ORV_AUDIO_OUTPUT=null
fi

# The help page's web engine (Chromium) will not start its sandbox as root.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    echo "Running as root: the help page's web engine runs without its sandbox."
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

exec "$app" --play --show-unit "$@"
