#!/usr/bin/env bash
# Shows the panel COUNT times in a row with the hotkey (signed in, after a
# fresh start) and checks that each showing paints the card and its action
# bar; Escape hides it again. Prints per showing the delays hotkey -> mapped,
# hotkey -> card painted and hotkey -> first frame of the card (panel_probe:
# 2 ms / 5 ms polling), then the failures and, over all showings, the median,
# 95th percentile and largest delay map -> first frame and map -> painted
# (the map as the user sees it: a window mapped invisible counts from when it
# shows; the same counted from the X map follows), and key -> painted.
# HIDDEN_SECONDS (default 0) keeps the panel hidden that long between
# showings (WebKit drops the backing store of a view hidden for 10 s).
# Then STOPPED_SHOWINGS more (default 3) with the page's web process stopped
# at the map: the card must already be drawn when the panel maps.
# With BARE_EXE (penwick_bare_webview), the baseline follows: the bare window
# with the same card, unmapped and mapped again from outside COUNT times, its
# map -> first frame and map -> painted timed by the same probe.
# Usage (from the source tree):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh \
#     bench/panel/showings.sh PENWICK_EXE DEVSERVICE_EXE PANEL_PROBE_EXE [COUNT [BARE_EXE]]'
# COUNT defaults to 200; the test suite runs it with a small count.
set -uo pipefail
app=$1; service=$2; probe=$3; count=${4:-200}; bare=${5:-}
work=$(mktemp -d /tmp/penwick-showings.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
export PANEL_PROBE_X_MAP=1  # the probe adds when the window became viewable
source "$(dirname "$0")/lib.sh"
trap cleanup_lib EXIT

start_service "$service"
curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null
store_refresh_token
start_app || exit 1
wait_until 30 page_ready || { echo "the page never loaded"; exit 1; }
# A hotkey press right after the page's load is sometimes lost (the panel
# never maps; seen with optimised builds before this script's showings
# changed): that belongs to start-up, so the showings begin a second later.
sleep 1

panel=$(panel_id)
failures=0
for i in $(seq "$count"); do
  if seen=$("$probe" "$panel" ctrl+shift+e); then
    echo "showing $i: mapped, painted, first frame after (ms): $seen"
    echo "$seen" >>"$work/delays"
  else
    import -window root "$work/unpainted-$i.png"
    echo "showing $i: FAILED: $seen ($work/unpainted-$i.png)"
    failures=$((failures + 1))
  fi
  sleep 0.3  # as a user reads before closing; keys during the opening animation count too
  "$probe" "$panel" Escape >/dev/null
  "$probe" "$panel" --hidden >/dev/null || { echo "showing $i: Escape did not hide the panel"; failures=$((failures + 1)); }
  sleep "${HIDDEN_SECONDS:-0}"
done
# The card is drawn before the map: with the page's web process stopped the
# moment the panel maps (and continued after the look), each of these
# showings still paints the card and its actions.
web=$("$proc_tree" pids "$app_pid" | awk '$2 ~ /^WebKitWebProc/ {print $1; exit}')
for i in $(seq "${STOPPED_SHOWINGS:-3}"); do
  if seen=$("$probe" "$panel" --stop-at-map "$web" ctrl+shift+e); then
    echo "showing $i with the page stopped at the map: painted (ms): $seen"
  else
    import -window root "$work/stopped-unpainted-$i.png"
    echo "showing $i with the page stopped at the map: FAILED: $seen ($work/stopped-unpainted-$i.png)"
    failures=$((failures + 1))
  fi
  sleep 0.3
  "$probe" "$panel" Escape >/dev/null
  "$probe" "$panel" --hidden >/dev/null || { echo "showing $i: Escape did not hide the panel"; failures=$((failures + 1)); }
done
describe_delays() {
  python3 - "$1" "$2" <<'PY'
import statistics, sys
rows = [list(map(int, line.split())) for line in open(sys.argv[2]) if line.strip()]
def describe(name, values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
    print(f"{sys.argv[1]}map -> {name} (ms): median {statistics.median(values):.0f}, p95 {p95}, max {values[-1]}")
describe("first frame", [r[2] - r[0] for r in rows])
describe("card and actions painted", [r[1] - r[0] for r in rows])
waits = [r[0] - r[3] for r in rows if len(r) > 3]
if waits and statistics.median(waits) > 2:  # more than the probe's polling
    print(f"{sys.argv[1]}(mapped invisible first: X map -> shown median "
          f"{statistics.median(waits):.0f} ms)")
    describe("first frame, counted from the X map", [r[2] - r[3] for r in rows])
values = sorted(r[1] for r in rows)
if not sys.argv[1]:  # the bare window's map comes from outside, not from a key
    print(f"key -> card and actions painted (ms): median {statistics.median(values):.0f}, "
          f"p95 {values[min(len(values) - 1, int(0.95 * len(values)))]}, max {values[-1]}")
PY
}
[ -s "$work/delays" ] && describe_delays "" "$work/delays"
if [ -n "$bare" ]; then
  stop_app
  "$bare" "file://$source_dir/ui/dist/index.html" >/dev/null 2>&1 & bare_pid=$!
  wait_until 30 bare_window_known && sleep 5
  id=$(bare_window_id)
  for _ in $(seq "$count"); do
    xdotool windowunmap --sync "$id"
    (sleep 0.05; xdotool windowmap "$id") & mapper=$!
    "$probe" "$id" >>"$work/bare_delays" || echo "bare window: unpainted"
    wait "$mapper"
    sleep 0.3
  done
  kill "$bare_pid"; wait "$bare_pid" 2>/dev/null
  [ -s "$work/bare_delays" ] && describe_delays "bare window: " "$work/bare_delays"
fi
echo "$count showings and ${STOPPED_SHOWINGS:-3} with the page stopped at the map, $failures without the painted card and its actions (log: $work/app.log)"
[ "$failures" -eq 0 ]
