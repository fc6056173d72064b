# The streamed run of the panel benchmarks (panel_bench.sh, stream_profile.sh),
# sourced after lib.sh. The program runs with penwick_token_delay_preload
# (see its header), which writes one line per token to $delay_log; the run is
# answered by the development service with stamped tokens every 20 ms (50/s),
# each a stamp followed by a word ("<ns> word "), so that the text has letters
# as a real answer does (in a text of digits alone the page seeks the text's
# direction, dir="auto", through the whole text on every change).
#
#   start_timed_app BUILD_DIR     start_app with the preloaded timer
#   start_stream [TOKENS]         script the run (default 3000 tokens, 60 s) and press Ctrl+3
#   wait_tokens N [SECONDS]       until N tokens reached the page (default 10 s)
#   web_process_of PID            the WebKit web process of the program PID
#   stream_cpu SECONDS [PID]      "tree web" CPU of the tree of PID (default: the
#                                 program's) and of its web process over the same
#                                 SECONDS, % of one core; fails when the stream
#                                 did not flow all along
#   token_delays [SKIP]           "p50 p95 max native_p95 answered_p95 count" in ms
#                                 over the tokens after the first SKIP (default 50)
#   end_stream                    remove the run scripts again

start_timed_app() {
  delay_log=$work/token_delays.log
  : >"$delay_log"
  LD_PRELOAD=$1/bench/panel/libpenwick_token_delay_preload.so PENWICK_TOKEN_DELAY_LOG=$delay_log start_app
}

start_stream() {
  curl -sf -X POST -d "{\"key\":\"make-shorter\",\"generate\":${1:-3000},\"interval_ms\":20,\"stamp\":true,\"stamp_text\":\"word \"}" \
    "$dev/__dev/run-script" >/dev/null
  xdotool key ctrl+3
}

tokens_seen() { wc -l <"$delay_log"; }
at_least_tokens() { [ "$(tokens_seen)" -ge "$1" ]; }
wait_tokens() { wait_until "${2:-10}" at_least_tokens "$1"; }

web_process_of() { "$proc_tree" pids "$1" | awk '$2 ~ /^WebKitWebProces/ {print $1; exit}'; }

stream_cpu() {
  local seconds=$1 root=${2:-$app_pid} web before after tree_cpu web_cpu
  web=$(web_process_of "$root")
  before=$(tokens_seen)
  "$proc_tree" cpu "$web" "$seconds" >"$work/web_cpu" &
  tree_cpu=$("$proc_tree" cpu "$root" "$seconds")
  wait; web_cpu=$(cat "$work/web_cpu")
  after=$(tokens_seen)
  # At 50 tokens/s the window must have seen at least 80 % of its tokens.
  if [ $(( (after - before) * 100 )) -lt $(( seconds * 50 * 80 )) ]; then
    echo "the stream did not flow during the measurement ($((after - before)) tokens in $seconds s)" >&2
    return 1
  fi
  echo "$tree_cpu $web_cpu"
}

token_delays() {
  python3 - "$delay_log" "${1:-50}" <<'PY'
import statistics, sys
rows = [[int(v) for v in line.split()] for line in open(sys.argv[1]) if line.strip()]
rows = rows[int(sys.argv[2]):]
if not rows:
    print("- - - - - 0"); sys.exit()
def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, round(p * (len(values) - 1)))]
ran = [(r[2] - r[0]) / 1e6 for r in rows]
native = [(r[1] - r[0]) / 1e6 for r in rows]
answered = [(r[3] - r[0]) / 1e6 for r in rows]
print(f"{pct(ran, .5):.1f} {pct(ran, .95):.1f} {max(ran):.1f} {pct(native, .95):.1f} {pct(answered, .95):.1f} {len(rows)}")
PY
}

end_stream() { curl -sf -X POST -d '{"clear":true}' "$dev/__dev/run-script" >/dev/null; }
