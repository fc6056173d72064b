# Helpers shared by the shell tests that drive the real program inside a
# Wayland test session (wayland_session.sh). Sources desktop_test.sh for
# wait_for; the sourcing script defines fail MESSAGE.
# shellcheck source=desktop_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop_test.sh"

# wl_pointer VERB X Y: the session's pointer moves to (X, Y) ("move") or
# clicks there ("click"); returns once the compositor has it.
wl_input_done() { [ -f "$PENWICK_WL_WORK/input.log" ] && wc -l <"$PENWICK_WL_WORK/input.log" || echo 0; }
wl_input_past() { [ "$(wl_input_done)" -gt "$1" ]; }
wl_pointer() {
  local before
  before=$(wl_input_done)
  echo "$1 $2 $3" >"$PENWICK_WL_INPUT"
  wait_for 10 "the pointer's $1 at ($2, $3)" wl_input_past "$before"
}
wl_click() { wl_pointer click "$1" "$2"; }
# wl_key COMBO ("ctrl+e", "Escape"), wl_type TEXT: keys of the session's
# keyboard, with a US keyboard's keycodes; each returns once the compositor
# has them.
wl_input() {
  local before
  before=$(wl_input_done)
  echo "$*" >"$PENWICK_WL_INPUT"
  wait_for 10 "the keyboard's $*" wl_input_past "$before"
}
wl_key() { wl_input key "$1"; }
wl_type() { wl_input type "$1"; }

# sway_tree: the compositor's window tree (JSON).
sway_tree() { swaymsg -t get_tree; }
# sway_has_app APP_ID: a window of that application is mapped.
sway_has_app() { grep -q "\"app_id\": \"$1\"" <<<"$(sway_tree)"; }
# sway_focused_app: the application id of the focused window, or nothing.
sway_focused_app() {
  sway_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused") and node.get("app_id"): print(node["app_id"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []): walk(child)
walk(json.load(sys.stdin))'
}

# screen_pixel X Y FILE: a screenshot of the whole output into FILE and the
# 0-255 brightness of one pixel of it.
screen_pixel() {
  grim "$3" && pixel_luminance "$1" "$2" "$3"
}
# differing_pixels A B: how many pixels of the images A and B differ.
differing_pixels() {
  compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}
