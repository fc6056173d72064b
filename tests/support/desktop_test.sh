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

# window_tree: `xwininfo -root -tree`. A window destroyed while xwininfo walks
# the tree makes it fail ("Can't query window tree"), which is ordinary on a
# live desktop (the program makes and drops windows as it starts): it reads
# again.
window_tree() {
  local _ tree
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    tree=$(xwininfo -root -tree 2>/dev/null) && { printf '%s\n' "$tree"; return 0; }
    sleep 0.02
  done
  xwininfo -root -tree
}
# The panel: the 600 x 300 window named Penwick. Whole outputs are read
# before matching: with pipefail, `grep -q` closing a pipe early would fail
# the producer.
panel_line() { local tree; tree=$(window_tree); grep -E '"Penwick": \("penwick" "Penwick"\) +600x300' <<<"$tree" | head -n 1; }
panel_id() { panel_line | awk '{print $1}'; }
panel_exists() { [ -n "$(panel_id)" ]; }
# panel_map_state STATE: the panel's X window exists and is in that map state
# (IsViewable, IsUnMapped). Without an id xwininfo would wait for a click.
panel_map_state() {
  local id info
  id=$(panel_id)
  [ -n "$id" ] || return 1
  info=$(xwininfo -id "$id" 2>/dev/null) || return 1
  grep -q "Map State: $1" <<<"$info"
}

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
# choose_open_penwick: opens the docked tray icon's menu with a click and
# chooses its first item, "Open Penwick".
choose_open_penwick() {
  local icon
  icon=$(tray_icon)
  xdotool mousemove $(( ${icon% *} + 4 )) $(( ${icon#* } + 4 )) click 1
  sleep 0.5
  xdotool key Down Return
}

# stop_app: ends the program started as app_pid and waits for it.
stop_app() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""; }

# select_text TEXT: the source window, run as the coprocess SOURCE, selects
# TEXT and answers "ready".
select_text() {
  echo "select $1" >&"${SOURCE[1]}"
  local line; read -r -t 10 line <&"${SOURCE[0]}" && [ "$line" = ready ] || fail "the source window took the selection"
}

# pixel_luminance X Y FILE: 0-255 brightness of one pixel.
pixel_luminance() {
  convert "$3" -crop "1x1+$1+$2" -colorspace Gray -format '%[fx:int(255*p{0,0}.r)]' info:
}

# count_of METHOD PATH [TEXT]: how many such requests the development
# service at $dev recorded (whose body or headers contain TEXT).
count_of() {
  curl -sf "$dev/__dev/requests" | python3 -c '
import json, sys
method, path, text = sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ""
print(sum(1 for r in json.load(sys.stdin)
          if r["method"] == method and r["path"] == path
          and (text in r.get("body", "") or text in json.dumps(r.get("headers", {})))))' "$@"
}
saw() { [ "$(count_of "$@")" -gt 0 ]; }
