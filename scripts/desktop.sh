#!/usr/bin/env bash
# Looks at and drives the virtual desktop that scripts/run.sh starts when there
# is no display (scripts/with-desktop.sh; its HOME is build/desktop/home).
#
#   scripts/desktop.sh status           is it running, and on which display
#   scripts/desktop.sh screenshot FILE  a PNG of the whole screen
#   scripts/desktop.sh sign-in          signs in: shows the panel with the hotkey (the one
#                                       its settings hold) and clicks its Sign In (the
#                                       desktop's browser is scripted)
#   scripts/desktop.sh quit             chooses Quit in Penwick's tray menu
#   scripts/desktop.sh run CMD...       runs a command on the desktop (xdotool, xwininfo, ...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
env_file="$root/build/desktop/session.env"

usage() { sed -n '5,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

attach() {
  [ -f "$env_file" ] || { echo "no virtual desktop is running (start one with scripts/run.sh)" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$env_file"
  xdpyinfo >/dev/null 2>&1 || { echo "the virtual desktop on $DISPLAY does not answer" >&2; exit 1; }
}

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# The panel's window, its sign-in button and the hotkey's keys.
# shellcheck source=../tests/support/panel.sh
source "$root/tests/support/panel.sh"
# panel_shown: "X Y" of the panel while it is shown.
panel_shown() { panel_map_state IsViewable && panel_position; }

signed_in() { secret-tool lookup service penwick user refresh_token >/dev/null 2>&1; }

case "${1:-}" in
  status)
    attach
    echo "running on display $DISPLAY (HOME $HOME)"
    ;;
  screenshot)
    [ $# -eq 2 ] || usage
    file=$(realpath -m "$2")
    attach
    import -window root "$file"
    echo "$file"
    ;;
  sign-in)
    attach
    if signed_in; then echo "already signed in"; exit 0; fi
    # The hotkey as the desktop's settings hold it: it may have been changed.
    hotkey=$(stored_hotkey "$XDG_DATA_HOME")
    keys=$(hotkey_keys "$hotkey") || { echo "cannot press the stored hotkey \"$hotkey\"" >&2; exit 1; }
    xdotool key "$keys"
    wait_for 10 panel_shown || { echo "the panel did not show after the hotkey $hotkey ($keys)" >&2; exit 1; }
    sleep 1.5  # the page asks for the actions and shows its sign-in card
    read -r x y <<<"$(sign_in_button)"
    xdotool mousemove "$x" "$y" click 1
    if wait_for 30 signed_in; then
      xdotool key Escape
      echo "signed in"
    else
      echo "the sign-in did not complete (see the output of scripts/run.sh)" >&2
      exit 1
    fi
    ;;
  quit)
    attach
    # The tray icon's own window; its menu opens on a left click, and Quit
    # is the menu's last item.
    icon=$(xdotool search --onlyvisible --class '^penwick-tray' 2>/dev/null | head -n 1)
    [ -n "$icon" ] || { echo "no Penwick tray icon on the desktop" >&2; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    sleep 0.5
    xdotool key Up Return
    echo "Quit chosen"
    ;;
  run)
    shift
    [ $# -gt 0 ] || usage
    attach
    exec "$@"
    ;;
  *) usage ;;
esac
