#!/usr/bin/env bash
# The capture with real programs, as a user meets it, under the test desktop
# (scripts/with-desktop.sh, which runs the accessibility bus) with the
# development service running:
#   mousepad (a GTK editor): a live selection comes as the accessibility
#   answer, editable; once cleared, nothing is selected and no copy is tried;
#   Replace puts the panel's text in place of the selection and gives the
#   user's clipboard back.
#   A GTK entry: Replace the same way.
#   Emacs on an Org checkbox with nothing selected: the panel shows without
#   text and Emacs gets no key (its buffer stays unmodified).
#   Firefox with a cleared selection: nothing selected, not the old text
#   (with PENWICK_E2E_BROWSER=1: Firefox's start alone takes CI's machine
#   20-40 s, more than this test may add).
# What the page received is read from the analytics events it sent.
# Usage: real_programs.sh PENWICK_EXE SOURCE_APP_EXE ACCESSIBILITY_PROBE_EXE
set -euo pipefail
app_exe=$1
source_exe=$2
probe_exe=$3
here=$(cd "$(dirname "$0")" && pwd)
DEV=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
work=$(mktemp -d /tmp/penwick-programs.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_BROWSER=$here/../../integration/auth/scripted_browser.sh
export PENWICK_NO_CRASH_DIALOG=1
last_probe=""
app_pid="" source_pid="" editor_pid="" emacs_pid="" firefox_pid="" copy_pid="" probe_pid=""

cleanup() {
  end_programs "$app_pid" "$source_pid" "$editor_pid" "$emacs_pid" "$firefox_pid" "$copy_pid" "$probe_pid"
  echo "log and screenshots: $work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  import -window root "$work/failed.png" 2>/dev/null || true
  echo "--- the accessibility answer last asked: ${last_probe:-none}"
  echo "--- program log"; tail -n 30 "$work/app.log" || true
  echo "--- events the page sent"
  curl -sf "$DEV/__dev/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["path"] == "/v1/analytics/track": print(r["body"][:200])' || true
  exit 1
}

# shellcheck source=../../support/desktop_test.sh
source "$here/../../support/desktop_test.sh"

# answers TEXT CMD...: CMD prints TEXT now; exceeds N CMD...: CMD prints more than N now.
answers() { [ "$("${@:2}")" = "$1" ]; }
exceeds() { [ "$("${@:2}")" -gt "$1" ]; }
panel_shown() { panel_map_state IsViewable; }
panel_hidden() { panel_map_state IsUnMapped; }
clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }
# events_with NAME KEY=VALUE...: how many analytics events NAME the page sent
# whose data holds those values.
events_with() {
  curl -sf "$DEV/__dev/requests" | python3 -c '
import json, sys
name, wanted = sys.argv[1], dict(kv.split("=", 1) for kv in sys.argv[2:])
count = 0
for r in json.load(sys.stdin):
    if r["path"] != "/v1/analytics/track": continue
    body = json.loads(r["body"] or "{}")
    data = body.get("data", {})
    count += body.get("event") == name and all(str(data.get(k)) == v for k, v in wanted.items())
print(count)' "$@"
}
# opened_with METHOD LENGTH: the panel openings with such a capture.
opened_with() { events_with panel_opened "capture_method=$1" "text_length=$2"; }
nothing_selected() { events_with text_capture_failed capture_method=all_failed; }
# window_of PID: the first visible window of that process.
window_of() { local found; found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null) || true; head -n 1 <<<"$found"; }
has_window() { [ -n "$(window_of "$1")" ]; }
page_window() { local found; found=$(xdotool search --onlyvisible --name penwick-page 2>/dev/null) || true; head -n 1 <<<"$found"; }
has_page_window() { [ -n "$(page_window)" ]; }
focus_window() { xdotool windowactivate --sync "$1" >/dev/null 2>&1; xdotool windowfocus --sync "$1" >/dev/null 2>&1; }
press_hotkey() { xdotool key ctrl+shift+e; }
# probe_answers: the accessibility answer, asked apart from the program, comes
# from the focused window (the coprocess PROBE).
probe_answers() {
  echo ask >&"${PROBE[1]}"
  local window answer
  read -r -t 5 window <&"${PROBE[0]}" && read -r -t 5 answer <&"${PROBE[0]}" || return 1
  last_probe="$window: $answer"
  [[ $answer == answer* ]]
}
# focus_followed WINDOW [VIA]: WINDOW has the focus, and the accessibility
# bus has said so since the program followed it. A program that has only just
# started may have taken the focus before its controls were on the bus, so the
# focus goes to VIA (by default the source window) and back, and the answer
# is awaited.
focus_followed() {
  focus_window "${2:-$(window_of "$source_pid")}"
  sleep 0.3
  focus_window "$1"
  wait_for 10 "the accessibility answer follows $1" probe_answers
}
# replace_with TEXT: in the shown panel, the text becomes TEXT and Replace is chosen.
replace_with() {
  xdotool mousemove 960 460 click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  sleep 0.5
  xdotool key ctrl+e
  sleep 1
  panel_hidden || { import -window root "$work/after-ctrl-e.png"; xdotool mousemove 858 650 click 1; }
}

curl -sf -X POST -d "" "$DEV/__dev/reset" >/dev/null || fail "the development service answers"
# The user's own copy, served by a program of its own for the whole test.
echo -n "the user's own copy" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
copy_pid=$!
wait_for 5 "the user's copy is on the clipboard" answers "the user's own copy" clipboard_text

"$app_exe" >>"$work/app.log" 2>&1 &
app_pid=$!
wait_for 20 "the panel window exists" panel_exists
coproc PROBE { exec "$probe_exe"; }
probe_pid=$PROBE_PID
read -r -t 10 line <&"${PROBE[0]}" && [ "$line" = ready ] || fail "the probe starts"
coproc SOURCE { exec "$source_exe"; }
source_pid=$SOURCE_PID
select_text "an entry's words"

# --- mousepad ---
printf 'replace me\n' >"$work/note.txt"
mousepad "$work/note.txt" >/dev/null 2>&1 &
editor_pid=$!
wait_for 15 "mousepad shows its window" has_window "$editor_pid"
editor=$(window_of "$editor_pid")
focus_followed "$editor"
xdotool key ctrl+a
sleep 0.5

# Signed out, the panel asks to sign in: that first.
press_hotkey
wait_for 10 "the panel shows for mousepad's selection" panel_shown
wait_for 10 "the page got the accessibility answer" exceeds 0 opened_with accessibility 11
xdotool mousemove 960 612 click 1
wait_for 30 "the sign-in completes" saw POST /idp/oauth/token authorization_code
xdotool key Escape
wait_for 5 "Escape hides the panel" panel_hidden

# The selection cleared: nothing selected, at once, and the clipboard untouched.
focus_window "$editor"
xdotool key ctrl+End
sleep 0.5
before=$(nothing_selected)
press_hotkey
wait_for 10 "the panel shows without a selection" panel_shown
wait_for 10 "the page was told nothing is selected" exceeds "$before" nothing_selected
[ "$(clipboard_text)" = "the user's own copy" ] || fail "the clipboard changed: $(clipboard_text)"
xdotool key Escape
wait_for 5 "Escape hides the panel" panel_hidden

# Replace end to end.
focus_window "$editor"
xdotool key ctrl+Home shift+End
sleep 0.5
opened=$(opened_with accessibility 10)
press_hotkey
wait_for 10 "the panel shows the selected line" exceeds "$opened" opened_with accessibility 10
wait_for 5 "the panel is up" panel_shown
replace_with "the new words"
wait_for 5 "Replace hides the panel" panel_hidden
wait_for 10 "the page chose Replace" exceeds 0 events_with result_replaced
sleep 1
focus_window "$editor"
xdotool key ctrl+s
wait_for 10 "mousepad holds the new words in place of the selection" \
  answers "the new words" cat "$work/note.txt"
wait_for 5 "the user's clipboard is back" answers "the user's own copy" clipboard_text

# --- a GTK entry ---
focus_followed "$(window_of "$source_pid")" "$editor"
kill "$editor_pid"; editor_pid=""
select_text "an entry's words"
sleep 0.5
replaced=$(events_with result_replaced)
opened=$(opened_with accessibility 16)
press_hotkey
wait_for 10 "the panel shows the entry's selection" exceeds "$opened" opened_with accessibility 16
wait_for 5 "the panel is up" panel_shown
replace_with "entry replaced"
wait_for 5 "Replace hides the panel" panel_hidden
wait_for 10 "the page chose Replace" exceeds "$replaced" events_with result_replaced
wait_for 10 "the entry holds the new words" answers "entry replaced" field_text
wait_for 5 "the user's clipboard is back" answers "the user's own copy" clipboard_text

# --- Emacs with nothing selected, on an Org checkbox ---
printf -- '- [ ] a task\n' >"$work/tasks.org"
emacs -Q --eval '(progn (setq server-name "penwick-test") (server-start))' "$work/tasks.org" >/dev/null 2>&1 &
emacs_pid=$!
ask_emacs() { emacsclient -s penwick-test --eval "$1" 2>/dev/null; }
wait_for 20 "Emacs answers" ask_emacs t
wait_for 10 "Emacs shows its window" has_window "$emacs_pid"
focus_window "$(window_of "$emacs_pid")"
sleep 0.5
keys_before=$(ask_emacs '(length (recent-keys))')
before=$(nothing_selected)
press_hotkey
wait_for 10 "the panel shows for Emacs" panel_shown
wait_for 10 "the page was told nothing is selected in Emacs" exceeds "$before" nothing_selected
xdotool key Escape
wait_for 5 "Escape hides the panel" panel_hidden
[ "$(ask_emacs '(with-current-buffer "tasks.org" (buffer-modified-p))')" = nil ] || fail "the Org buffer was modified"
[ "$(ask_emacs '(length (recent-keys))')" = "$keys_before" ] || fail "Emacs got keys from the capture"
kill "$emacs_pid"; emacs_pid=""

# --- Firefox with a cleared selection ---
if [ "${PENWICK_E2E_BROWSER:-}" = 1 ]; then
  command -v firefox-esr >/dev/null || fail "PENWICK_E2E_BROWSER=1 needs firefox-esr"
  cat >"$work/page.html" <<'HTML'
<html><head><title>penwick-page</title></head><body style="margin:0;font-size:24px"><p style="margin:40px">A paragraph to select on a page.</p></body></html>
HTML
  # Firefox shows its controls on the accessibility bus only when asked to.
  GNOME_ACCESSIBILITY=1 firefox-esr --no-remote --profile "$(mktemp -d "$work/firefox.XXXXXX")" \
    --window-size 1000,700 "file://$work/page.html" >/dev/null 2>&1 &
  firefox_pid=$!
  wait_for 30 "Firefox shows the page" has_page_window
  browser=$(page_window)
  focus_followed "$browser"
  eval "$(xdotool getwindowgeometry --shell "$browser")"
  opened=$(opened_with accessibility 32)
  xdotool mousemove $((X + 120)) $((Y + 140)) click --repeat 3 --delay 80 1
  sleep 0.5
  press_hotkey
  wait_for 10 "the page got Firefox's selection" exceeds "$opened" opened_with accessibility 32
  xdotool key Escape
  wait_for 5 "Escape hides the panel" panel_hidden
  focus_window "$browser"
  xdotool mousemove $((X + 500)) $((Y + 500)) click 1
  sleep 0.5
  before=$(nothing_selected)
  press_hotkey
  wait_for 10 "the page was told nothing is selected in Firefox" exceeds "$before" nothing_selected
  xdotool key Escape
  wait_for 5 "Escape hides the panel" panel_hidden
fi
echo "the capture read, replaced and left alone as it should in every program"
