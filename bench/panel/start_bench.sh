#!/usr/bin/env bash
# Process start -> tray icon mapped, many rounds: the start-up row of
# panel_bench.sh on its own, for a spread rather than three samples.
#
# Method: a system tray (trayer); each round starts every program in turn,
# interleaved so that the machine's load weighs on all alike:
#  - Penwick (BUILD_DIR's, then each further executable given, e.g. the build
#    of an older commit): panel_probe --launch times fork/exec -> the map of
#    its tray icon in the tray (the dynamic linker's work included), then the
#    program is stopped and its icon is waited away;
#  - the bare WebKitGTK window (the baseline): fork/exec -> its window mapped.
# One round before the counted ones warms the page cache. Signed out (no
# stored token), no development service: nothing of start-up waits for the
# network. Prints per program the median, the minimum and the maximum, and
# the load average before and after (the machine is shared).
# Usage (from the source tree, after `cmake --build --preset bench`):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh bench/panel/start_bench.sh [BUILD_DIR [PENWICK...]]'
# ROUNDS (default 10) sets the number of counted rounds.
set -uo pipefail
build=${1:-build/bench}
shift $(( $# > 0 ? 1 : 0 ))
apps=("$build/src/app/penwick" "$@")
bare=$build/bench/panel/penwick_bare_webview
probe=$build/bench/panel/penwick_panel_probe
rounds=${ROUNDS:-10}
work=$(mktemp -d /tmp/penwick-start-bench.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
trap 'stop_app; cleanup_lib; rm -rf "$work"' EXIT
tray_icon_gone() { [ -z "$(tray_icon_line)" ]; }
stats() { python3 -c 'import statistics,sys; v=[float(x) for x in sys.argv[1:]]; print(f"{statistics.median(v):7.0f} {min(v):7.0f} {max(v):7.0f}" if v else "-")' "$@"; }

trayer --edge top --align right --widthtype pixel --width 100 >/dev/null 2>&1 & tray_pid=$!
sleep 1
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A times
for round in $(seq 0 "$rounds"); do
  for i in "${!apps[@]}"; do
    wait_until 10 tray_icon_gone || { echo "the tray icon of the run before stayed" >&2; exit 1; }
    read -r app_pid ms < <("$probe" --launch penwick-tray- "${apps[$i]}" 2>>"$work/app.log")
    [ "$round" -gt 0 ] && times[$i]+=" $ms"
    sleep 1; stop_app; sleep 0.5
  done
  read -r bare_pid ms < <("$probe" --launch penwick_bare_webview "$bare" "file://$source_dir/ui/dist/index.html" 2>>"$work/app.log")
  [ "$round" -gt 0 ] && times[bare]+=" $ms"
  kill "$bare_pid" 2>/dev/null; sleep 0.5
done
printf '%-60s %7s %7s %7s\n' "start -> mapped (ms), $rounds rounds" median min max
for i in "${!apps[@]}"; do
  # shellcheck disable=SC2086
  printf '%-60s %s\n' "${apps[$i]}: tray icon" "$(stats ${times[$i]})"
done
# shellcheck disable=SC2086
printf '%-60s %s\n' "bare WebKitGTK window" "$(stats ${times[bare]})"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
