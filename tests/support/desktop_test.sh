# Helpers shared by the shell tests that drive the real program under the
# test desktop. The sourcing script defines fail MESSAGE (what it prints on a
# failure differs per test); POLL_INTERVAL sets how often wait_for looks.

# wait_for SECONDS DESCRIPTION COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local seconds=$1 what=$2; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what"
    sleep "${POLL_INTERVAL:-0.1}"
  done
}

# The panel, its sign-in button and the hotkey's keys (shared with
# scripts/desktop.sh).
# shellcheck source=panel.sh
source "$(dirname "${BASH_SOURCE[0]}")/panel.sh"

# tray_icon: "X Y" of the program's tray icon once it is docked and mapped in
# the system tray, or nothing.
tray_icon() {
  local tree id info
  tree=$(window_tree)
  for id in $(grep -F '("penwick-tray-' <<<"$tree" | awk '{print $1}' || true); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q IsViewable <<<"$info" || continue
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}' <<<"$info"
    return 0
  done
}
tray_icon_docked() { [ -n "$(tray_icon)" ]; }
# start_system_tray: a system tray (trayer, 100 x 30 at the top right) as
# tray_pid, for the sourcing script's cleanup to end.
start_system_tray() {
  trayer --edge top --align right --widthtype pixel --width 100 --heighttype pixel --height 30 >/dev/null 2>&1 &
  tray_pid=$!
}
# tray_menu_shown: the tray icon's menu (a popup-menu window of the
# program's) is on the screen.
tray_menu_shown() {
  local windows id
  windows=$(xwininfo -root -children 2>/dev/null) || return 1
  for id in $(awk '/"penwick": \("penwick" "Penwick"\)/ {print $1}' <<<"$windows"); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU && return 0
  done
  return 1
}
# choose_open_penwick: opens the docked tray icon's menu with a click and,
# once the menu shows (a busy machine may take seconds), chooses its first
# item, "Open Penwick". A click that lands while the icon is still being
# embedded is lost, so a menu that has not shown after a few seconds gets
# another click.
choose_open_penwick() {
  local icon deadline=$((SECONDS + 30))
  until tray_menu_shown; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the tray icon's menu shows after a click"
    icon=$(tray_icon)
    xdotool mousemove $(( ${icon% *} + 4 )) $(( ${icon#* } + 4 )) click 1
    for _ in $(seq 50); do tray_menu_shown && break; sleep 0.1; done
  done
  xdotool key Down Return
}

# end_programs PID...: ends each of the programs (empty ones are skipped) and
# waits for them, so that what they held (the hotkey's grab, the tray icon,
# the clipboard) is free before the next test starts.
end_programs() {
  local pid
  for pid in "$@"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do [ -z "$pid" ] || wait "$pid" 2>/dev/null || true; done
}

# stop_app: ends the program started as app_pid and waits for it.
stop_app() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""; }

# source_does COMMAND: the source window, run as the coprocess SOURCE, runs
# COMMAND (see source_app.cpp) and answers "ready".
source_does() {
  echo "$1" >&"${SOURCE[1]}"
  local line; read -r -t 10 line <&"${SOURCE[0]}" && [ "$line" = ready ] || fail "the source window took \"$1\""
}
# select_text TEXT: the source window selects TEXT.
select_text() { source_does "select $1"; }

# field_text: what the source window's field holds (the coprocess SOURCE).
field_text() {
  echo text >&"${SOURCE[1]}"
  local line text=""
  while read -r -t 10 line <&"${SOURCE[0]}"; do
    case $line in
      "text "*) text=${line#text } ;;
      ready) printf '%s\n' "$text"; return 0 ;;
    esac
  done
  return 1
}

# The requests the development service recorded (DEV: its plain address).
# count_of METHOD PATH [TEXT]: how many such requests (whose body or headers
# contain TEXT).
count_of() {
  curl -sf "$DEV/__dev/requests" | python3 -c '
import json, sys
method, path, text = sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ""
print(sum(1 for r in json.load(sys.stdin)
          if r["method"] == method and r["path"] == path
          and (text in r.get("body", "") or text in json.dumps(r.get("headers", {})))))' "$@"
}
saw() { [ "$(count_of "$@")" -gt 0 ]; }
# more_than N METHOD PATH [TEXT]: more such requests than N.
more_than() { local n=$1; shift; [ "$(count_of "$@")" -gt "$n" ]; }

# pixel_luminance X Y FILE: 0-255 brightness of one pixel.
pixel_luminance() {
  convert "$3" -crop "1x1+$1+$2" -colorspace Gray -format '%[fx:int(255*p{0,0}.r)]' info:
}
