#!/usr/bin/env bash
# The program on a Wayland session, as a user of sway walks it, inside the
# session of tests/support/wayland_session.sh with the development service
# running: it starts in the background with no window shown.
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

# 1. At start: the program runs in the background, no window of it shows,
#    and GTK found nothing to complain about.
start_app
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program keeps running"
sway_has_app penwick && fail "no window shows at start"
grep -E "CRITICAL|Gtk-WARNING" "$work/app.log" && fail "GTK's warnings"

echo "PASSED"
