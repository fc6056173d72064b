#!/usr/bin/env bash
# The panel's figures, each beside a baseline measured in the same run with
# the same settings, so that the load of a shared machine weighs on both
# alike. Every figure is taken REPEAT times (default 3), by turns with its
# baseline; each cell is "median [smallest-largest]", each ratio is of the
# medians.
#
# Baselines:
#  - the bare tray program (penwick_bare_tray): GTK showing one tray icon
#    (the program's symbolic icon, shown at once as the program shows it)
#    and nothing else;
#  - the bare web view (penwick_bare_webview): a bare WebKitGTK window showing
#    the same built page with the program's web-view settings (no
#    accelerated compositing, the document-viewer cache model), the page's
#    calls answered through the native side as the program's are, its card
#    opened with the same actions; an action run streams tokens from the
#    native side at the same rate. Beside it, as information only, the same
#    window with WebKit's default settings ("defaults").
#
# Method, per row:
#  - start -> tray icon mapped: panel_probe --launch starts the program
#    (fork, exec; the dynamic linker's work included) and times the map of
#    its tray icon in a real system tray (trayer); the same for the bare tray
#    program's icon, and for the bare web view's window (information).
#    start_bench.sh gives this row alone over many rounds.
#  - idle shown: the panel shown by the hotkey, signed in, the caret blinking
#    in its text field; CPU time of the whole process tree (the program and
#    its WebKit processes) over 10 s, from /proc, in % of one core; at
#    GDK_SCALE=1 and 2. The bare window: its card open, its field focused.
#  - streaming: an action run with one stamped token every 20 ms (50/s: the
#    development service for the program, stream_lib.sh; the native side's
#    timer for the bare window); CPU of the web process and of the tree over
#    the same 8 s while the tokens flow.
#  - per-token delay: stamp -> the page's chunk handler has run, for the
#    tokens of each run after its first 50 (penwick_token_delay_preload.so);
#    p50 and p95 of all runs' tokens together. The program's stamp is the
#    service's write; the bare window's is its own timer (no network, no
#    stream decoding), so its delay is the page's part alone.
#  - tray "Open Penwick" -> mapped: the tray icon's menu opened by a click,
#    the item chosen with Return; panel_probe times Return -> map, then map
#    -> the card's first frame and map -> the card and its actions painted.
#  - memory: the tree's proportional set size (PSS), its footprint alone
#    (anonymous PSS plus each mapped file page counted once: what PSS would
#    be on a machine where nothing else maps the same libraries; PSS falls
#    while other WebKit programs run) and its anonymous PSS (the processes'
#    own memory, which the rest of the machine does not move), in MB:
#    never shown (5 s after the page loaded; the bare window 5 s after its
#    start, its card open) and hidden after 20 showings (hotkey, 0.3 s shown,
#    Escape; the bare window unmapped and mapped again from outside), 5 s
#    after the last; WebKitGTK's floor: the bare window on about:blank.
#  - the icon font's share: the bare window after the same 20 showings with
#    the page's Material Symbols font (the whole font, most of the page's
#    bytes) minus the same with the font left out (an empty font file).
#  - the settings window: the tree 5 s after it showed (from the shown
#    panel, Ctrl+Comma) and 5 s after it was closed (Alt+F4), against the
#    tree just before it opened; and the number of web processes.
# Per process: bench/panel/hidden_memory.sh.
# Usage (from the source tree, after `cmake --build --preset bench`):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh bench/panel/panel_bench.sh [BUILD_DIR]'
set -uo pipefail
build=${1:-build/bench}
app=$build/src/app/penwick
bare=$build/bench/panel/penwick_bare_webview
bare_tray=$build/bench/panel/penwick_bare_tray
probe=$build/bench/panel/penwick_panel_probe
repeat=${REPEAT:-3}
work=$(mktemp -d /tmp/penwick-bench.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/stream_lib.sh"
trap cleanup_lib EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# cell DECIMALS VALUE...: "median [smallest-largest]", "-" for none.
cell() {
  python3 -c 'import statistics,sys; d=int(sys.argv[1]); v=[float(x) for x in sys.argv[2:] if x not in ("", "-")]
print(f"{statistics.median(v):.{d}f} [{min(v):.{d}f}-{max(v):.{d}f}]" if v else "-")' "$@"
}
# ratio A B: A/B of two cells' medians.
ratio() {
  python3 -c 'import sys; a,b=(sys.argv[1].split()[0], sys.argv[2].split()[0])
print(f"{float(a)/float(b):.2f}" if "-" not in (a, b) and float(b) else "-")' "$1" "$2"
}
row() { printf '%-46s %-20s %-20s %6s  %s\n' "$@"; }
# compare FIGURE GOAL DECIMALS "PENWICK VALUES" "BASELINE VALUES": one row.
compare() {
  local penwick base; penwick=$(cell "$3" $4); base=$(cell "$3" $5)
  row "$1" "$penwick" "$base" "$(ratio "$penwick" "$base")" "$2"
}
# info FIGURE DECIMALS "VALUES" [WHAT]: a figure shown as information.
info() { row "  $1" "" "$(cell "$2" $3)" "" "${4:-information}"; }
tray_icon_gone() { [ -z "$(tray_icon_line)" ]; }
bare_tray_gone() { [ -z "$(window_line '"penwick-bare-tray"')" ]; }
fresh_sign_in() { curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null; store_refresh_token; }

start_service "$build/tools/devservice/penwick-devservice"
trayer --edge top --align right --widthtype pixel --width 100 >/dev/null 2>&1 & tray_pid=$!
sleep 1

# --- start-up ------------------------------------------------------------------
starts=""; tray_starts=""; web_starts=""
for _ in $(seq "$repeat"); do
  fresh_sign_in
  # The icon of the run before is gone first: the probe times the first icon it sees.
  wait_until 10 tray_icon_gone
  read -r app_pid ms < <("$probe" --launch penwick-tray- "$app" 2>>"$work/app.log"); starts+=" $ms"
  wait_until 30 page_ready; stop_app
  wait_until 10 bare_tray_gone
  read -r pid ms < <("$probe" --launch penwick-bare-tray "$bare_tray" "$source_dir/config/icons/tray.symbolic.png" 2>>"$work/bare.log"); tray_starts+=" $ms"
  kill "$pid" 2>/dev/null
  read -r pid ms < <("$probe" --launch penwick_bare_webview "$bare" "$(page_url)" 2>>"$work/bare.log"); web_starts+=" $ms"
  kill "$pid" 2>/dev/null; sleep 0.5
done

# --- idle shown, streaming, per-token delay ------------------------------------
declare -A idle bare_idle default_idle
stream_tree=""; stream_web=""; bare_stream_tree=""; bare_stream_web=""; default_stream_web=""
: >"$work/penwick_delays.log"; : >"$work/bare_delays.log"
# measure_bare KIND SCALE [--default-settings]: the bare window's idle CPU and,
# at scale 1, its streaming CPU and token delays.
measure_bare() {
  local kind=$1 scale=$2; shift 2
  delay_log=$work/token_delays.log; : >"$delay_log"
  GDK_SCALE=$scale LD_PRELOAD=$build/bench/panel/libpenwick_token_delay_preload.so PENWICK_TOKEN_DELAY_LOG=$delay_log \
    start_bare "$@" "$(page_url)" || return
  sleep 6; local cpu; cpu=$("$proc_tree" cpu "$bare_pid" 10)
  if [ "$kind" = bare ]; then bare_idle[$scale]+=" $cpu"; else default_idle[$scale]+=" $cpu"; fi
  if [ "$scale" = 1 ]; then
    xdotool type --delay 5 "The quick brown fox jumps over the lazy dog."; sleep 0.6; xdotool key ctrl+3
    if wait_tokens 100 && read -r tree_cpu web_cpu < <(stream_cpu 8 "$bare_pid"); then
      if [ "$kind" = bare ]; then
        bare_stream_tree+=" $tree_cpu"; bare_stream_web+=" $web_cpu"; tail -n +51 "$delay_log" >>"$work/bare_delays.log"
      else
        default_stream_web+=" $web_cpu"
      fi
    fi
  fi
  stop_bare
}
for scale in 1 2; do
  for _ in $(seq "$repeat"); do
    fresh_sign_in
    GDK_SCALE=$scale start_timed_app "$build"; wait_until 30 page_ready; panel=$(panel_id)
    "$probe" "$panel" ctrl+shift+e >/dev/null; sleep 2
    idle[$scale]+=" $("$proc_tree" cpu "$app_pid" 10)"
    if [ "$scale" = 1 ]; then
      xdotool type --delay 5 "The quick brown fox jumps over the lazy dog."
      start_stream 3000
      if wait_tokens 100 && read -r tree_cpu web_cpu < <(stream_cpu 8); then
        stream_tree+=" $tree_cpu"; stream_web+=" $web_cpu"
        tail -n +51 "$delay_log" >>"$work/penwick_delays.log"
      fi
      end_stream
    fi
    stop_app
    measure_bare bare "$scale"
    measure_bare defaults "$scale" --default-settings
  done
done
delays() { delay_log=$1 token_delays 0; }
read -r delay_p50 delay_p95 _ < <(delays "$work/penwick_delays.log")
read -r bare_delay_p50 bare_delay_p95 _ < <(delays "$work/bare_delays.log")

# --- tray openings ---------------------------------------------------------------
fresh_sign_in
start_app; wait_until 30 page_ready; panel=$(panel_id)
tray_maps=""; tray_paints=""; tray_firsts=""
for _ in $(seq "$repeat"); do
  read -r _ x y < <(tray_icon_line | awk '{print $1}' | xargs -I{} xwininfo -id {} | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print "icon", x, y}')
  xdotool mousemove $((x + 4)) $((y + 4)) click 1; sleep 0.5; xdotool key Down
  if read -r mapped painted first < <("$probe" "$panel" Return); then
    tray_maps+=" $mapped"; tray_paints+=" $((painted - mapped))"; tray_firsts+=" $((first - mapped))"
  fi
  sleep 0.3; "$probe" "$panel" Escape >/dev/null; "$probe" "$panel" --hidden >/dev/null
done
stop_app

# --- memory ----------------------------------------------------------------------
# totals PID NAME: the tree's "PSS ALONE ANON WEB_PROCESSES", appended to the
# lists NAME_pss, NAME_alone, NAME_anon (and NAME_web).
declare -A mem
totals() {
  local pss alone anon web; read -r pss alone anon web < <("$memory" --totals "$1")
  mem[$2_pss]+=" $pss"; mem[$2_alone]+=" $alone"; mem[$2_anon]+=" $anon"; mem[$2_web]+=" $web"
}
hidden_cpu=""
for _ in $(seq "$repeat"); do
  fresh_sign_in
  start_app; wait_until 30 page_ready; panel=$(panel_id); sleep 5
  totals "$app_pid" never
  for _ in $(seq 20); do show_and_hide "$panel"; done
  sleep 5; totals "$app_pid" hidden
  hidden_cpu+=" $("$proc_tree" cpu "$app_pid" 10)"
  totals "$app_pid" before_settings
  if open_settings_window "$panel"; then
    sleep 5; totals "$app_pid" settings_open
    close_settings_window && { sleep 5; totals "$app_pid" settings_closed; }
  fi
  stop_app

  start_bare "$(page_url)" && { sleep 5; totals "$bare_pid" bare_never; bare_showings 20; sleep 5; totals "$bare_pid" bare_hidden; }
  stop_bare
  start_bare "$(page_without_icon_font_url)" && { sleep 5; bare_showings 20; sleep 5; totals "$bare_pid" bare_no_font; }
  stop_bare
  start_bare about:blank && { sleep 5; totals "$bare_pid" floor; }
  stop_bare
done
# differences A B: the per-round differences of two lists of one kind.
differences() {
  python3 -c 'import sys; a=sys.argv[1].split(); b=sys.argv[2].split(); print(" ".join(str(float(x)-float(y)) for x, y in zip(a, b) if "-" not in (x, y)))' "$1" "$2"
}

# --- the table -------------------------------------------------------------------
row "figure" "Penwick" "baseline" "ratio" "goal / baseline"
compare "start -> tray icon mapped (ms)" "1.4-1.6x; the bare tray program" 0 "$starts" "$tray_starts"
info "bare web view: start -> window mapped (ms)" 0 "$web_starts"
for scale in 1 2; do
  compare "idle shown, GDK_SCALE=$scale (% of a core)" "ratio; the bare web view" 1 "${idle[$scale]:-}" "${bare_idle[$scale]:-}"
  info "bare web view, WebKit's defaults" 1 "${default_idle[$scale]:-}"
done
compare "streaming 50 tokens/s, web process (%)" "<= 1.1x the bare web view" 1 "$stream_web" "$bare_stream_web"
info "bare web view, WebKit's defaults" 1 "$default_stream_web"
compare "streaming 50 tokens/s, tree (% of a core)" "<= 1.1x the bare web view" 1 "$stream_tree" "$bare_stream_tree"
row "per-token delay p50 / p95 (ms)" "$delay_p50 / $delay_p95" "$bare_delay_p50 / $bare_delay_p95" "" "the bare web view: the page's part alone"
row "tray Open Penwick -> mapped (ms)" "$(cell 0 $tray_maps)" "" "" ""
row "tray: map -> first frame of the card (ms)" "$(cell 0 $tray_firsts)" "" "" ""
row "tray: map -> card and actions painted (ms)" "$(cell 0 $tray_paints)" "" "" ""
for kind in pss alone anon; do
  case $kind in pss) what="PSS" ;; alone) what="footprint alone" ;; anon) what="anonymous" ;; esac
  compare "$what never shown (MB)" "the bare web view, loaded" 0 "${mem[never_$kind]:-}" "${mem[bare_never_$kind]:-}"
done
for kind in pss alone anon; do
  case $kind in pss) what="PSS" ;; alone) what="footprint alone" ;; anon) what="anonymous" ;; esac
  goal="the bare web view, 20 showings"; [ "$kind" = pss ] && goal="<= 1.1x $goal"
  compare "$what hidden after 20 showings (MB)" "$goal" 0 "${mem[hidden_$kind]:-}" "${mem[bare_hidden_$kind]:-}"
done
info "WebKitGTK's floor: bare window, about:blank, PSS (MB)" 0 "${mem[floor_pss]:-}"
info "the icon font's share: PSS (MB)" 1 "$(differences "${mem[bare_hidden_pss]:-}" "${mem[bare_no_font_pss]:-}")" "bare web view with - without it"
info "the icon font's share: anonymous (MB)" 1 "$(differences "${mem[bare_hidden_anon]:-}" "${mem[bare_no_font_anon]:-}")" "bare web view with - without it"
row "CPU hidden after 20 showings (% of a core)" "$(cell 1 $hidden_cpu)" "" "" "nothing renders"
compare "settings window open: anonymous (MB)" "just before it opened" 0 "${mem[settings_open_anon]:-}" "${mem[before_settings_anon]:-}"
compare "settings window closed: anonymous (MB)" "just before it opened" 0 "${mem[settings_closed_anon]:-}" "${mem[before_settings_anon]:-}"
compare "settings window closed: PSS (MB)" "just before it opened" 0 "${mem[settings_closed_pss]:-}" "${mem[before_settings_pss]:-}"
row "web processes: before / open / closed" \
  "$(cell 0 ${mem[before_settings_web]:-}) / $(cell 0 ${mem[settings_open_web]:-}) / $(cell 0 ${mem[settings_closed_web]:-})" "" "" ""
echo "(repeats: $repeat; load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg); log: $work)"
