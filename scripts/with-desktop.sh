#!/usr/bin/env bash
# Runs a command inside a virtual desktop session: Xvfb, a dbus session, an
# unlocked gnome-keyring, the accessibility bus, a window manager and a
# compositor.
#
#   scripts/with-desktop.sh [--throwaway | --persistent] CMD [ARGS...]
#
# --throwaway (the default, what the tests use): a temporary HOME deleted at
# exit, no tray, nothing written to build/.
#
# --persistent: the desktop scripts/run.sh starts and scripts/desktop.sh
# drives. Its HOME (settings, keyring, logs) lives in build/desktop/home and
# survives between runs, a system tray (trayer) shows the tray icon, a text
# editor (mousepad) shows a few lines of $HOME/sample.txt to select, and the
# session's display is written to build/desktop/session.env. Only one
# persistent session runs at a time.
#
# PENWICK_SCREEN sets the screen's size and depth (default 1920x1080x24); a
# test that needs a screen of its own runs this script with PENWICK_IN_DESKTOP
# unset and its own size, inside the outer session.
# PENWICK_WM and PENWICK_COMPOSITOR choose the window manager (default
# openbox) and what composites the screen (scripts/window-manager.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  --throwaway) unset PENWICK_DESKTOP_PERSISTENT; shift ;;
  --persistent) export PENWICK_DESKTOP_PERSISTENT=1; shift ;;
esac
[ $# -gt 0 ] || { echo "usage: scripts/with-desktop.sh [--throwaway | --persistent] CMD [ARGS...]" >&2; exit 2; }

if [ -z "${PENWICK_IN_DESKTOP:-}" ]; then
  export PENWICK_IN_DESKTOP=1
  run=$(mktemp -d /tmp/penwick-desktop.XXXXXX); chmod 700 "$run"
  if [ -z "${PENWICK_DESKTOP_PERSISTENT:-}" ]; then
    home="$run/home"
  else
    state="$root/build/desktop"
    home="$state/home"
    mkdir -p "$state"
    # One persistent session at a time: two keyring daemons must not share
    # one keyring file.
    exec 9>"$state/lock"
    if ! flock -n 9; then
      echo "the persistent desktop is already running (scripts/desktop.sh status);" \
           "use scripts/with-desktop.sh --throwaway for another one" >&2
      exit 1
    fi
    export PENWICK_DESKTOP_STATE="$state"
  fi
  mkdir -p "$home" "$run/xdg"; chmod 700 "$run/xdg"
  export HOME="$home" XDG_RUNTIME_DIR="$run/xdg"
  export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state"
  # An X11 desktop: a compositor of the calling session must not serve it.
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  trap 'rm -rf "$run"; [ -n "${PENWICK_DESKTOP_STATE:-}" ] && rm -f "$PENWICK_DESKTOP_STATE/session.env"' EXIT
  # xvfb-run -a takes the first display number without a lock file, so two
  # sessions starting at the same moment can take the same one: they start
  # one at a time, the session letting go of the lock once it is up.
  if { exec 8>>/tmp/penwick-desktop-start.lock; } 2>/dev/null && flock 8; then
    export PENWICK_DESKTOP_START_LOCK=8
  fi
  set +e
  xvfb-run -a -s "-screen 0 ${PENWICK_SCREEN:-1920x1080x24} -nolisten tcp" dbus-run-session -- "$0" "$@" 9>&-
  exit $?
fi

# Inside the session.
if [ -n "${PENWICK_DESKTOP_START_LOCK:-}" ]; then
  flock -u 8; exec 8>&-
  unset PENWICK_DESKTOP_START_LOCK
fi
eval "$(echo penwick | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
helpers=()
# The accessibility bus, as a desktop session starts it: programs expose their
# controls there (GTK's at once, others when asked to), which is where the
# capture reads the selection from first.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & helpers+=($!)
# shellcheck source=window-manager.sh
source "$root/scripts/window-manager.sh"
start_window_manager || exit $?
if [ -n "${PENWICK_DESKTOP_STATE:-}" ]; then
  # A system tray along the top edge, at the right.
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 32 \
    --transparent false --tint 0x303030 --SetDockType true >/dev/null 2>&1 & helpers+=($!)
  # A small text editor with a few lines to select for the hotkey; the file
  # stays in the desktop's HOME with whatever was written into it.
  sample="$HOME/sample.txt"
  [ -f "$sample" ] || cat >"$sample" <<'TEXT'
Select a line, press the hotkey (Ctrl+Shift+E) and choose an action.
the quick brown fox jumps over the lazy dog
teh meeting is on friday, i will recieve the notes untill then
This is a very good plan. It has a lot of small things in it. We start tomorrow.
TEXT
  mousepad --disable-server "$sample" >/dev/null 2>&1 & helpers+=($!)
  # At the top left, out of the way of the panel, which shows at the middle.
  timeout 30 xdotool search --sync --onlyvisible --class mousepad windowmove 40 60 windowsize 820 360 \
    >/dev/null 2>&1 &
  printf 'export DISPLAY=%q XAUTHORITY=%q DBUS_SESSION_BUS_ADDRESS=%q HOME=%q XDG_DATA_HOME=%q XDG_CONFIG_HOME=%q XDG_STATE_HOME=%q\n' \
    "$DISPLAY" "${XAUTHORITY:-}" "$DBUS_SESSION_BUS_ADDRESS" "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" \
    "$XDG_STATE_HOME" >"$PENWICK_DESKTOP_STATE/session.env"
fi
sleep 0.5
set +e
"$@"; rc=$?
kill "${helpers[@]}" 2>/dev/null
exit $rc
