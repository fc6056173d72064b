#!/usr/bin/env bash
# The tray's "Open Penwick" chosen as soon as the tray icon docks, before the
# panel's page has loaded (the icon comes up first): the panel shows its card
# and takes keys, so Escape hides it. Twice, each from a fresh start. Runs
# under the test desktop (scripts/with-desktop.sh) with the development
# service running.
# Usage: open_at_start.sh PENWICK_EXE
set -euo pipefail
app_exe=$1
work=$(mktemp -d /tmp/penwick-tray-start.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_NO_CRASH_DIALOG=1
app_pid=""
tray_pid=""

cleanup() {
  end_programs "$app_pid" "$tray_pid"
  echo "log and screenshots: $work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  import -window root "$work/failed.png" 2>/dev/null || true
  echo "--- program log"; tail -n 20 "$work/app.log" || true
  exit 1
}

POLL_INTERVAL=0.05
# shellcheck source=../../support/desktop_test.sh
source "$(dirname "$0")/../../support/desktop_test.sh"

start_system_tray
sleep 1  # the tray takes its selection

for round in 1 2; do
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 20 "the tray icon docks (start $round)" tray_icon_docked
  # The icon docks before the panel window is built, and "Open Penwick"
  # chosen before that shows nothing: the choice is made again until the
  # panel shows. A start on a busy machine takes seconds.
  deadline=$((SECONDS + 30))
  until panel_map_state IsViewable; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the panel shows (start $round)"
    choose_open_penwick
    for _ in $(seq 30); do panel_map_state IsViewable && break; sleep 0.1; done
  done
  # Escape hides the panel once its page has opened it; a page that missed the
  # showing leaves a blank panel that takes no keys.
  deadline=$((SECONDS + 10))
  until panel_map_state IsUnMapped; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Escape never hid the panel opened from the tray at start $round"
    xdotool key Escape
    sleep 0.5
  done
  stop_app
done
echo "the tray opened the panel's card right after both starts"
