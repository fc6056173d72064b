#!/usr/bin/env bash
# What the windows look like to a user, under the test desktop
# (scripts/with-desktop.sh --throwaway) with the development service running:
#   Arabic text captured into the panel runs right to left, aligned right in
#   the field; with the dark appearance stored, the settings window is dark
#   from its first painted frame on.
# Usage: page_look.sh PENWICK_EXE SOURCE_APP_EXE
set -euo pipefail
app_exe=$1
source_exe=$2
work=$(mktemp -d /tmp/penwick-look.XXXXXX)
shots=${PENWICK_E2E_SHOTS:-$work/shots}
mkdir -p "$shots"
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_NO_CRASH_DIALOG=1
app_pid=""
source_pid=""

cleanup() {
  end_programs "$app_pid" "$source_pid"
  echo "log: $work/app.log, screenshots: $shots"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  # What the desktop showed and which window had the keyboard, for the cause.
  import -window root "$shots/failed.png" 2>/dev/null || true
  echo "focused window: $(xdotool getwindowfocus getwindowname 2>&1 || true)"
  echo "--- program log"; tail -n 30 "$work/app.log" || true
  exit 1
}

# shellcheck source=../../support/desktop_test.sh
source "$(dirname "$0")/../../support/desktop_test.sh"

store_appearance() {
  mkdir -p "$XDG_DATA_HOME/app.penwick.main"
  printf '{"settings":{"appearance":"%s","global_shortcut":"CommandOrControl+Shift+E"}}' "$1" \
    >"$XDG_DATA_HOME/app.penwick.main/settings.json"
}

start_app() {
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 20 "the panel window exists" panel_exists
  sleep 1  # the page loads while the panel is hidden
}

# window_of NAME: the id of the mapped window with that name.
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; }
panel_shown() { panel_map_state IsViewable; }

# ink_span FILE X Y W H: "LEFT RIGHT" columns (relative) of the dark text
# pixels inside the box, or "none".
ink_span() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -threshold 50% -negate \
    -define connected-components:verbose=false -trim -format '%O %w' info: 2>/dev/null | \
    awk '{ split($1, o, "+"); if ($2 <= 1) print "none"; else print o[2], o[2] + $2 }'
}

# Signed in from the start (a sign-in's refresh token in the keyring), so no
# sign-in card covers the field.
dev=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
token=$(curl -sf -X POST -d '{}' "$dev/__dev/tokens" | python3 -c 'import json,sys; print(json.load(sys.stdin)["refresh_token"])') ||
  fail "the development service issues a token"
printf %s "$token" | secret-tool store --label="Penwick" xdg:schema app.penwick.Credential service penwick user refresh_token || fail "the keyring takes the token"

coproc SOURCE { exec "$source_exe"; }
source_pid=$SOURCE_PID

# 1. Arabic text in the panel's field: aligned to the field's right edge.
store_appearance light
start_app
wait_for 10 "the silent sign-in" grep -q "silent refresh succeeded" "$work/app.log"
select_text "مرحبا بالعالم."
xdotool key "$HOTKEY_KEYS"
wait_for 10 "the panel shows" panel_shown
eval "$(xdotool getwindowgeometry --shell "$(panel_id)")"
# The field's first line, across the card's width (the card has a margin).
# On a loaded machine the first frames may come late or show the field
# before the captured text: look again until the line settles, up to 10 s.
left=""; right=""
for _ in $(seq 20); do
  sleep 0.5
  import -window root "$shots/arabic.png"
  read -r left right < <(ink_span "$shots/arabic.png" $((X + 30)) $((Y + 40)) 550 60) || true
  [ -n "${left:-}" ] && [ "$left" != none ] && [ "$left" -gt 275 ] && [ "$right" -gt 450 ] && break
done
[ -n "${left:-}" ] && [ "$left" != none ] || fail "no text in the panel's field"
[ "$left" -gt 275 ] && [ "$right" -gt 450 ] || fail "the Arabic line is not right-aligned (ink from $left to $right of 550)"
xdotool key Escape
stop_app

# 2. Dark stored: the settings window (the panel's Ctrl+Comma) is dark in every
#    frame from its first one on.
store_appearance dark
start_app
select_text "Dark first frame"
xdotool key "$HOTKEY_KEYS"
wait_for 10 "the panel shows again" panel_shown
sleep 1
# On a loaded machine the panel's page may not take the first press yet; the
# press is made again every 5 s (a second press brings the one settings window
# forward), for up to 20 s.
deadline=$((SECONDS + 20)); next_press=0
until id=$(window_of '^Penwick Settings$'); do
  if [ "$SECONDS" -ge "$deadline" ]; then
    # Whether the presses reached the page: it reports each as a shortcut used.
    reported=$(curl -sf "$dev/__dev/requests" | grep -o 'open_settings' | wc -l) || true
    fail "the settings window opens (the page reported the shortcut $reported times)"
  fi
  if [ "$SECONDS" -ge "$next_press" ]; then xdotool key ctrl+comma; next_press=$((SECONDS + 5)); fi
  sleep 0.1
done
for i in $(seq 8); do import -window root "$shots/settings-$i.png"; done
eval "$(xdotool getwindowgeometry --shell "$id")"
for i in $(seq 8); do
  for point in "$((X + 80)) $((Y + 80))" "$((X + 400)) $((Y + 300))" "$((X + 700)) $((Y + 500))"; do
    read -r px py <<<"$point"
    lum=$(pixel_luminance "$px" "$py" "$shots/settings-$i.png")
    [ "$lum" -lt 70 ] || fail "frame $i of the dark settings window is light at ($px, $py): luminance $lum"
  done
done
echo "Arabic right-aligned (ink $left-$right of 550); the dark settings window is dark in all 8 frames"
