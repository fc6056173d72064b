#!/usr/bin/env bash
# The panel's look with two builds, compared pixel by pixel, in one desktop
# session: every state of the panel in the light and the dark appearance,
# shot with BEFORE_EXE and with AFTER_EXE.
#
# States: signed-out (the sign-in overlay), idle (signed in, empty text
# field), streaming (a run holding six tokens on screen, its shade pulsing),
# error-banner (over the typed text, a run the service answered with status
# 500) and
# connection-lost (the overlay of a failed actions fetch).
#
# Synchronised shots: both builds go through the same steps against the same
# development service (same actions, same text typed, same tokens), and each
# state is shot SHOTS times (default 6) at uneven intervals (so that no
# blink or pulse period lines up with them) once its entry animation is over. The pixels that change between the shots of one build
# are the caret's blink and the animations' phase (the streaming shade's
# pulse, the spinner); only those are left out, for both builds. Of the
# remaining pixels, the pair of shots (one per build) that agrees best is
# compared: per state the script prints how many pixels were left out, how
# many differ by more than 3 % of full scale in any colour channel, and the
# largest difference (0-255). Exit status 1 when any state differs.
# Shots, masks and difference images stay in the printed directory.
#
# Usage (from the source tree; both builds of the same kind, e.g. dev):
#   unshare -n bash -c 'ip link set lo up; scripts/with-desktop.sh \
#     bench/panel/compare_looks.sh BEFORE_EXE AFTER_EXE DEVSERVICE_EXE PANEL_PROBE_EXE'
set -uo pipefail
before=$1; after=$2; service=$3; probe=$4
shots=${SHOTS:-6}
work=$(mktemp -d /tmp/penwick-looks.XXXXXX)
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state PENWICK_NO_CRASH_DIALOG=1
source "$(dirname "$0")/lib.sh"
trap cleanup_lib EXIT
start_service "$service"
states=(signed-out idle streaming error-banner connection-lost)

# shoot_state NAME: SHOTS shots of the panel window into $work/NAME-N.png.
shoot_state() {
  local geometry
  geometry=$(xwininfo -id "$(panel_id)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{printf "%dx%d+%d+%d", w, h, x, y}')
  local pauses=(0.15 0.4 0.25 0.55 0.1 0.35 0.2 0.5)
  for n in $(seq "$shots"); do
    import -window root -crop "$geometry" +repage "$work/$1-$n.png"
    sleep "${pauses[$(( (n - 1) % ${#pauses[@]} ))]}"
  done
}

# open_panel: the hotkey, then the entry animations and the first fetches settle.
open_panel() { "$probe" "$(panel_id)" ctrl+shift+e >/dev/null || wait_until 10 panel_viewable; sleep 2.5; }

fresh_service() {
  curl -sf -X POST -d "" "$dev/__dev/reset" >/dev/null
  curl -sf -X POST -d '{"clear":true}' "$dev/__dev/run-script" >/dev/null
}

# shoot BUILD APPEARANCE: every state with one build in one appearance.
shoot() {
  local name=$1 appearance=$2 prefix=$1-$2
  app=${!name}
  set_appearance "$appearance"

  fresh_service; forget_refresh_token
  start_app; wait_until 30 page_ready; open_panel
  shoot_state "$prefix-signed-out"
  stop_app

  fresh_service; store_refresh_token
  start_app; wait_until 30 page_ready; open_panel
  shoot_state "$prefix-idle"
  xdotool type --delay 5 "The quick brown fox jumps over the lazy dog."; sleep 0.6  # the typed text is committed
  curl -sf -X POST -d '{"key":"make-shorter","generate":6,"done":false,"hold_ms":8000}' "$dev/__dev/run-script" >/dev/null
  xdotool key ctrl+3; sleep 2
  shoot_state "$prefix-streaming"
  stop_app

  fresh_service; store_refresh_token
  start_app; wait_until 30 page_ready; open_panel
  xdotool type --delay 5 "The quick brown fox jumps over the lazy dog."; sleep 0.6  # the typed text is committed
  curl -sf -X POST -d '{"key":"make-shorter","status":500,"pieces":["{\"error\":\"server_error\"}"]}' "$dev/__dev/run-script" >/dev/null
  xdotool key ctrl+3; sleep 1.5
  shoot_state "$prefix-error-banner"
  stop_app

  fresh_service; store_refresh_token
  curl -sf -X POST -d '{"route":"/v1/actions","status":500,"body":{"error":"server_error"}}' "$dev/__dev/behave" >/dev/null
  start_app; wait_until 30 page_ready; open_panel
  shoot_state "$prefix-connection-lost"
  stop_app
}

for appearance in light dark; do shoot before "$appearance"; shoot after "$appearance"; done

# difference A B OUT: per pixel the largest channel difference, as a grey image.
difference() { convert "$1" "$2" -compose difference -composite -separate -evaluate-sequence max "$3"; }
# count_over IMAGE: pixels above 3 % of full scale.
count_over() { convert "$1" -threshold 3% -format '%[fx:int(mean*w*h+0.5)]' info:; }

status=0
printf '%-30s %10s %10s %8s\n' "state" "left out" "differing" "largest"
for appearance in light dark; do
  for state in "${states[@]}"; do
    base=$work/$appearance-$state
    # The caret and the animations: whatever moves between the shots of one build.
    convert -size "$(identify -format '%wx%h' "$work/before-$appearance-$state-1.png")" xc:black "$base-mask.png"
    for name in before after; do
      for n in $(seq 2 "$shots"); do
        difference "$work/$name-$appearance-$state-1.png" "$work/$name-$appearance-$state-$n.png" "$base-moving.png"
        convert "$base-mask.png" \( "$base-moving.png" -threshold 0 \) -compose lighten -composite "$base-mask.png"
      done
    done
    convert "$base-mask.png" -morphology Dilate Square:1 "$base-mask.png"
    left_out=$(convert "$base-mask.png" -format '%[fx:int(mean*w*h+0.5)]' info:)
    best=""; best_pair=""
    for i in $(seq "$shots"); do
      for j in $(seq "$shots"); do
        difference "$work/before-$appearance-$state-$i.png" "$work/after-$appearance-$state-$j.png" "$base-pair.png"
        convert "$base-pair.png" \( "$base-mask.png" -negate \) -compose multiply -composite "$base-pair.png"
        n=$(count_over "$base-pair.png")
        if [ -z "$best" ] || [ "$n" -lt "$best" ]; then best=$n; best_pair="$i $j"; cp "$base-pair.png" "$base-diff.png"; fi
        [ "$best" -eq 0 ] && break 2
      done
    done
    largest=$(convert "$base-diff.png" -format '%[fx:int(maxima*255+0.5)]' info:)
    printf '%-30s %10s %10s %8s   (shots %s)\n' "$appearance $state" "$left_out" "$best" "$largest" "$best_pair"
    [ "$best" -eq 0 ] || status=1
  done
done
echo "shots, masks and differences: $work"
exit $status
