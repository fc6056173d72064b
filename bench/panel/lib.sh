# Helpers of the panel benchmarks, sourced by the scripts beside it. They run
# inside scripts/with-desktop.sh with the development service (started here
# when nothing answers on its port) and a private data and state directory.
dev=http://127.0.0.1:${PENWICK_DEV_HTTP_PORT:-8080}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
proc_tree=$here/proc_tree.py
memory=$here/memory_breakdown.py

now_ms() { date +%s%3N; }
# median DECIMALS VALUE...: the median with that many decimals, "-" for none.
median() {
  python3 -c 'import statistics,sys; d=int(sys.argv[1]); v=[float(x) for x in sys.argv[2:]]; print(f"{statistics.median(v):.{d}f}" if v else "-")' "$@"
}

start_service() {
  curl -sf "$dev/__dev/health" >/dev/null 2>&1 && return
  "$1" --certs "$source_dir/tools/devservice/certs" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 50); do curl -sf "$dev/__dev/health" >/dev/null 2>&1 && return; sleep 0.1; done
  echo "the development service did not start" >&2; exit 1
}

# A signed-in start: a refresh token the service issued, in the keyring.
store_refresh_token() {
  local token
  token=$(curl -sf -X POST -d '{}' "$dev/__dev/tokens" | python3 -c 'import json,sys; print(json.load(sys.stdin)["refresh_token"])')
  echo -n "$token" | secret-tool store --label=penwick xdg:schema app.penwick.Credential service penwick user refresh_token
}
forget_refresh_token() { secret-tool clear service penwick user refresh_token 2>/dev/null || true; }

set_appearance() {
  python3 - "$XDG_DATA_HOME/app.penwick.main/settings.json" "$1" <<'PY'
import json, os, sys
path, appearance = sys.argv[1], sys.argv[2]
data = json.load(open(path)) if os.path.exists(path) else {}
settings = data.get("settings", {"global_shortcut": "CommandOrControl+Shift+E"})
settings["appearance"] = appearance
data["settings"] = settings
os.makedirs(os.path.dirname(path), exist_ok=True)
json.dump(data, open(path, "w"))
PY
}

window_line() { local tree; tree=$(xwininfo -root -tree); grep -E "$1" <<<"$tree" | head -n 1; }
panel_id() { window_line '"Penwick": \("penwick" "Penwick"\) +[0-9]+x[0-9]+' | awk '{print $1}'; }
map_state_of() { local id=$1 info; [ -n "$id" ] || return 1; info=$(xwininfo -id "$id" 2>/dev/null); grep -q "Map State: $2" <<<"$info"; }
panel_viewable() { map_state_of "$(panel_id)" IsViewable; }
panel_unmapped() { map_state_of "$(panel_id)" IsUnMapped; }
tray_icon_line() { window_line '"penwick-tray-'; }

# wait_until SECONDS COMMAND...: polls every 10 ms; fails after SECONDS.
wait_until() {
  local deadline=$(( $(now_ms) + $1 * 1000 )); shift
  until "$@"; do [ "$(now_ms)" -lt "$deadline" ] || return 1; sleep 0.01; done
}

start_app() {
  "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
  wait_until 30 panel_id_known || { echo "the panel window never appeared ($app; log: $work/app.log)" >&2; return 1; }
}
panel_id_known() { [ -n "$(panel_id)" ]; }
stop_app() { [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null; wait "${app_pid:-}" 2>/dev/null; app_pid=""; }

# The page has loaded and asked the service for what it needs at start.
page_ready() { curl -sf "$dev/__dev/requests" | grep -q app_launched; }

# One showing of the panel by the hotkey: 0.3 s shown, Escape, until unmapped.
show_and_hide() {
  "$probe" "$1" ctrl+shift+e >/dev/null; sleep 0.3; "$probe" "$1" Escape >/dev/null; "$probe" "$1" --hidden >/dev/null
}

# The bare window (penwick_bare_webview [--default-settings] URL): start_bare
# starts it (bare_pid) and waits for its window, stop_bare ends it.
start_bare() {
  "$bare" "$@" >>"$work/bare.log" 2>&1 & bare_pid=$!
  wait_until 30 bare_window_known || { echo "the bare window never appeared ($bare $*)" >&2; return 1; }
}
stop_bare() { [ -n "${bare_pid:-}" ] && kill "$bare_pid" 2>/dev/null; wait "${bare_pid:-}" 2>/dev/null; bare_pid=""; }
bare_window_id() { window_line '"bare-webview": ' | awk '{print $1}'; }
bare_window_known() { [ -n "$(bare_window_id)" ]; }
# bare_showings N: N showings from outside, unmapped and mapped again, 0.3 s
# mapped each time, left unmapped.
bare_showings() {
  local id; id=$(bare_window_id)
  for _ in $(seq "$1"); do xdotool windowunmap --sync "$id"; xdotool windowmap --sync "$id"; sleep 0.3; done
  xdotool windowunmap --sync "$id"
}

# The built page, and a copy of it whose icon font (Material Symbols, the
# whole font: most of the page's bytes) is an empty file, so that the font
# never loads: what the bare window takes on each tells the font's share.
page_url() { echo "file://$source_dir/ui/dist/index.html"; }
page_without_icon_font_url() {
  local copy=$work/page-without-icon-font
  if [ ! -d "$copy" ]; then
    cp -r "$source_dir/ui/dist" "$copy"
    for font in "$copy"/assets/material-symbols-*.woff2; do : >"$font"; done
  fi
  echo "file://$copy/index.html"
}

# The settings window, opened from the shown panel with Ctrl+Comma (pressed
# again every 5 s while the page does not take it yet) and closed as a user
# closes it (Alt+F4: the window manager's close).
settings_window_id() { window_line '"Penwick Settings": ' | awk '{print $1}'; }
settings_window_known() { [ -n "$(settings_window_id)" ]; }
settings_window_gone() { [ -z "$(settings_window_id)" ]; }
open_settings_window() {
  "$probe" "$1" ctrl+shift+e >/dev/null
  for _ in 1 2 3 4; do
    xdotool key ctrl+comma
    wait_until 5 settings_window_known && return 0
  done
  echo "the settings window did not open" >&2; return 1
}
close_settings_window() {
  xdotool windowactivate --sync "$(settings_window_id)" 2>/dev/null; sleep 0.3; xdotool key alt+F4
  wait_until 10 settings_window_gone || { echo "the settings window did not close" >&2; return 1; }
}

cleanup_lib() {
  stop_app
  stop_bare
  [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
  [ -n "${tray_pid:-}" ] && kill "$tray_pid" 2>/dev/null
  true
}
