#!/usr/bin/env bash
# The program on a Wayland session, as a user of sway walks it, inside the
# session of tests/support/wayland_session.sh with the development service
# running: it starts in the background with no window shown; the hotkey,
# bound in sway to the trigger command, captures the text selected in a GTK
# program and shows the panel with it above the other windows, centred and
# focused, the user's clipboard given back; Escape hides it, and so does a
# click on another window; a terminal gets no Ctrl+C.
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
  echo "--- input"; cat "$work/input.log" 2>&1; ps -eo pid,stat,wchan:24,args | grep -E "[w]ayland_input|[s]way "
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

# A GTK program to work in: sway tiles it over the whole output.
coproc SOURCE { exec "$source_exe"; }
source_pid=$SOURCE_PID
select_text "The quick brown fox jumps over the lazy dog."
source_focused() { [ "$(sway_focused_app)" = capture_source_app ]; }
wait_for 10 "the source window has the focus" source_focused
source_drawn() { [ "$(screen_pixel 960 540 "$shots/desktop.png")" -gt 200 ]; }
wait_for 10 "the source window is drawn" source_drawn

# 2. The hotkey, bound in sway to the trigger command, captures the selected
#    text (through the clipboard and a Ctrl+C of the virtual keyboard, the
#    user's clipboard given back after) and shows the panel with it above
#    everything, centred, with the keyboard focus.
wl-copy "What the user had copied"
# Where the panel's card shows (600 x 300 centred, the card inside a margin),
# the screen differs from the desktop's.
convert "$shots/desktop.png" -crop 560x260+680+410 +repage "$work/card-desktop.png"
card_pixels_changed() {
  grim -g "680,410 560x260" "$work/card-now.png" &&
    compare -metric AE "$work/card-desktop.png" "$work/card-now.png" null: 2>&1 | cut -d' ' -f1
}
panel_shown() { [ "$(card_pixels_changed)" -gt 2000 ]; }
panel_hidden() { [ "$(card_pixels_changed)" -lt 200 ]; }
press_hotkey
wait_for 10 "the panel shows" panel_shown
wait_for 10 "the page reports the opening with the capture" saw panel_opened '"text_length":44'
saw panel_opened '"capture_method":"clipboard_fallback"' || fail "the capture went through the clipboard"
clipboard_is() { [ "$(wl-paste --no-newline 2>/dev/null)" = "$1" ]; }
wait_for 5 "the user's clipboard is given back" clipboard_is "What the user had copied"
grim "$shots/panel.png"
sway_has_app penwick && fail "the panel is an overlay, not a window sway tiles"
# Outside the card, at the window's corner, the desktop shows through (at
# most a trace of the card's shadow).
margin=$(pixel_luminance 661 391 "$shots/panel.png")
under=$(pixel_luminance 661 391 "$shots/desktop.png")
[ $((margin - under)) -le 12 ] && [ $((under - margin)) -le 12 ] ||
  fail "the panel's margin is transparent ($margin over $under)"

# 3. Escape, a key of the page, hides it: the panel had the keyboard.
closed=$(count_of panel_closed)
wtype -k Escape
wait_for 10 "Escape hides the panel" panel_hidden
wait_for 10 "the page reports the closing" more_than "$closed" panel_closed

# 4. Turning to another window hides it (the focus rule).
opened=$(count_of panel_opened)
press_hotkey
wait_for 10 "the panel shows again" panel_shown
wait_for 10 "the page reports the second opening" more_than "$opened" panel_opened
sleep 0.5  # past the showing's protection from the focus rule
closed=$(count_of panel_closed)
wl_click 100 100
wait_for 10 "a click on the other window hides the panel" panel_hidden
wait_for 10 "the page reports that closing" more_than "$closed" panel_closed
source_focused || fail "the source window has the focus back"

# 5. A program where Ctrl+C is a command (a terminal: the same GTK program
#    under a terminal's application id) gets no key at all.
kill "$source_pid" 2>/dev/null; wait "$source_pid" 2>/dev/null || true
ln -sf "$source_exe" "$work/foot"
coproc SOURCE { exec "$work/foot"; }
source_pid=$SOURCE_PID
select_text "sleep 1000"
terminal_focused() { [ "$(sway_focused_app)" = foot ]; }
wait_for 10 "the terminal has the focus" terminal_focused
opened=$(count_of panel_opened)
press_hotkey
wait_for 10 "the panel shows over the terminal" more_than "$opened" panel_opened
wtype -k Escape
wait_for 10 "Escape hides the panel over the terminal" panel_hidden
# The program answers once it has the focus back (the Escape went to the panel).
echo keys >&"${SOURCE[1]}"
read -r -t 10 line <&"${SOURCE[0]}" || fail "the terminal answers"
[ "$line" = "keys 0" ] || fail "no key reached the terminal ($line)"

echo "PASSED"
