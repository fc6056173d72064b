#!/usr/bin/env bash
# The shared panel helpers without a desktop: the hotkey's keys from the
# stored text, the stored hotkey, and the panel's place and its sign-in
# button from a window tree.
set -euo pipefail
# shellcheck source=panel.sh
source "$(dirname "$0")/panel.sh"
failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected \"$2\", got \"$3\""
    failures=$((failures + 1))
  fi
}

while read -r accelerator keys; do
  check "hotkey_keys $accelerator" "$keys" "$(hotkey_keys "$accelerator")"
done <<'TABLE'
CommandOrControl+Shift+E ctrl+shift+e
Alt+KeyK alt+k
CommandOrControl+Digit5 ctrl+5
Alt+Up alt+Up
CommandOrControl+Alt+F5 ctrl+alt+F5
Shift+Numpad1 shift+KP_1
Alt+Comma alt+comma
Alt+Quote alt+apostrophe
Super+Space super+space
TABLE
if hotkey_keys "Alt+Hyper" >/dev/null 2>&1; then
  check "hotkey_keys of an unknown key fails" failed succeeded
fi

data=$(mktemp -d /tmp/penwick-panel-test.XXXXXX)
trap 'rm -rf "$data"' EXIT
settings=$data/app.penwick.main/settings.json
mkdir -p "$(dirname "$settings")"
check "stored_hotkey without settings" "$DEFAULT_HOTKEY" "$(stored_hotkey "$data")"
echo '{"settings":{"global_shortcut":"Alt+KeyK","appearance":"dark"}}' >"$settings"
check "stored_hotkey" "Alt+KeyK" "$(stored_hotkey "$data")"
echo '{"settings":{"appearance":"dark"}}' >"$settings"
check "stored_hotkey without one saved" "$DEFAULT_HOTKEY" "$(stored_hotkey "$data")"
echo '{"settings":' >"$settings"
check "stored_hotkey of a broken file" "$DEFAULT_HOTKEY" "$(stored_hotkey "$data")"

window_tree() {
  cat <<'TREE'
     0x1c00001 "Penwick": ("penwick" "Penwick")  10x10+-100+-100  +-100+-100
     0x1c00007 "Penwick": ("penwick" "Penwick")  600x300+0+0  +660+390
TREE
}
check "panel_id" 0x1c00007 "$(panel_id)"
check "panel_position" "660 390" "$(panel_position)"
check "sign_in_button" "960 612" "$(sign_in_button)"
window_tree() { echo '     0x1c00001 "Penwick": ("penwick" "Penwick")  10x10+-100+-100  +-100+-100'; }
check "panel_position without the panel" "" "$(panel_position)"
if sign_in_button >/dev/null; then check "sign_in_button without the panel fails" failed succeeded; fi

[ "$failures" -eq 0 ] && echo "the panel helpers work"
