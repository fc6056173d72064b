#!/usr/bin/env bash
# Shows the panel COUNT times in a row with the hotkey (signed in, after a
# fresh start) and checks that each showing paints the card and its action
# bar; Escape hides it again. Prints per showing the delays hotkey -> mapped,
# hotkey -> card painted and hotkey -> first frame of the card (panel_probe:
# 2 ms / 5 ms polling), then the failures and, over all showings, the median,
# 95th percentile and largest delay map -> first frame and map -> painted.
# Usage (from the source tree):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh \
#     bench/panel/showings.sh PENWICK_EXE DEVSERVICE_EXE PANEL_PROBE_EXE [COUNT]'
# COUNT defaults to 200; the test suite runs it with a small count.
set -uo pipefail
app=$1; service=$2; probe=$3; count=${4:-200}
work=$(mktemp -d /tmp/penwick-showings.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
trap cleanup_lib EXIT

start_service "$service"
curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null
store_refresh_token
start_app || exit 1
# The first showing follows the page's load at once, as a user's press may.
wait_until 30 page_ready || { echo "the page never loaded"; exit 1; }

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
done
[ -s "$work/delays" ] && python3 - "$work/delays" <<'PY'
import statistics, sys
rows = [list(map(int, line.split())) for line in open(sys.argv[1]) if line.strip()]
def describe(name, values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
    print(f"map -> {name} (ms): median {statistics.median(values):.0f}, p95 {p95}, max {values[-1]}")
describe("first frame", [r[2] - r[0] for r in rows])
describe("card and actions painted", [r[1] - r[0] for r in rows])
PY
echo "$count showings, $failures without the painted card and its actions (log: $work/app.log)"
[ "$failures" -eq 0 ]
