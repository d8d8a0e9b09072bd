#!/usr/bin/env bash
# Runs the README's run command under a time limit, the application quitting on its own, and checks
# that the log shows the plug-in found, its editor requested and handled, and the loop playing
# through it.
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
require() {
    grep -qF -- "$1" "$log" || { echo "SMOKE: missing from the log: $1"; exit 1; }
}
require "AUExtensionManager: Loaded component has following properties."
require "subtype: ovVl"
require "AUExtensionManager: Performed audio unit connection."
require "ViewController: Loading the audio unit's interface..."
# The editor is embedded once the plug-in's principal object delivers its widget; until then the
# window reports that it has none and goes on.
grep -qE "ViewController: The audio unit's interface was embedded\.|ERROR: Something is wrong with the view controller and view of the audio unit\." "$log" \
    || { echo "SMOKE: the editor request was never answered"; exit 1; }
# The loop runs through the effect: wired so when the effect arrives after the first file, or
# rewired so when the first file arrives after the effect.
grep -qE "AUEnginePlayer: Audio Unit was connected to the main mixer\.|AUEnginePlayer: Audio unit re-connectingto the main mixer\." "$log" \
    || { echo "SMOKE: the effect never went between the player and the main mixer"; exit 1; }
require "AUEnginePlayer: Audio engine starting."
grep -qE "AUEnginePlayer: Current audio file '.*' looped: 1\." "$log" || { echo "SMOKE: the loop never played through"; exit 1; }
require "OrvZelkPro: Quitting after 14 seconds, as asked."
echo "SMOKE: passed"
