#!/usr/bin/env bash
# A provider and a service that echo the request back in their errors, with
# the real program under the test desktop (scripts/with-desktop.sh) and the
# development service running: the authorization code of a failed sign-in,
# the access token of a failed run and the refresh token of a failed silent
# refresh all come back inside error texts, and none of them may reach
# standard error, the log, the crash log or the page (whose every script is
# recorded by the PENWICK_PAGE_TRACE test switch). Where they stood, the
# texts carry the marker "[secret]".
# Usage: echoed_tokens.sh PENWICK_EXE SOURCE_APP_EXE
set -euo pipefail
app_exe=$1
source_exe=$2
here=$(cd "$(dirname "$0")" && pwd)
DEV=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
work=$(mktemp -d /tmp/penwick-echo.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_BROWSER=$here/../../integration/auth/scripted_browser.sh
export PENWICK_NO_CRASH_DIALOG=1
export PENWICK_PAGE_TRACE=$work/page.trace
app_pid=""
source_pid=""

cleanup() {
  end_programs "$app_pid" "$source_pid"
  echo "log: $work/app.log, page trace: $work/page.trace"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  echo "--- program log"; tail -n 30 "$work/app.log" || true
  exit 1
}

# shellcheck source=../../support/desktop_test.sh
source "$here/../../support/desktop_test.sh"

requests() { curl -sf "$DEV/__dev/requests"; }
behave() { curl -sf -X POST -d "$1" "$DEV/__dev/behave" >/dev/null || fail "the service took the rule $1"; }
# token_field FIELD: the value of FIELD in the last token request that had one.
token_field() {
  requests | python3 -c '
import json, sys
found = ""
for r in json.load(sys.stdin):
    if r["path"] == "/idp/oauth/token" and r["body"]:
        found = json.loads(r["body"]).get(sys.argv[1], found)
print(found)' "$1"
}
bearer_token() {
  requests | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    value = r.get("headers", {}).get("Authorization", "")
    if value.startswith("Bearer "):
        print(value[7:]); break'
}
traced() { grep -qF -e "$1" "$work/page.trace" 2>/dev/null; }
logged() { grep -qF -e "$1" "$work/app.log" 2>/dev/null; }
panel_shown() { grep -Eq " \+660\+390\$" <<<"$(panel_line)" && panel_map_state IsViewable; }

start_app() {
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 20 "the panel window exists" panel_exists
}

command -v secret-tool >/dev/null && secret-tool clear service penwick user refresh_token 2>/dev/null || true
curl -sf -X POST -d "" "$DEV/__dev/reset" >/dev/null || fail "the development service answers"

coproc SOURCE { exec "$source_exe"; }
source_pid=$SOURCE_PID

# 1. A sign-in whose code exchange is refused with the request echoed.
start_app
select_text "The quick brown fox jumps over the lazy dog."
xdotool key ctrl+shift+e
wait_for 10 "the panel shows at (660, 390)" panel_shown
# The actions answer that nobody is signed in: the sign-in overlay shows.
wait_for 10 "the page learns it is signed out" traced '"error":"unauthenticated"'
sleep 1
behave '{"route": "/idp/oauth/token", "echo": true, "status": 400, "times": 1}'
xdotool mousemove 960 612 click 1
wait_for 30 "the code exchange" saw POST /idp/oauth/token authorization_code
wait_for 10 "the page gets the exchange's error" traced 'Token exchange error: '
code=$(token_field code)
verifier=$(token_field code_verifier)
[ -n "$code" ] && [ -n "$verifier" ] || fail "the exchange carried a code and a verifier"

# 2. Signed in at the second try; a run refused with the request echoed.
xdotool mousemove 960 612 click 1
wait_for 30 "the actions are fetched with a token" saw GET /v1/actions "Bearer "
access=$(bearer_token)
behave '{"route": "/v1/run/make-shorter", "echo": true, "status": 500, "times": 1}'
sleep 1
xdotool key ctrl+3
wait_for 10 "the run request" saw POST /v1/run/make-shorter
wait_for 10 "the page gets the run's error chunk" traced 'API error 500 Internal Server Error: '

# 3. A restart whose silent refresh is refused with the request echoed.
stop_app
behave '{"route": "/idp/oauth/token", "echo": true, "status": 400, "times": 1}'
start_app
wait_for 15 "the silent refresh at start" saw POST /idp/oauth/token '"grant_type":"refresh_token"'
wait_for 10 "the failed refresh is reported" logged '[startup] silent refresh failed: Token refresh error: '
refresh=$(token_field refresh_token)
[ -n "$refresh" ] || fail "the refresh request carried a token"
stop_app

# None of the values reached an output; the marker stands where they were.
outputs=("$work/app.log" "$work/page.trace" "$XDG_STATE_HOME")
crash_log=$(dirname "$app_exe")/penwick-crash.log
[ -e "$crash_log" ] && outputs+=("$crash_log")
for value in "$code" "$verifier" "$access" "$refresh"; do
  if grep -rF -e "$value" "${outputs[@]}" >/dev/null; then
    fail "a secret value appears in an output: $(grep -rlF -e "$value" "${outputs[@]}" | tr '\n' ' ')"
  fi
done
logged '[secret]' || fail "the refresh failure line shows the marker"
[ "$(grep -cF '[secret]' "$work/page.trace")" -ge 2 ] || fail "the page's error texts show the marker"
echo "no echoed secret reached an output"
