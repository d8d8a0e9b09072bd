#!/usr/bin/env bash
# Runs the README's run command under a time limit, the application quitting on its own, and checks
# that the log shows the plug-in found, its editor requested and embedded in the window, and the
# chosen loop playing through it.
#   tests/app/run_smoke.sh <source dir> <build dir>
set -uo pipefail
source_dir=$1
export ORV_BUILD_DIR=$2
log=$ORV_BUILD_DIR/run-smoke.log
timeout 300 bash "$source_dir/scripts/run.sh" --quit-after=14 >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
    echo "SMOKE: the run command ended with status $status"
    exit 1
fi
fail() {
    echo "SMOKE: $1"
    exit 1
}
require() {
    grep -qxF -- "$1" "$log" || fail "missing from the log: $1"
}
# The line number of the first line that is exactly $1 (0 when there is none).
line_of() {
    grep -nxF -m1 -- "$1" "$log" | cut -d: -f1 | grep . || echo 0
}
require "AUExtensionManager: Loaded component has following properties."
require "subtype: ovVl"
require "AUExtensionManager: Performed audio unit connection."

# The editor: requested once, embedded once, never refused.
require "ViewController: Loading the audio unit's interface..."
require "ViewController: The audio unit's interface was embedded."
[ "$(grep -cxF "ViewController: The audio unit's interface was embedded." "$log")" -eq 1 ] \
    || fail "the editor was embedded more than once"
! grep -qxF "ERROR: Something is wrong with the view controller and view of the audio unit." "$log" \
    || fail "the plug-in delivered no editor"
[ "$(line_of "ViewController: Loading the audio unit's interface...")" -lt \
  "$(line_of "ViewController: The audio unit's interface was embedded.")" ] \
    || fail "the editor was embedded before it was requested"

# The loop runs through the effect: wired so when the effect arrives after the first file, or
# rewired so when the first file arrives after the effect.
grep -qxE "AUEnginePlayer: Audio Unit was connected to the main mixer\.|AUEnginePlayer: Audio unit re-connectingto the main mixer\." "$log" \
    || fail "the effect never went between the player and the main mixer"
require "AUEnginePlayer: Audio engine starting."
# The file chosen is the one that loops, counted 1, 2, … from the start.
selected=$(sed -n "s/^AUEnginePlayer: Audio file at '\(.*\)' was selected for loading into the player\.$/\1/p" "$log" | head -n1)
[ -n "$selected" ] || fail "no demonstration file was selected"
counts=$(grep -F "AUEnginePlayer: Current audio file '" "$log" | sed -n 's/.* looped: \([0-9]*\)\.$/\1/p' | tr '\n' ' ')
[ -n "$counts" ] || fail "the loop never played through"
expected=$(seq 1 "$(echo $counts | wc -w)" | tr '\n' ' ')
[ "$counts" = "$expected" ] || fail "the loop counted '$counts' instead of '$expected'"
require "AUEnginePlayer: Current audio file '$selected' looped: 1."
[ "$(line_of "AUEnginePlayer: Audio engine starting.")" -lt \
  "$(line_of "AUEnginePlayer: Current audio file '$selected' looped: 1.")" ] \
    || fail "the loop reported before the engine started"
# The engine sets the effect up once while it is wired in: a format set on its allocated limiter
# would be refused and logged.
! grep -qF "AUExtension: WARNING: The format could not be set to the wrapped unit: " "$log" \
    || fail "the effect's render resources were set up again while allocated"
require "OrvZelkPro: Quitting after 14 seconds, as asked."
echo "SMOKE: passed"
