#!/usr/bin/env bash
# The panel and the settings window under one window manager, as its user
# sees them: the real program on a desktop of its own (scripts/with-desktop.sh
# with PENWICK_WM, PENWICK_COMPOSITOR), without a service.
#   focus       the hotkey's panel takes the keyboard focus from the source
#               window, with text selected (read from the selection) and with
#               none (after a simulated Ctrl+C): typed keys reach the panel,
#               not the source, and Escape closes it; each press shows it anew
#   centred     the panel's outer frame (a border and title bar the manager
#               draws included) is centred on the screen
#   desktops    "Settings..." brings the settings window, left on another
#               desktop, to the user's desktop with the keyboard focus
#   compositor  with nothing compositing the screen the card shows without a
#               black frame around it, and with its transparent margin while
#               xcompmgr runs (run with PENWICK_COMPOSITOR=none)
#   shrink      a shown panel the screen no longer holds when it shrinks comes
#               back onto it (last: the screen stays small)
# Usage: window_manager.sh PENWICK_EXE SOURCE_APP_EXE CHECK...
set -euo pipefail
app_exe=$1
source_exe=$2
shift 2
wm=${PENWICK_WM:-openbox}
work=$(mktemp -d /tmp/penwick-wm-$wm.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export PENWICK_NO_CRASH_DIALOG=1
app_pid=""
source_pid=""
tray_pid=""
compositor_pid=""

cleanup() {
  local pid
  for pid in "$app_pid" "$source_pid" "$tray_pid" "$compositor_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  echo "log and screenshots: $work"
}
trap cleanup EXIT

fail() {
  echo "FAILED ($wm): $*"
  local id
  id=$(panel_id) && [ -n "$id" ] && xwininfo -id "$id" | grep -E "Absolute|Width|Height|Map State" || true
  echo "focus: $(xdotool getwindowfocus 2>/dev/null || true), active: $(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null || true)"
  import -window root "$work/failed.png" 2>/dev/null || true
  echo "--- program log"; tail -n 20 "$work/app.log" || true
  exit 1
}

POLL_INTERVAL=0.05
# shellcheck source=../../support/desktop_test.sh
source "$(dirname "$0")/../../support/desktop_test.sh"

# Window ids in decimal, as xdotool writes them.
decimal() { printf '%d' "$1"; }
panel_decimal() { local id; id=$(panel_id); [ -n "$id" ] && decimal "$id"; }
# "X Y WIDTH HEIGHT" of a window's client area.
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# "LEFT RIGHT TOP BOTTOM" of the frame the manager reports for a window.
frame_of() {
  local extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
  echo "${extents:-0 0 0 0}"
}
screen_size() { xdpyinfo | awk '/dimensions:/ {sub("x", " ", $2); print $2}'; }
panel_shown() { panel_map_state IsViewable; }
panel_hidden() { panel_map_state IsUnMapped; }
# The X input focus is on the window (xdotool names the toplevel holding it).
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }
panel_has_focus() { has_focus "$(panel_decimal)"; }

# What the source window's text field holds (asked without moving the focus).
source_text() {
  echo text >&"${SOURCE[1]}"
  local line; read -r -t 10 line <&"${SOURCE[0]}" || fail "the source window answered"
  read -r -t 10 _ <&"${SOURCE[0]}" || true  # its "ready"
  echo "${line#text }"
}

start_source() {
  coproc SOURCE { "$source_exe" 2>>"$work/source.log"; }
  source_pid=$SOURCE_PID
}

start_app() {
  # No service answers there: the panel shows "Connection Lost" at once, and
  # this test shares nothing with the others (the development service's
  # records among them).
  mkdir -p "$XDG_DATA_HOME/app.penwick.main"
  printf '{"settings":{"api_host":"https://127.0.0.1:9","global_shortcut":"CommandOrControl+Shift+E"}}' \
    >"$XDG_DATA_HOME/app.penwick.main/settings.json"
  "$app_exe" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 20 "the panel window exists" panel_exists
  panel_hidden || fail "the panel is hidden at start"
}

# press_hotkey WHAT: the hotkey shows the panel. Right after the start the
# hotkey may not be registered yet, and a press reaches nothing: it is
# pressed again then (a press while a capture runs is ignored).
press_hotkey() {
  local _
  for _ in 1 2 3 4 5; do
    xdotool key ctrl+shift+e
    for _ in $(seq 40); do panel_shown && return 0; sleep 0.05; done
  done
  fail "$1: the panel shows"
}

# close_with_escape WHAT: Escape, sent to whatever has the focus, hides the
# panel once its page listens (a fresh showing may take a moment).
close_with_escape() {
  local _
  for _ in $(seq 20); do
    xdotool key Escape
    for _ in $(seq 5); do panel_hidden && return 0; sleep 0.05; done
  done
  fail "$1: Escape hides the panel"
}

check_focus() {
  local round before
  for round in "selected text" "nothing selected" "a second press"; do
    case $round in
      "selected text") select_text "Focus me" ;;
      *) echo deselect >&"${SOURCE[1]}"; read -r -t 10 _ <&"${SOURCE[0]}" || fail "the source window took the focus" ;;
    esac
    before=$(source_text)
    press_hotkey "$round"
    wait_for 10 "$round: the panel takes the keyboard focus" panel_has_focus
    xdotool type --delay 20 "typed"
    close_with_escape "$round"
    [ "$(source_text)" = "$before" ] || fail "$round: keys typed in the panel reached the source window"
  done
}

check_centred() {
  local width height left right top bottom x y
  read -r width height < <(screen_size)
  select_text "Centre me"
  press_hotkey "centred"
  sleep 0.5  # the manager settles its frame
  read -r left right top bottom < <(frame_of "$(panel_id)")
  read -r x y _ _ < <(geometry_of "$(panel_id)")
  local frame_x=$((x - left)) frame_y=$((y - top))
  local want_x=$(((width - (600 + left + right)) / 2)) want_y=$(((height - (300 + top + bottom)) / 2))
  [ "$frame_x $frame_y" = "$want_x $want_y" ] ||
    fail "the panel's frame (extents $left $right $top $bottom) stands at ($frame_x, $frame_y), not centred at ($want_x, $want_y)"
  close_with_escape "centred"
}

settings_id() { xdotool search --name '^Penwick Settings$' 2>/dev/null | head -n 1; }
# choose_tray_item DOWNS: opens the tray icon's menu and chooses the item
# DOWNS places down ("Settings..." is the second item).
choose_tray_item() {
  local icon
  icon=$(tray_icon)
  xdotool mousemove $((${icon% *} + 4)) $((${icon#* } + 4)) click 1
  sleep 0.5
  local _
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}
current_desktop() { xdotool get_desktop; }
settings_on_current_desktop() {
  local id; id=$(settings_id)
  [ -n "$id" ] && [ "$(xdotool get_desktop_for_window "$id" 2>/dev/null)" = "$(current_desktop)" ] &&
    xwininfo -id "$id" | grep -q IsViewable && has_focus "$id"
}

check_desktops() {
  [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS | awk '{print $NF}')" -ge 2 ] || fail "$wm keeps only one desktop"
  wait_for 10 "the tray icon shows in the system tray" tray_icon_docked
  choose_tray_item 2
  wait_for 20 "\"Settings...\" opens the settings window, focused" settings_on_current_desktop
  xdotool set_desktop 1
  wait_for 5 "the user moves to the second desktop" test "$(current_desktop)" = 1
  wait_for 5 "the settings window is left on the first desktop" \
    bash -c "xwininfo -id $(settings_id) | grep -q IsUnMapped"
  choose_tray_item 2
  wait_for 10 "\"Settings...\" brings the settings window to the second desktop, focused" settings_on_current_desktop
  # Back to the source window's desktop, the settings window left behind.
  xdotool set_desktop 0
  wait_for 5 "the user moves back to the first desktop" test "$(current_desktop)" = 0
}

# The root window's colour where no compositor paints it.
ROOT_COLOUR='#4060a0'
# luminance_at DX DY: the brightness of the screen DX, DY inside the panel
# window's top-left corner.
luminance_at() {
  local x y
  read -r x y _ _ < <(geometry_of "$(panel_id)")
  import -window root "$work/margin.png"
  pixel_luminance $((x + $1)) $((y + $2)) "$work/margin.png"
}
# margin_is LOW HIGH: the brightness 4 px inside the window, in the margin
# around the card, lies in LOW..HIGH.
margin_is() { local l; l=$(luminance_at 4 4); [ "$l" -ge "$1" ] && [ "$l" -le "$2" ]; }
composited() { python3 -c '
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = x.XOpenDisplay(None)
sys.exit(0 if x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0)) else 1)'; }

check_compositor() {
  ! composited || fail "nothing composites the screen at the start (PENWICK_COMPOSITOR=none)"
  xsetroot -solid "$ROOT_COLOUR"
  select_text "Card"
  press_hotkey "compositor"
  # The root's blue shows around the card, not black; the card is white.
  wait_for 10 "without a compositor the root shows around the card, not black" margin_is 80 110
  [ "$(luminance_at 30 30)" -ge 200 ] || fail "without a compositor the card shows"
  xcompmgr >/dev/null 2>&1 & compositor_pid=$!
  wait_for 10 "xcompmgr composites the screen" composited
  # xcompmgr paints the root grey behind the transparent margin.
  wait_for 10 "with a compositor the margin around the card is transparent" margin_is 110 140
  kill "$compositor_pid"; wait "$compositor_pid" 2>/dev/null || true; compositor_pid=""
  wait_for 10 "after the compositor stops the root shows around the card again" margin_is 80 110
  close_with_escape "compositor"
}

check_shrink() {
  local x y
  select_text "Shrink"
  press_hotkey "shrink"
  # Fully on the 1920x1080 screen, beyond the right and bottom edges of a 1280x720 one.
  xdotool windowmove "$(panel_id)" 1200 500
  wait_for 5 "the panel moved to (1200, 500)" test "$(geometry_of "$(panel_id)" | cut -d' ' -f1,2)" = "1200 500"
  xrandr --newmode 1280x720 74.25 1280 1390 1430 1650 720 725 730 750 2>/dev/null || true
  xrandr --addmode screen 1280x720
  xrandr --output screen --mode 1280x720 --fb 1280x720
  inside_small_screen() {
    read -r x y _ _ < <(geometry_of "$(panel_id)")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + 600)) -le 1280 ] && [ $((y + 300)) -le 720 ]
  }
  wait_for 10 "the panel comes back onto the 1280x720 screen" inside_small_screen
  panel_shown || fail "the panel stays shown while the screen shrinks"
}

start_source
select_text "Start"
for check in "$@"; do
  case $check in
    desktops) start_system_tray; sleep 1 ;;
  esac
done
start_app
for check in "$@"; do
  echo "-- $check (at $SECONDS s)"
  case $check in
    focus) check_focus ;;
    centred) check_centred ;;
    desktops) check_desktops ;;
    compositor) check_compositor ;;
    shrink) check_shrink ;;
    *) echo "unknown check $check"; exit 2 ;;
  esac
done
echo "under $wm: $*"
