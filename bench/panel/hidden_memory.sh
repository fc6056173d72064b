#!/usr/bin/env bash
# Memory of the hidden panel, per process, beside the bare WebKitGTK window
# (penwick_bare_webview) put through the same showings, and the time of the
# showing that follows.
#
# Method:
#  - Penwick, signed in against the development service: 5 s after the page
#    loaded (never shown), then SHOWINGS (default 20) showings by the hotkey
#    (panel_probe: key -> mapped -> card painted; 0.3 s shown; Escape; wait
#    for the unmap), then 5 s of rest, then one more showing, timed: the
#    "next showing" that what is given back while hidden must not slow.
#  - The settings window: opened from the shown panel (Ctrl+Comma), 5 s
#    after it showed, then 5 s after it was closed (Alt+F4): what it takes
#    while open must be given back, its web process gone.
#  - The bare window (the program's web-view settings): the same page, mapped
#    and unmapped SHOWINGS times from outside (xdotool), 0.3 s mapped each
#    time, then 5 s of rest; then the same with the page's icon font left
#    out (an empty font file): the difference is the font's share.
#  - WebKitGTK's floor: the bare window on about:blank, 5 s after its start:
#    what the engine's three processes take before any page is loaded.
#  - Each snapshot is memory_breakdown.py over the process tree: per process
#    (main, WebKitWebProcess, WebKitNetworkProcess) the Pss split into anon,
#    file and shared memory, the Uss (private pages) and the Rss, then the
#    mappings with the largest Pss. Pss counts a shared library's pages
#    divided among every process that maps them, so it moves with the rest
#    of the machine (other engineers' or the desktop's WebKit programs);
#    Uss is what the processes hold for themselves; the "footprint alone"
#    (anonymous Pss plus each mapped file page counted once) is the tree's
#    Pss on a machine where nothing else maps its libraries.
# Usage (from the source tree, after `cmake --build --preset bench`):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh bench/panel/hidden_memory.sh [BUILD_DIR]'
set -uo pipefail
build=${1:-build/bench}
app=$build/src/app/penwick
bare=$build/bench/panel/penwick_bare_webview
probe=$build/bench/panel/penwick_panel_probe
showings=${SHOWINGS:-20}
work=$(mktemp -d /tmp/penwick-memory.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
trap cleanup_lib EXIT

start_service "$build/tools/devservice/penwick-devservice"
curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null; store_refresh_token
start_app; wait_until 30 page_ready || { echo "the page never loaded (log: $work/app.log)" >&2; exit 1; }
panel=$(panel_id)
sleep 5
echo "== Penwick, never shown"; "$memory" "$app_pid"

# show_once: one showing by the hotkey, timed; sets mapped and painted
# (empty when the probe saw no painted card), then hides the panel again.
show_once() {
  local out; out=$("$probe" "$panel" ctrl+shift+e) || out=""
  read -r mapped painted _ <<<"$out"
  [[ "$mapped $painted" =~ ^[0-9]+\ [0-9]+$ ]] || { mapped=""; painted=""; failed=$((failed + 1)); }
  sleep 0.3; "$probe" "$panel" Escape >/dev/null; "$probe" "$panel" --hidden >/dev/null
}
maps=(); paints=(); failed=0
for _ in $(seq "$showings"); do
  show_once; [ -n "$mapped" ] && { maps+=("$mapped"); paints+=("$painted"); }
done
sleep 5
echo "== Penwick, hidden after $showings showings (key -> mapped / painted, median: $(median 0 "${maps[@]}") / $(median 0 "${paints[@]}") ms; not painted: $failed)"
"$memory" "$app_pid"
show_once
echo "next showing: key -> mapped ${mapped:--} ms, painted ${painted:--} ms (map -> painted $(( ${painted:-0} - ${mapped:-0} )) ms)"
sleep 5
echo "== Penwick, before the settings window"; "$memory" "$app_pid"
open_settings_window "$panel" && sleep 5
echo "== Penwick, the settings window open"; "$memory" "$app_pid"
close_settings_window && sleep 5
echo "== Penwick, the settings window closed"; "$memory" "$app_pid"
stop_app

for page in "$(page_url)" "$(page_without_icon_font_url)"; do
  start_bare "$page" || exit 1
  sleep 5; bare_showings "$showings"; sleep 5
  echo "== bare WebKitGTK window, hidden after $showings showings ($page)"; "$memory" "$bare_pid"
  stop_bare
done

start_bare about:blank; sleep 5
echo "== WebKitGTK's floor: the bare window on about:blank"; "$memory" "$bare_pid"
stop_bare
echo "(machine load: $(cut -d' ' -f1-3 /proc/loadavg); log: $work)"
