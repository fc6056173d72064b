#!/usr/bin/env bash
# The whole road as a user walks it, with the real program under the test
# desktop (scripts/with-desktop.sh) and the development service running:
#   text selected in a GTK window, the hotkey pressed: the panel shows centred
#   and asks to sign in; sign-in through a scripted browser; an action streams
#   its result; Copy & Close puts the result on the clipboard and hides the
#   panel; after a restart the silent refresh signs in again, and the dark
#   appearance reaches the panel's page; another press of the hotkey leaves
#   the shown panel as it is, and Escape closes it.
# Usage: full_road.sh PENWICK_EXE SOURCE_APP_EXE
set -euo pipefail
app_exe=$1
source_exe=$2
here=$(cd "$(dirname "$0")" && pwd)
DEV=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
work=$(mktemp -d /tmp/penwick-road.XXXXXX)
shots=${PENWICK_E2E_SHOTS:-$work/shots}
mkdir -p "$shots"
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_BROWSER=$here/../../integration/auth/scripted_browser.sh
export PENWICK_NO_CRASH_DIALOG=1
app_pid=""
source_pid=""

cleanup() {
  end_programs "$app_pid" "$source_pid"
  echo "log: $work/app.log, screenshots: $shots"
}
trap cleanup EXIT

fail() {
  local id
  echo "FAILED: $*"
  echo "--- program log"; tail -n 30 "$work/app.log" || true
  echo "--- windows"; window_tree | grep -i penwick || true
  # Without an id xwininfo would wait for a click.
  id=$(panel_id) && [ -n "$id" ] && xwininfo -id "$id" | grep -E "Map State|Absolute" || true
  echo "--- requests the service saw"
  curl -sf "$DEV/__dev/requests" | python3 -c 'import json,sys; [print(r["method"], r["path"], r["body"][:160]) for r in json.load(sys.stdin)]' || true
  exit 1
}

# shellcheck source=../../support/desktop_test.sh
source "$here/../../support/desktop_test.sh"

request_body() {
  curl -sf "$DEV/__dev/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["method"] == sys.argv[1] and r["path"] == sys.argv[2]:
        print(r["body"]); break' "$@"
}

# Whole outputs are read before matching: with pipefail, `grep -q` closing a
# pipe early would fail the producer.
panel_at() { grep -Eq " \+$1\+$2\$" <<<"$(panel_line)"; }
panel_shown() { panel_at 660 390 && panel_map_state IsViewable; }
panel_hidden() { panel_map_state IsUnMapped; }

start_app() {
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 20 "the panel window exists" panel_exists
}

clipboard_text() { xclip -selection clipboard -o 2>/dev/null; }

command -v secret-tool >/dev/null && secret-tool clear service penwick user refresh_token 2>/dev/null || true
curl -sf -X POST -d "" "$DEV/__dev/reset" >/dev/null || fail "the development service answers"

coproc SOURCE { exec "$source_exe"; }
source_pid=$SOURCE_PID
# A field that takes no typing: its capture is not editable, so the panel
# offers Copy & Close (an editable one offers Replace instead).
source_does readonly

# 1. Signed out: the hotkey shows the panel centred, and it asks to sign in.
start_app
panel_hidden || fail "the panel is hidden at start"
select_text "The quick brown fox jumps over the lazy dog."
xdotool key "$HOTKEY_KEYS"
wait_for 10 "the panel shows at (660, 390)" panel_shown
wait_for 10 "the page reports the opening" saw POST /v1/analytics/track panel_opened
sleep 1
import -window root "$shots/signed-out.png"

# 2. Sign in from the panel's overlay.
read -r button_x button_y <<<"$(sign_in_button)"
xdotool mousemove "$button_x" "$button_y" click 1
wait_for 30 "the code exchange" saw POST /idp/oauth/token authorization_code
wait_for 10 "the actions are fetched with the new token" saw GET /v1/actions "Bearer "

# 3. An action streams its result into the panel. The hotkey is held as people
#    hold a three-key chord: the capture still reaches the source window.
select_text "The quick brown fox jumps over the lazy dog."
# The keys are let go last one first, one by one.
read -ra release <<<"$(tr + '\n' <<<"$HOTKEY_KEYS" | tac | paste -sd ' ')"
xdotool keydown "$HOTKEY_KEYS"; sleep 1.5; xdotool keyup "${release[@]}"
wait_for 10 "the panel shows again" panel_shown
sleep 1
xdotool key ctrl+3
wait_for 10 "the run request" saw POST /v1/run/make-shorter
body=$(request_body POST /v1/run/make-shorter)
[ "$body" = '{"stream":true,"text":"The quick brown fox jumps over the lazy dog."}' ] || fail "run body: $body"
sleep 2
import -window root "$shots/result-light.png"
light=$(pixel_luminance 700 500 "$shots/result-light.png")

# 4. Copy & Close: the result on the clipboard, the panel hidden.
xdotool key ctrl+shift+c
wait_for 10 "the panel hides after Copy & Close" panel_hidden
wait_for 5 "the result is on the clipboard" test "$(clipboard_text)" = "The quick brown fox jumps."

# 5. A restart signs in silently from the keyring; the dark appearance reaches the page.
stop_app
settings_dir=$XDG_DATA_HOME/app.penwick.main
python3 - "$settings_dir/settings.json" <<'PY'
import json, sys
path = sys.argv[1]
data = json.load(open(path)) if __import__("os").path.exists(path) else {}
settings = data.get("settings", {"global_shortcut": "CommandOrControl+Shift+E"})
settings["appearance"] = "dark"
data["settings"] = settings
__import__("os").makedirs(__import__("os").path.dirname(path), exist_ok=True)
json.dump(data, open(path, "w"))
PY
signed_in_fetches=$(count_of GET /v1/actions "Bearer ")
start_app
wait_for 15 "the silent refresh at start" saw POST /idp/oauth/token refresh_token
grep -q "^\[startup\]" "$work/app.log" || fail "the start-up lines"
select_text "Pack my box with five dozen liquor jugs."
xdotool key "$HOTKEY_KEYS"
wait_for 10 "the panel shows after the restart" panel_shown
wait_for 10 "signed in after the restart" more_than "$signed_in_fetches" GET /v1/actions "Bearer "
sleep 1
import -window root "$shots/dark.png"
dark=$(pixel_luminance 700 500 "$shots/dark.png")
[ "$light" -gt 200 ] || fail "the light panel is light (luminance $light)"
[ "$dark" -lt 80 ] || fail "the dark panel is dark (luminance $dark)"
# The hotkey pressed again while the panel has the focus is ignored: the
# press's own key grab is no loss of focus, which closed the page or started
# a second capture. Escape still closes the panel.
openings=$(count_of POST /v1/analytics/track panel_opened)
xdotool key "$HOTKEY_KEYS"
sleep 1.5
panel_shown || fail "a press of the hotkey while the panel has the focus hid it"
[ "$(count_of POST /v1/analytics/track panel_opened)" = "$openings" ] ||
  fail "a press of the hotkey while the panel has the focus opened it again"
xdotool key Escape
wait_for 5 "Escape hides the panel after another press of the hotkey" panel_hidden
# The refresh token the program sent at start must appear in neither its
# standard error nor its log file.
token=$(curl -sf "$DEV/__dev/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    body = json.loads(r["body"]) if r["path"] == "/idp/oauth/token" and r["body"] else {}
    if "refresh_token" in body:
        print(body["refresh_token"]); break')
[ -n "$token" ] || fail "the refresh request carried a token"
if grep -rF -e "$token" "$work/app.log" "$XDG_STATE_HOME" >/dev/null; then
  fail "a token value appears in the program's output or log"
fi
echo "the whole road works (light $light, dark $dark)"
