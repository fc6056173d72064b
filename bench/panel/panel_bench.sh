#!/usr/bin/env bash
# The panel's figures beside a bare WebKitGTK window showing the same built
# page (penwick_bare_webview: WebKit's defaults, no host of ours), in one run,
# so that the load of a shared machine weighs on both alike.
#
# Method, per row (each repeated REPEAT times, default 3; medians printed):
#  - idle CPU: the panel shown by the hotkey, signed in, the caret blinking
#    in its text field; CPU time of the whole process tree (the program and
#    its WebKit processes) over 10 s, from /proc, in % of one core; at
#    GDK_SCALE=1 and 2. The baseline: the bare window, its card opened the
#    same way, its text field focused.
#  - streaming: an action run answered by the development service with one
#    stamped token every 20 ms (50/s, stream_lib.sh); CPU of the web process
#    and of the tree over the same 8 s while the tokens flow.
#  - per-token delay: service write -> the page's chunk handler has run, for
#    the tokens of that run after its first 50 (penwick_token_delay_preload.so,
#    see its header); p50 and p95 of all runs' tokens together.
#  The bare window has no bridge to stream into, so these rows have no baseline.
#  - tray "Open Penwick" -> mapped: the tray icon in a real system tray
#    (trayer), its menu opened by a click, the item chosen with Return;
#    panel_probe times Return -> map, then map -> the card's first frame and
#    map -> the card and its actions painted (after its entry animation).
#  - start -> tray icon mapped: panel_probe starts the program (fork, exec)
#    and times its tray icon's map in the tray, the dynamic linker's work
#    included; the baseline is the bare window's own map. (start_bench.sh:
#    this row alone, over many rounds.)
#  - PSS: the tree's proportional set size, 5 s after the page loaded (never
#    shown) and 5 s after the 20th showing was hidden again; the baseline
#    after the same 20 showings (unmapped and mapped from outside). PSS
#    shares a library's pages among every process mapping them, so it falls
#    while other WebKit programs run; the "footprint alone" (anonymous Pss
#    plus each mapped file page counted once, memory_breakdown.py) does not.
#    WebKitGTK's floor: the bare window on about:blank (no page at all), 5 s
#    after its start: what the engine's three processes take before any
#    page. Per process: bench/panel/hidden_memory.sh.
# Usage (from the source tree, after `cmake --build --preset bench`):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh bench/panel/panel_bench.sh [BUILD_DIR]'
set -uo pipefail
build=${1:-build/bench}
app=$build/src/app/penwick
bare=$build/bench/panel/penwick_bare_webview
probe=$build/bench/panel/penwick_panel_probe
repeat=${REPEAT:-3}
work=$(mktemp -d /tmp/penwick-bench.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/stream_lib.sh"
trap cleanup_lib EXIT
ratio() { python3 -c 'import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print(f"{a/b:.2f}" if b else "-")' "$1" "$2"; }
row() { printf '%-44s %10s %10s %8s\n' "$@"; }

tray_icon_gone() { [ -z "$(tray_icon_line)" ]; }
start_service "$build/tools/devservice/penwick-devservice"
trayer --edge top --align right --widthtype pixel --width 100 >/dev/null 2>&1 & tray_pid=$!
sleep 1
row "figure" "Penwick" "bare" "ratio"

# Start-up and the never-shown memory.
starts=(); bare_starts=(); never=()
for _ in $(seq "$repeat"); do
  curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null; store_refresh_token
  # The icon of the run before is gone first: the probe times the first icon it sees.
  wait_until 10 tray_icon_gone
  read -r app_pid ms < <("$probe" --launch penwick-tray- "$app"); starts+=("$ms")
  wait_until 30 page_ready; sleep 5; never+=("$("$proc_tree" pss "$app_pid")"); stop_app
  read -r bare_pid ms < <("$probe" --launch penwick_bare_webview "$bare" "file://$source_dir/ui/dist/index.html"); bare_starts+=("$ms")
  sleep 5; bare_pss=$("$proc_tree" pss "$bare_pid"); kill "$bare_pid"; wait "$bare_pid" 2>/dev/null
done
row "start -> tray icon mapped (ms)" "$(median 1 "${starts[@]}")" "$(median 1 "${bare_starts[@]}")" "$(ratio "$(median 1 "${starts[@]}")" "$(median 1 "${bare_starts[@]}")")"
row "PSS never shown (MB)" "$(median 1 "${never[@]}")" "$bare_pss" "$(ratio "$(median 1 "${never[@]}")" "$bare_pss")"

streaming=(); streaming_web=()
for scale in 1 2; do
  idle=(); bare_idle=()
  for _ in $(seq "$repeat"); do
    curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null; store_refresh_token
    GDK_SCALE=$scale start_timed_app "$build"; wait_until 30 page_ready; panel=$(panel_id)
    "$probe" "$panel" ctrl+shift+e >/dev/null; sleep 2
    idle+=("$("$proc_tree" cpu "$app_pid" 10)")
    if [ "$scale" = 1 ]; then
      xdotool type --delay 5 "The quick brown fox jumps over the lazy dog."
      start_stream 3000
      if wait_tokens 100 && read -r tree_cpu web_cpu < <(stream_cpu 8); then
        streaming+=("$tree_cpu"); streaming_web+=("$web_cpu")
        tail -n +51 "$delay_log" >>"$work/all_token_delays.log"
      fi
      end_stream
    fi
    stop_app
    GDK_SCALE=$scale "$bare" "file://$source_dir/ui/dist/index.html" >/dev/null 2>&1 & bare_pid=$!
    sleep 6; bare_idle+=("$("$proc_tree" cpu "$bare_pid" 10)"); kill "$bare_pid"; wait "$bare_pid" 2>/dev/null
  done
  row "idle shown, GDK_SCALE=$scale (% of a core)" "$(median 1 "${idle[@]}")" "$(median 1 "${bare_idle[@]}")" "$(ratio "$(median 1 "${idle[@]}")" "$(median 1 "${bare_idle[@]}")")"
done
row "streaming 50 tokens/s, web process (%)" "$(median 1 "${streaming_web[@]}")" "-" "-"
row "streaming 50 tokens/s, tree (% of a core)" "$(median 1 "${streaming[@]}")" "-" "-"
read -r delay_p50 delay_p95 _ < <(delay_log=$work/all_token_delays.log token_delays 0)
row "per-token delay p50 / p95 (ms)" "$delay_p50 / $delay_p95" "-" "-"

# Tray openings and the memory after 20 showings.
curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null; store_refresh_token
start_app; wait_until 30 page_ready; panel=$(panel_id)
tray_maps=(); tray_paints=(); tray_firsts=()
for _ in $(seq "$repeat"); do
  read -r _ x y < <(tray_icon_line | awk '{print $1}' | xargs -I{} xwininfo -id {} | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print "icon", x, y}')
  xdotool mousemove $((x + 4)) $((y + 4)) click 1; sleep 0.5; xdotool key Down
  if read -r mapped painted first < <("$probe" "$panel" Return); then
    tray_maps+=("$mapped"); tray_paints+=("$((painted - mapped))"); tray_firsts+=("$((first - mapped))")
  fi
  sleep 0.3; "$probe" "$panel" Escape >/dev/null; "$probe" "$panel" --hidden >/dev/null
done
row "tray Open Penwick -> mapped (ms)" "$(median 1 "${tray_maps[@]}")" "-" "-"
row "tray: map -> first frame of the card (ms)" "$(median 1 "${tray_firsts[@]}")" "-" "-"
row "tray: map -> card and actions painted (ms)" "$(median 1 "${tray_paints[@]}")" "-" "-"
for _ in $(seq 20); do
  "$probe" "$panel" ctrl+shift+e >/dev/null; sleep 0.3; "$probe" "$panel" Escape >/dev/null; "$probe" "$panel" --hidden >/dev/null
done
sleep 5
read -r hidden_pss hidden_alone < <("$memory" --totals "$app_pid")
hidden_cpu=$("$proc_tree" cpu "$app_pid" 10)
stop_app
"$bare" "file://$source_dir/ui/dist/index.html" >/dev/null 2>&1 & bare_pid=$!
bare_showings 20; sleep 5
read -r bare_hidden_pss bare_hidden_alone < <("$memory" --totals "$bare_pid"); kill "$bare_pid"; wait "$bare_pid" 2>/dev/null
row "PSS hidden after 20 showings (MB)" "$hidden_pss" "$bare_hidden_pss" "$(ratio "$hidden_pss" "$bare_hidden_pss")"
row "  the same, footprint alone (MB)" "$hidden_alone" "$bare_hidden_alone" "$(ratio "$hidden_alone" "$bare_hidden_alone")"
bare_floor_pss() {
  local pid pss; "$bare" about:blank >/dev/null 2>&1 & pid=$!
  sleep 5; read -r pss _ < <("$memory" --totals "$pid"); kill "$pid"; wait "$pid" 2>/dev/null
  echo "$pss"
}
floor_pss=$(bare_floor_pss)
row "  WebKitGTK's floor: bare window, about:blank (MB)" "-" "$floor_pss" "$(ratio "$hidden_pss" "$floor_pss")"
row "CPU hidden after 20 showings (% of a core)" "$hidden_cpu" "-" "-"
echo "(machine load: $(cut -d' ' -f1-3 /proc/loadavg); log: $work)"
