#!/usr/bin/env bash
# Runs a command inside a Wayland session of its own: a headless sway
# (1920 x 1080, software rendering), its own dbus session and an unlocked
# gnome-keyring, the accessibility bus, and the session's keyboard and pointer (wayland_input),
# which stay connected for the whole run.
#
#   wayland_session.sh WAYLAND_INPUT CMD [ARGS...]
#
# sway refuses to start as root: run as root (as the tests are), the session
# and CMD run as the unprivileged user penwick-wl, made here when missing.
# CMD gets WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR and a fresh HOME (no
# DISPLAY: nothing reaches an X server), PENWICK_WL_WORK (a folder it may
# write to; the test's own files go there) and PENWICK_WL_INPUT (the input
# helper's command FIFO: see wl_click in wayland_test.sh). PENWICK_SWAY_CONFIG
# names a file of further sway configuration lines (key bindings).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wayland_session.sh WAYLAND_INPUT CMD [ARGS...]" >&2; exit 2; }

if [ -z "${PENWICK_WL_INSIDE:-}" ]; then
  export PENWICK_WL_INSIDE=1
  work=$(mktemp -d /tmp/penwick-wl.XXXXXX)
  chmod 755 "$work"
  export PENWICK_WL_WORK=$work
  if [ -n "${PENWICK_SWAY_CONFIG:-}" ]; then
    cp "$PENWICK_SWAY_CONFIG" "$work/extra.conf"
    export PENWICK_SWAY_CONFIG=$work/extra.conf
  fi
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/xdg"
  chmod 700 "$work/xdg"
  # The session's own folders, for the bus and every program it starts too.
  session_env=(HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg" XDG_DATA_HOME="$work/home/.local/share"
               XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
               XDG_CACHE_HOME="$work/home/.cache" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland)
  set +e
  if [ "$(id -u)" -eq 0 ]; then
    user=penwick-wl
    if ! id -u "$user" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null ||
        id -u "$user" >/dev/null || exit 1  # another session made it meanwhile
    fi
    chown -R "$user:" "$work"
    runuser -u "$user" -- env "${session_env[@]}" dbus-run-session -- "$0" "$@"
  else
    env "${session_env[@]}" dbus-run-session -- "$0" "$@"
  fi
  exit $?
fi

# Inside the session's dbus, as the session's user.
input_exe=$1
shift
work=$PENWICK_WL_WORK
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK GNOME_KEYRING_CONTROL
eval "$(echo penwick | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
# The accessibility bus, as a desktop session starts it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
atspi_pid=$!

{
  echo "output HEADLESS-1 resolution 1920x1080 position 0 0"
  [ -z "${PENWICK_SWAY_CONFIG:-}" ] || cat "$PENWICK_SWAY_CONFIG"
} >"$work/sway.conf"
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  socket=$(cd "$XDG_RUNTIME_DIR" && ls wayland-[0-9] 2>/dev/null | head -n 1 || true)
  ipc=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1 || true)
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  kill -0 "$sway_pid" 2>/dev/null || { echo "sway did not start:"; cat "$work/sway.log"; exit 1; }
  sleep 0.05
done
[ -n "$socket" ] || { echo "sway made no socket:"; cat "$work/sway.log"; exit 1; }
export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc

export PENWICK_WL_INPUT=$work/input.fifo
mkfifo "$PENWICK_WL_INPUT"
coproc INPUT { exec "$input_exe" "$PENWICK_WL_INPUT" "$work/input.log"; }
input_pid=$INPUT_PID
read -r -t 10 line <&"${INPUT[0]}" && [ "$line" = ready ] || { echo "the input devices did not start"; exit 1; }

set +e
"$@"
rc=$?
kill "$input_pid" "$atspi_pid" 2>/dev/null
swaymsg exit >/dev/null 2>&1 || kill "$sway_pid" 2>/dev/null
wait "$sway_pid" 2>/dev/null
exit $rc
