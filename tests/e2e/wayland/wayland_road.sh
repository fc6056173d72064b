#!/usr/bin/env bash
# The program on a Wayland session, as a user of sway walks it, inside the
# session of tests/support/wayland_session.sh with the development service
# running: it starts in the background with no window shown; the hotkey,
# bound in sway to the trigger command, shows the panel focused, and Escape
# hides it again.
# Usage: wayland_road.sh PENWICK_EXE SOURCE_APP_EXE
set -euo pipefail
app_exe=$1
source_exe=$2
here=$(cd "$(dirname "$0")" && pwd)
dev=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
work=$PENWICK_WL_WORK
shots=${PENWICK_E2E_SHOTS:-$work/shots}
mkdir -p "$shots"
export PENWICK_NO_CRASH_DIALOG=1
app_pid=""
source_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$source_pid" ] && kill "$source_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  echo "--- program log"; tail -n 40 "$work/app.log" || true
  echo "--- windows"; sway_tree | grep -E '"(app_id|name|focused)"' || true
  echo "--- sway"; tail -n 20 "$work/sway.log" || true
  exit 1
}

# shellcheck source=../../support/wayland_test.sh
source "$here/../../support/wayland_test.sh"

start_app() {
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 20 "the program starts" grep -q "^\[startup\]" "$work/app.log"
}

curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null || fail "the development service answers"

# count_of EVENT [TEXT]: how many analytics events of that name the service
# recorded (whose body contains TEXT).
count_of() {
  curl -sf "$dev/__dev/requests" | python3 -c '
import json, sys
event, text = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
print(sum(1 for r in json.load(sys.stdin)
          if r["path"] == "/v1/analytics/track" and json.loads(r["body"] or "{}").get("event") == event
          and text in r["body"]))' "$@"
}
saw() { [ "$(count_of "$@")" -gt 0 ]; }
more_than() { local n=$1; shift; [ "$(count_of "$@")" -gt "$n" ]; }
press_hotkey() { wtype -M ctrl -M shift e -m shift -m ctrl; }
panel_gone() { ! sway_has_app penwick; }

# 1. At start: the program runs in the background, no window of it shows,
#    and GTK found nothing to complain about.
start_app
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program keeps running"
sway_has_app penwick && fail "no window shows at start"
grep -E "CRITICAL|Gtk-WARNING" "$work/app.log" && fail "GTK's warnings"

# 2. The hotkey, bound in sway to the trigger command, shows the panel with
#    the keyboard focus; with nothing to capture it opens without text.
press_hotkey
wait_for 10 "the panel shows" sway_has_app penwick
wait_for 10 "the panel has the focus" test "$(sway_focused_app)" = penwick
wait_for 10 "the page reports the opening" saw panel_opened
grim "$shots/panel.png"

# 3. Escape, a key of the page, hides it.
closed=$(count_of panel_closed)
wtype -k Escape
wait_for 10 "Escape hides the panel" panel_gone
wait_for 10 "the page reports the closing" more_than "$closed" panel_closed

echo "PASSED"
