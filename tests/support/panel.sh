# shellcheck shell=bash
# What the shell tests and scripts/desktop.sh know of the program on an X
# desktop: how to find its panel, where the panel's sign-in button stands,
# and which keys press its hotkey. Sourced (bash); needs xwininfo.

# The hotkey when nothing else was chosen, as the settings store it.
DEFAULT_HOTKEY="CommandOrControl+Shift+E"
# The sign-in card's Sign In button, from the panel's top left corner: at the
# middle of the panel, 222 px down.
SIGN_IN_BUTTON_DX=300
SIGN_IN_BUTTON_DY=222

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
panel_line() {
  local tree
  tree=$(window_tree)
  grep -E '"Penwick": \("penwick" "Penwick"\) +600x300' <<<"$tree" | head -n 1 || true
}
panel_id() { panel_line | awk '{print $1}'; }
panel_exists() { [ -n "$(panel_id)" ]; }
# panel_position: "X Y" of the panel's top left corner on the screen.
panel_position() { panel_line | sed -nE 's/.* \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2/p'; }
# panel_map_state STATE: the panel's X window exists and is in that map state
# (IsViewable, IsUnMapped). Without an id xwininfo would wait for a click.
panel_map_state() {
  local id info
  id=$(panel_id)
  [ -n "$id" ] || return 1
  info=$(xwininfo -id "$id" 2>/dev/null) || return 1
  grep -q "Map State: $1" <<<"$info"
}
# sign_in_button: "X Y" on the screen of the Sign In button of the panel's
# sign-in card.
sign_in_button() {
  local x y
  read -r x y <<<"$(panel_position)"
  [ -n "$y" ] || return 1
  echo "$((x + SIGN_IN_BUTTON_DX)) $((y + SIGN_IN_BUTTON_DY))"
}

# hotkey_keys ACCELERATOR: the hotkey as xdotool's keys ("ctrl+shift+e"), from
# the text the settings store ("CommandOrControl+Shift+E", "Alt+KeyK",
# "CommandOrControl+Digit5", "Alt+Up"). Fails on a key it does not know.
hotkey_keys() {
  local part key keys=()
  local -a parts
  IFS=+ read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    key=${part,,}
    case "$key" in
      commandorcontrol | control | ctrl) keys+=(ctrl) ;;
      alt) keys+=(alt) ;;
      shift) keys+=(shift) ;;
      super | meta) keys+=(super) ;;
      key[a-z] | digit[0-9]) keys+=("${key: -1}") ;;
      [a-z0-9]) keys+=("$key") ;;
      f[1-9] | f[1-2][0-9]) keys+=("F${key#f}") ;;
      numpad[0-9]) keys+=("KP_${key#numpad}") ;;
      up | arrowup) keys+=(Up) ;;
      down | arrowdown) keys+=(Down) ;;
      left | arrowleft) keys+=(Left) ;;
      right | arrowright) keys+=(Right) ;;
      space | comma | period | minus | equal | slash | backslash | semicolon | bracketleft | bracketright)
        keys+=("$key") ;;
      quote) keys+=(apostrophe) ;;
      backquote) keys+=(grave) ;;
      enter | return) keys+=(Return) ;;
      tab) keys+=(Tab) ;;
      escape | esc) keys+=(Escape) ;;
      backspace) keys+=(BackSpace) ;;
      delete) keys+=(Delete) ;;
      insert) keys+=(Insert) ;;
      home) keys+=(Home) ;;
      end) keys+=(End) ;;
      pageup) keys+=(Prior) ;;
      pagedown) keys+=(Next) ;;
      *) echo "hotkey_keys: no key for \"$part\" in \"$1\"" >&2; return 1 ;;
    esac
  done
  (IFS=+; echo "${keys[*]}")
}
HOTKEY_KEYS=$(hotkey_keys "$DEFAULT_HOTKEY")

# stored_hotkey DATA_HOME: the hotkey saved in the settings under DATA_HOME
# (XDG_DATA_HOME), or the default when none is saved.
stored_hotkey() {
  python3 - "$1/app.penwick.main/settings.json" "$DEFAULT_HOTKEY" <<'PY'
import json, sys
path, default = sys.argv[1], sys.argv[2]
try:
    with open(path) as f:
        shortcut = json.load(f).get("settings", {}).get("global_shortcut")
except (OSError, ValueError, AttributeError):
    shortcut = None
print(shortcut if isinstance(shortcut, str) and shortcut else default)
PY
}
