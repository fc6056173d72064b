#!/usr/bin/env bash
# Where the real program shows its panel, under the test desktop
# (scripts/with-desktop.sh): every showing is centred on the monitor that
# holds the panel, wherever it was moved before it was hidden.
#   one-monitor: a 1920x1080 screen; the panel moved to (100, 100) and hidden
#     comes back at (660, 390), shown by the hotkey and by the tray's
#     "Open Penwick"; resized to 700x360 by its corner handle, it comes back
#     centred with that size.
#   two-monitors: a 3840x1080 screen split into two monitors with
#     `xrandr --setmonitor`; the panel moved onto the right one and hidden
#     comes back centred on the right one.
# Usage: placement.sh PENWICK_EXE one-monitor|two-monitors
set -euo pipefail
app_exe=$1
mode=$2
work=$(mktemp -d /tmp/penwick-placement.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_NO_CRASH_DIALOG=1
app_pid=""
tray_pid=""
panel=""

cleanup() {
  end_programs "$app_pid" "$tray_pid"
  echo "log and screenshots: $work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  [ -n "$panel" ] && xwininfo -id "$panel" | grep -E "Absolute|Width|Height|Map State" || true
  import -window root "$work/failed.png" 2>/dev/null || true
  echo "--- program log"; tail -n 20 "$work/app.log" || true
  exit 1
}

POLL_INTERVAL=0.05
# shellcheck source=../../support/desktop_test.sh
source "$(dirname "$0")/../../support/desktop_test.sh"

# "X Y WIDTH HEIGHT STATE" of the panel's X window.
panel_geometry() {
  local info; info=$(xwininfo -id "$panel")
  awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
       /Map State:/ {s=$3} END {print x, y, w, h, s}' <<<"$info"
}
panel_hidden() { [ "$(panel_geometry | awk '{print $5}')" = IsUnMapped ]; }

# expect_shown_at X Y WIDTH HEIGHT WHAT: waits for the panel to show and
# fails when it is ever seen on screen anywhere else (a visible jump).
expect_shown_at() {
  local want="$1 $2 $3 $4 IsViewable" what=$5
  local deadline=$((SECONDS + 10)) got
  while :; do
    got=$(panel_geometry)
    [ "$got" = "$want" ] && return 0
    case $got in *IsViewable) fail "$what: shown at $got, not at $want";; esac
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: never shown (last $got)"
    sleep 0.02
  done
}

# hide_with_escape: Escape closes the panel once its page listens for keys; a
# fresh showing may take a moment.
hide_with_escape() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    xdotool key Escape
    for _ in $(seq 10); do panel_hidden && return 0; sleep 0.05; done
  done
  fail "Escape hides the panel"
}

# move_then_hide X Y: moves the shown panel as the window manager would and
# hides it with Escape.
move_then_hide() {
  xdotool windowmove "$panel" "$1" "$2"
  wait_for 5 "the panel moved to ($1, $2)" test "$(panel_geometry | awk '{print $1, $2}')" = "$1 $2"
  hide_with_escape
}

# pointer_drag FROM_X FROM_Y TO_X TO_Y: presses the left button, moves in two
# steps and releases it.
pointer_drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.4  # the page reads the window's position and size first
  xdotool mousemove $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 ))
  sleep 0.2
  xdotool mousemove "$3" "$4"
  sleep 0.4
  xdotool mouseup 1
}

start_app() {
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  local tree
  for _ in $(seq 200); do
    tree=$(window_tree)
    panel=$(grep -E '"Penwick": \("penwick" "Penwick"\)' <<<"$tree" | awk '{print $1}' | head -n 1 || true)
    [ -n "$panel" ] && break
    sleep 0.1
  done
  [ -n "$panel" ] || fail "the panel window exists"
  # Set-up has registered the hotkey and built the tray by then: a press
  # before the hotkey is registered reaches nothing.
  sleep 3
  panel_hidden || fail "the panel is hidden at start"
}

open_from_tray() {
  wait_for 10 "the tray icon shows in the system tray" tray_icon_docked
  choose_open_penwick
}

case $mode in
one-monitor)
  start_system_tray
  start_app

  xdotool key "$HOTKEY_KEYS"
  expect_shown_at 660 390 600 300 "the first showing by the hotkey"
  move_then_hide 100 100
  xdotool key "$HOTKEY_KEYS"
  expect_shown_at 660 390 600 300 "the hotkey after a move to (100, 100)"

  move_then_hide 100 100
  open_from_tray
  expect_shown_at 660 390 600 300 "the tray's \"Open Penwick\" after a move to (100, 100)"

  # The bottom-right corner handle, in the window's transparent margin just
  # outside the card's corner (the card stands 20 px inside the window; an
  # overlay on the card leaves the handle's outer half free).
  # On a loaded machine the page may not yet take the pointer when the
  # drag starts (the card paints late after a showing): a drag that changed
  # nothing is made again, up to three times.
  for _ in 1 2 3; do
    sleep 1
    pointer_drag 1244 674 1344 734
    for _ in $(seq 20); do
      [ "$(panel_geometry)" = "660 390 600 300 IsViewable" ] || break
      sleep 0.1
    done
    [ "$(panel_geometry)" = "660 390 600 300 IsViewable" ] || break
  done
  wait_for 5 "the corner handle resizes the panel to 700x360" \
    test "$(panel_geometry)" = "660 390 700 360 IsViewable"
  move_then_hide 100 100
  xdotool key "$HOTKEY_KEYS"
  expect_shown_at 610 360 700 360 "the resized panel"
  import -window root "$work/resized.png"
  ;;
two-monitors)
  xrandr --setmonitor penwick-left 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor penwick-right 1920/508x1080/286+1920+0 none >/dev/null
  start_app

  xdotool key "$HOTKEY_KEYS"
  expect_shown_at 660 390 600 300 "the first showing, on the left monitor that holds the hidden panel"
  move_then_hide 2500 200
  xdotool key "$HOTKEY_KEYS"
  expect_shown_at 2580 390 600 300 "the showing after a move onto the right monitor"
  move_then_hide 100 100
  xdotool key "$HOTKEY_KEYS"
  expect_shown_at 660 390 600 300 "the showing after a move back onto the left monitor"
  ;;
*)
  echo "usage: placement.sh PENWICK_EXE one-monitor|two-monitors"; exit 2 ;;
esac
echo "every showing is centred ($mode)"
