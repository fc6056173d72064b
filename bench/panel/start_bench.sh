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
#  - the bare tray program (penwick_bare_tray, the baseline): GTK showing one
#    tray icon (the program's symbolic icon) and nothing else; fork/exec ->
#    the map of its icon in the tray;
#  - the bare WebKitGTK window (information): fork/exec -> its window mapped.
# One round before the counted ones warms the page cache. Signed out (no
# stored token), no development service: nothing of start-up waits for the
# network. Prints per program the median, the minimum and the maximum, and
# the ratio of each program's median to the bare tray's, and the load
# average before and after (the machine is shared).
# Usage (from the source tree, after `cmake --build --preset bench`):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh bench/panel/start_bench.sh [BUILD_DIR [PENWICK...]]'
# ROUNDS (default 10) sets the number of counted rounds.
set -uo pipefail
build=${1:-build/bench}
shift $(( $# > 0 ? 1 : 0 ))
apps=("$build/src/app/penwick" "$@")
bare=$build/bench/panel/penwick_bare_webview
bare_tray=$build/bench/panel/penwick_bare_tray
probe=$build/bench/panel/penwick_panel_probe
rounds=${ROUNDS:-10}
work=$(mktemp -d /tmp/penwick-start-bench.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
trap 'stop_app; cleanup_lib; rm -rf "$work"' EXIT
tray_icon_gone() { [ -z "$(tray_icon_line)" ]; }
bare_tray_gone() { [ -z "$(window_line '"penwick-bare-tray"')" ]; }
# stats BASE_MEDIAN VALUE...: median, min, max and the median's ratio to BASE_MEDIAN.
stats() { python3 -c 'import statistics,sys; b=float(sys.argv[1]); v=[float(x) for x in sys.argv[2:]]; m=statistics.median(v) if v else 0; print(f"{m:7.0f} {min(v):7.0f} {max(v):7.0f} {m/b:7.2f}" if v and b else "-")' "$@"; }
median_of() { python3 -c 'import statistics,sys; print(statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }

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
  wait_until 10 bare_tray_gone || { echo "the bare tray's icon of the run before stayed" >&2; exit 1; }
  read -r bare_pid ms < <("$probe" --launch penwick-bare-tray "$bare_tray" "$source_dir/config/icons/tray.symbolic.png" 2>>"$work/app.log")
  [ "$round" -gt 0 ] && times[tray]+=" $ms"
  kill "$bare_pid" 2>/dev/null; wait "$bare_pid" 2>/dev/null; sleep 0.5
  read -r bare_pid ms < <("$probe" --launch penwick_bare_webview "$bare" "file://$source_dir/ui/dist/index.html" 2>>"$work/app.log")
  [ "$round" -gt 0 ] && times[bare]+=" $ms"
  kill "$bare_pid" 2>/dev/null; wait "$bare_pid" 2>/dev/null; sleep 0.5
done
# shellcheck disable=SC2086
base=$(median_of ${times[tray]})
printf '%-60s %7s %7s %7s %7s\n' "start -> mapped (ms), $rounds rounds" median min max ratio
for i in "${!apps[@]}"; do
  # shellcheck disable=SC2086
  printf '%-60s %s\n' "${apps[$i]}: tray icon" "$(stats "$base" ${times[$i]})"
done
# shellcheck disable=SC2086
printf '%-60s %s\n' "bare tray program: tray icon (the baseline)" "$(stats "$base" ${times[tray]})"
# shellcheck disable=SC2086
printf '%-60s %s\n' "bare WebKitGTK window (information)" "$(stats "$base" ${times[bare]})"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
