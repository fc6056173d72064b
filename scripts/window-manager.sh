# Starts the window manager and the compositor of a virtual desktop; sourced
# by scripts/with-desktop.sh inside the session (DISPLAY, HOME and the dbus
# session are set).
#
# PENWICK_WM: openbox (the default), kwin, xfwm4, i3, metacity, fluxbox or icewm.
# PENWICK_COMPOSITOR: what composites the screen (a transparent window shows
# what lies beneath it only under one):
#   default   the manager's own where it has one (kwin, xfwm4, metacity), else xcompmgr
#   builtin   the manager's own compositor (kwin, xfwm4, metacity only)
#   xcompmgr  xcompmgr beside the manager (the manager's own stays off)
#   none      nothing composites
# Each manager runs with its packaged defaults (KWin's focus-stealing
# prevention among them); only what a headless session cannot have (a session
# manager, i3's status bar) is left out.
#
# start_window_manager: starts both as background jobs, adds their ids to the
# array `helpers` and waits until the manager manages the screen.

# Every manager here names its check window on the root once it manages the screen.
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# launch_window_manager WM OWN ON_OFF LOG: starts WM as a background job
# with its output in LOG; OWN is 1 where it composites the screen itself and
# ON_OFF its compositor switch.
launch_window_manager() {
  local wm=$1 own=$2 on_off=$3 log=$4
  case $wm in
    openbox) openbox >"$log" 2>&1 & ;;
    kwin)
      # XRender composites without OpenGL, which Xvfb has only in software.
      if [ "$own" = 1 ]; then export KWIN_COMPOSE=X; else export KWIN_COMPOSE=N; fi
      # The services KWin starts through dbus need the display too.
      dbus-update-activation-environment DISPLAY >/dev/null 2>&1 || true
      kwin_x11 >"$log" 2>&1 &
      ;;
    xfwm4) xfwm4 --compositor="$on_off" --sm-client-disable >"$log" 2>&1 & ;;
    metacity)
      if [ "$own" = 1 ]; then metacity --composite --sm-disable >"$log" 2>&1 &
      else metacity --no-composite --sm-disable >"$log" 2>&1 &
      fi ;;
    i3)
      mkdir -p "$HOME/.config/i3"
      sed '/^bar {/,/^}/d' /etc/i3/config >"$HOME/.config/i3/config"
      i3 -c "$HOME/.config/i3/config" >"$log" 2>&1 &
      ;;
    fluxbox) fluxbox >"$log" 2>&1 & ;;
    icewm) icewm >"$log" 2>&1 & ;;
    *) echo "with-desktop: unknown PENWICK_WM '$wm'" >&2; return 2 ;;
  esac
}

start_window_manager() {
  local wm=${PENWICK_WM:-openbox} compositor=${PENWICK_COMPOSITOR:-default}
  local own=0  # whether the manager composites the screen itself
  case $compositor in
    default) case $wm in kwin|xfwm4|metacity) own=1 ;; esac ;;
    builtin)
      case $wm in
        kwin|xfwm4|metacity) own=1 ;;
        *) echo "with-desktop: $wm has no compositor of its own" >&2; return 2 ;;
      esac ;;
    xcompmgr|none) ;;
    *) echo "with-desktop: unknown PENWICK_COMPOSITOR '$compositor'" >&2; return 2 ;;
  esac
  local on_off=off
  [ "$own" = 1 ] && on_off=on
  local log=${PENWICK_WM_LOG:-$HOME/window-manager.log}
  # A manager's start on a busy machine takes seconds, and now and then one
  # never takes the screen at all (xfwm4 and metacity were each seen doing
  # so on two loaded cores): such a start is given up after 30 s, its output
  # shown, and the manager started once more.
  local attempt pid deadline
  for attempt in 1 2; do
    launch_window_manager "$wm" "$own" "$on_off" "$log" || return
    pid=$!
    deadline=$((SECONDS + 30))
    until window_manager_ready; do
      [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if window_manager_ready; then
      helpers+=("$pid")
      if [ "$compositor" = xcompmgr ] || { [ "$compositor" = default ] && [ "$own" = 0 ]; }; then
        xcompmgr >/dev/null 2>&1 & helpers+=($!)
      fi
      return 0
    fi
    echo "with-desktop: $wm did not take the screen (start $attempt); its output:" >&2
    tail -n 20 "$log" >&2 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 1
}
