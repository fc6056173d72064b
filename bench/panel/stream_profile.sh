#!/usr/bin/env bash
# Where the streaming cost goes: the panel shown by the hotkey, signed in, an
# action run answered by the development service with one stamped token every
# 20 ms (50/s, stream_lib.sh). Prints, while the tokens flow:
#  - the CPU of the whole process tree and of the web process alone over the
#    same 6 s (% of one core, from /proc);
#  - the per-token delay, service write -> the page's chunk handler has run
#    (penwick_token_delay_preload.so: p50, p95, max; beside it the p95 of the
#    native part alone, service write -> the script handed to WebKit, and the
#    p95 up to the page's answer back in the program), over the tokens after
#    the first 50;
# then records the web process with `perf record -g` for PERF_SECONDS
# (default 5) and writes the report sorted by library and by symbol beside
# the log. A screenshot of the streaming panel is kept there too.
# Usage (from the source tree, after `cmake --build --preset bench`):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh bench/panel/stream_profile.sh [BUILD_DIR]'
set -uo pipefail
build=${1:-build/bench}
app=$build/src/app/penwick
probe=$build/bench/panel/penwick_panel_probe
work=$(mktemp -d /tmp/penwick-stream.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/stream_lib.sh"
trap cleanup_lib EXIT

start_service "$build/tools/devservice/penwick-devservice"
curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null; store_refresh_token
start_timed_app "$build"; wait_until 30 page_ready; panel=$(panel_id)
# A press that shows nothing is tried once more (and said): this script
# measures the streaming, not the showing.
if ! "$probe" "$panel" ctrl+shift+e >/dev/null; then
  echo "(the first hotkey press did not show the panel; pressed again)"
  "$probe" "$panel" ctrl+shift+e >/dev/null || { echo "the panel did not show (log: $work)" >&2; exit 1; }
fi
sleep 2
echo "idle shown, tree: $("$proc_tree" cpu "$app_pid" 5) % of a core"
xdotool type --delay 5 "The quick brown fox jumps over the lazy dog."
start_stream 3000
wait_tokens 50 || { echo "no tokens reached the page (log: $work)" >&2; exit 1; }
read -r tree_cpu web_cpu < <(stream_cpu 6) || exit 1
echo "streaming, tree: $tree_cpu % of a core"
echo "streaming, web process: $web_cpu % of a core"
web_pid=$(web_process_of "$app_pid")
if command -v perf >/dev/null; then
  perf record -g -o "$work/perf.data" -p "$web_pid" -- sleep "${PERF_SECONDS:-5}" >/dev/null 2>&1
  perf report -i "$work/perf.data" --no-children --sort dso --stdio -g none 2>/dev/null >"$work/by_library.txt"
  perf report -i "$work/perf.data" --no-children --sort dso,sym --stdio 2>/dev/null >"$work/by_symbol.txt"
  grep '%' "$work/by_library.txt" | head -n 12
fi
import -window root "$work/streaming.png"
read -r p50 p95 max native answered count < <(token_delays 50)
echo "per-token delay, service write -> page handler ran (ms): p50 $p50, p95 $p95, max $max over $count tokens"
echo "  native part p95 $native ms; up to the page's answer back p95 $answered ms"
end_stream
stop_app
echo "(machine load: $(cut -d' ' -f1-3 /proc/loadavg); log and profile: $work)"
