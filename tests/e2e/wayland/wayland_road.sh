#!/usr/bin/env bash
# The program on a Wayland session, as a user of sway walks it, inside the
# session of tests/support/wayland_session.sh with the development service
# running: it starts in the background with no window shown; the hotkey,
# bound in sway to the trigger command, captures the text selected in a GTK
# program and shows the panel with it above the other windows, centred and
# focused, the user's clipboard given back; Escape hides it, and so does a
# click on another window; a terminal gets no Ctrl+C; a program on the
# accessibility bus answers there, and Replace pastes back into it. Started
# again with the desktop portal's global shortcuts on the bus, it binds the
# stored hotkey there, and the portal's activation shows the panel.
# Usage: wayland_road.sh PENWICK_EXE SOURCE_APP_EXE PORTAL_STANDIN_EXE
set -euo pipefail
app_exe=$1
source_exe=$2
standin_exe=$3
here=$(cd "$(dirname "$0")" && pwd)
dev=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
work=$PENWICK_WL_WORK
shots=${PENWICK_E2E_SHOTS:-$work/shots}
mkdir -p "$shots"
export PENWICK_NO_CRASH_DIALOG=1
export PENWICK_BROWSER=$here/../../integration/auth/scripted_browser.sh
app_pid=""
source_pid=""
standin_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$source_pid" ] && kill "$source_pid" 2>/dev/null || true
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  echo "--- program log"; grep -v "WARNING\|^$\|^\*\*" "$work/app.log" | tail -n 30 || true
  echo "--- events the page sent"
  curl -sf "$dev/__dev/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["path"] == "/v1/analytics/track": print(r["body"][:200])' || true
  echo "--- windows"; sway_tree | grep -E '"(app_id|name|focused)"' || true
  echo "--- sway"; tail -n 20 "$work/sway.log" || true
  echo "--- input"; cat "$work/input.log" 2>&1; ps -eo pid,stat,wchan:24,args | grep -E "[w]ayland_input|[s]way "
  exit 1
}

# shellcheck source=../../support/wayland_test.sh
source "$here/../../support/wayland_test.sh"

start_app() {
  : >"$work/app.log"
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
signed_in() {
  curl -sf "$dev/__dev/requests" | python3 -c '
import json, sys
sys.exit(0 if any(r["path"] == "/idp/oauth/token" for r in json.load(sys.stdin)) else 1)'
}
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

# A GTK program to work in (sway tiles it over the whole output), first one
# that says nothing on the accessibility bus, so the capture goes through the
# clipboard.
coproc SOURCE { NO_AT_BRIDGE=1 exec "$source_exe"; }
source_pid=$SOURCE_PID
select_text "The quick brown fox jumps over the lazy dog."
source_focused() { [ "$(sway_focused_app)" = capture_source_app ]; }
wait_for 10 "the source window has the focus" source_focused
source_drawn() { [ "$(screen_pixel 960 540 "$shots/desktop.png")" -gt 200 ]; }
wait_for 10 "the source window is drawn" source_drawn
# The desktop every later screen is compared with: taken once two shots in a
# row agree, so that no frame of the window still being drawn is kept (on a
# busy machine its text and selection come after its background).
desktop_settled() {
  sleep 0.3
  grim "$work/desktop-again.png" &&
    [ "$(differing_pixels "$shots/desktop.png" "$work/desktop-again.png")" -lt 100 ] ||
    { mv "$work/desktop-again.png" "$shots/desktop.png"; return 1; }
}
wait_for 10 "the source window's drawing settles" desktop_settled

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
    differing_pixels "$work/card-desktop.png" "$work/card-now.png"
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
wl_key Escape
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
#    under a terminal's application id) gets no key at all: its selection
#    is read from the primary selection, which it took while in front.
kill "$source_pid" 2>/dev/null; wait "$source_pid" 2>/dev/null || true
ln -sf "$source_exe" "$work/foot"
coproc SOURCE { NO_AT_BRIDGE=1 exec "$work/foot"; }
source_pid=$SOURCE_PID
select_text "sleep 1000"
terminal_focused() { [ "$(sway_focused_app)" = foot ]; }
wait_for 10 "the terminal has the focus" terminal_focused
opened=$(count_of panel_opened)
press_hotkey
wait_for 10 "the panel shows over the terminal" more_than "$opened" panel_opened
saw panel_opened '"text_length":10' || fail "the terminal's selection came from the primary selection"
wl_key Escape
wait_for 10 "Escape hides the panel over the terminal" panel_hidden
# The program answers once it has the focus back (the Escape went to the panel).
echo keys >&"${SOURCE[1]}"
read -r -t 10 line <&"${SOURCE[0]}" || fail "the terminal answers"
[ "$line" = "keys 0" ] || fail "no key reached the terminal ($line)"

# 6. A program that answers on the accessibility bus: its selection is read
#    from there, and Replace (once signed in) pastes the panel's text in its
#    place with the virtual keyboard, the user's clipboard given back after.
kill "$source_pid" 2>/dev/null; wait "$source_pid" 2>/dev/null || true
coproc SOURCE { exec "$source_exe"; }
source_pid=$SOURCE_PID
select_text "an entry's words"
wait_for 10 "the entry has the focus" source_focused
sleep 0.5  # the accessibility bus tells the focus on its own time
press_hotkey
wait_for 10 "the page got the accessibility answer" \
  saw panel_opened '"capture_method":"accessibility","client_os":"linux","source_app":"unknown","text_length":16'
wl_click 960 612  # the overlay's "Sign In"
wait_for 30 "the sign-in completes" signed_in
wl_key Escape
wait_for 10 "Escape hides the panel" panel_hidden
select_text "an entry's words"
sleep 0.5
opened=$(count_of panel_opened '"capture_method":"accessibility"')
press_hotkey
wait_for 10 "the panel shows the entry's selection" more_than "$opened" panel_opened '"capture_method":"accessibility"'
wait_for 10 "the panel is up" panel_shown
wl_click 960 460  # into the text
sleep 0.3
# The footer offers Replace (its "Ctrl+E" hint, left of the middle) once the
# typed text is the page's: the typing is taken in a moment after the last
# key, and Ctrl+E before that has nothing to replace with.
grim -g "775,638 120x24" "$work/hint-before.png"
replace_offered() {
  grim -g "775,638 120x24" "$work/hint-now.png" &&
    [ "$(differing_pixels "$work/hint-before.png" "$work/hint-now.png")" -gt 50 ]
}
wl_key ctrl+a
wl_type "entry replaced"
wait_for 10 "the page offers Replace" replace_offered
wl_key ctrl+e  # Replace
wait_for 10 "Replace hides the panel" panel_hidden
wait_for 10 "the page chose Replace" saw result_replaced
field_holds() {
  echo text >&"${SOURCE[1]}"
  local answer
  read -r -t 5 answer <&"${SOURCE[0]}" && read -r -t 5 _ <&"${SOURCE[0]}"
  [ "$answer" = "text $1" ]
}
wait_for 10 "the entry holds the new words" field_holds "entry replaced"
wait_for 5 "the user's clipboard is back" clipboard_is "What the user had copied"

# 7. A desktop whose portal has global shortcuts: started again, the program
#    binds the stored hotkey there (not the default), and the portal's
#    activation is a press that shows the panel.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
python3 - "$XDG_DATA_HOME/app.penwick.main/settings.json" <<'PY'
import json, os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
try:
    with open(path) as f: data = json.load(f)
except FileNotFoundError:
    data = {}
data.setdefault("settings", {})["global_shortcut"] = "Alt+Shift+KeyK"
with open(path, "w") as f: json.dump(data, f)
PY
coproc PORTAL { exec "$standin_exe" "$work/portals" 2>>"$work/standin.log"; }
standin_pid=$PORTAL_PID
# portal_says PATTERN: the stand-in writes a line matching PATTERN (each
# line within 20 s).
portal_says() {
  local line
  while read -r -t 20 line <&"${PORTAL[0]}"; do
    echo "$line" >>"$work/standin.log"
    [[ $line =~ $1 ]] && return 0
  done
  fail "the portal stand-in said nothing matching '$1' ($(cat "$work/standin.log"))"
}
portal_says '^ready$'
opened=$(count_of panel_opened)
start_app
portal_says '^bind [^ ]+ show-panel ALT\+SHIFT\+k$'
echo "press road-token" >&"${PORTAL[1]}"
wait_for 10 "the portal's activation shows the panel" panel_shown
wait_for 10 "the page reports that opening" more_than "$opened" panel_opened
wl_key Escape
wait_for 10 "Escape hides the panel" panel_hidden

echo "PASSED"
