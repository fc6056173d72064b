#!/usr/bin/env bash
# Installs, builds and runs every test suite: the page's lint, tests and build
# checks; the native unit, integration and end-to-end tests of the `ci` build
# (warnings as errors) inside a throw-away desktop; the Windows core and
# platform layer cross-built and run under Wine; the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; and a short run of every
# fuzz target.
#
# After the install and the page build, the five parts run side by side, each
# with its own desktop and, when this runs as root, its own network namespace
# (the tests use fixed ports). Each part's output goes to a file and is printed
# whole when the part ends. Only the native build keeps the normal priority:
# the others yield to it and to the tests. The run fails when any part fails,
# and names it.
#
# PENWICK_JOBS sets the compile jobs of each build (default: every core);
# PENWICK_FUZZ_SECONDS the run of each fuzz target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
export PENWICK_JOBS="${PENWICK_JOBS:-$(nproc)}"
run_started=$SECONDS
logs=$(mktemp -d /tmp/penwick-test.XXXXXX)
trap 'rm -rf "$logs"' EXIT

summary=()  # one line per step: its name and time
# step NAME CMD...: runs CMD in the foreground and says how long it took.
step() {
  local name=$1 started=$SECONDS
  shift
  echo "== step $name"
  "$@"
  echo "== step $name ($((SECONDS - started)) s)"
  summary+=("$name $((SECONDS - started)) s")
}

# Runs CMD in a network namespace of its own with only the loopback up, when
# this process may make one; otherwise as it is.
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  isolated() { unshare -n bash -c 'ip link set lo up && exec "$@"' isolated "$@"; }
else
  isolated() { "$@"; }
fi

# Builds off the critical path run at the lowest priority: they yield to the
# native build and to the tests, which wait on real clocks (the desktop tests,
# the page's per-test time limits).
low() { nice -n 19 "$@"; }

# The parts that run side by side, each one a function.
page_checks() {
  cd ui
  echo "-- lint"
  npm run lint --silent
  echo "-- unit tests"
  npm test --silent
  # The page's build output and its style sheet in Chromium; it fails rather
  # than skips when Chromium is missing.
  echo "-- build checks"
  PENWICK_REQUIRE_CHROMIUM=1 npm run test:build --silent
}
native() {
  echo "-- build (ci preset)"
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "$PENWICK_JOBS"
  # Four CTest lanes, each in a desktop, a network namespace and with a
  # development service of its own. The unit tests, in parallel, come first;
  # then the integration tests, the end-to-end tests and the slow ones side
  # by side, each lane one test at a time. The slow lane (a soak that keeps
  # several cores busy, no clock to meet) yields to the desktop tests. Every
  # test is in exactly one lane.
  local dir lane pids=() names=(unit integration e2e slow) rc=0
  dir=$(mktemp -d /tmp/penwick-lanes.XXXXXX)
  # lane NAME CTEST-ARGS...: the output goes to NAME.log, the seconds it
  # took to NAME.seconds.
  lane() {
    local name=$1 started=$SECONDS lane_rc=0 priority=()
    shift
    [ "$name" != slow ] || priority=(nice -n 19)
    isolated "${priority[@]}" env PENWICK_BUILD_DIR=build/ci scripts/with-desktop.sh --throwaway scripts/ctest-with-service.sh \
      "$@" >"$dir/$name.log" 2>&1 || lane_rc=$?
    echo "$((SECONDS - started))" >"$dir/$name.seconds"
    return "$lane_rc"
  }
  lane unit -L unit -LE slow -j "$PENWICK_JOBS" --timeout 120 & pids+=($!)
  wait "${pids[0]}" || true  # its status is read again below
  lane integration -LE 'unit|e2e|slow' -j 1 & pids+=($!)
  lane e2e -L e2e -LE slow -j 1 & pids+=($!)
  lane slow -L slow -j 1 & pids+=($!)
  for i in "${!names[@]}"; do
    local name=${names[$i]} lane_rc=0
    wait "${pids[$i]}" || lane_rc=$?
    echo "-- ctest lane $name: output"
    cat "$dir/$name.log"
    echo "-- ctest lane $name ($(cat "$dir/$name.seconds" 2>/dev/null || echo "?") s)$([ "$lane_rc" -eq 0 ] || echo ", FAILED")"
    [ "$lane_rc" -eq 0 ] || rc=1
  done
  rm -rf "$dir"
  return "$rc"
}
windows() {
  cmake --preset windows >/dev/null
  low cmake --build --preset windows -j "$PENWICK_JOBS"
  scripts/with-desktop.sh --throwaway scripts/windows-tests.sh
}
asan() {
  # Only the unit tests are built and run under the sanitizers.
  cmake --preset asan >/dev/null
  low cmake --build build/asan -j "$PENWICK_JOBS" --target penwick_unit_tests
  ctest --preset asan-unit
}
fuzz() {
  low scripts/fuzz.sh "${PENWICK_FUZZ_SECONDS:-10}"
}

declare -A part_of_pid=()
# start NAME: runs the function NAME in the background, its output in a file
# of its own.
start() {
  local name=$1
  (
    started=$SECONDS
    rc=0
    isolated bash -c "$(declare -f); set -euo pipefail; $name" \
      >"$logs/$name.log" 2>&1 </dev/null || rc=$?
    echo "$rc $((SECONDS - started))" >"$logs/$name.result"
  ) &
  part_of_pid[$!]=$name
}

step install-deps scripts/install-deps.sh
step page-build bash -c 'scripts/devcerts.sh && { [ ! -f ui/package.json ] || (cd ui && npm run build --silent); }'

echo "== parts side by side: native, windows, asan, fuzz, page_checks"
start native
start windows
start asan
start fuzz
[ -f ui/package.json ] && start page_checks

failed=()
while [ ${#part_of_pid[@]} -gt 0 ]; do
  finished=""
  wait -n -p finished "${!part_of_pid[@]}" || true
  [ -n "$finished" ] || continue
  name=${part_of_pid[$finished]}
  unset "part_of_pid[$finished]"
  read -r rc seconds <"$logs/$name.result" || { rc=1; seconds="?"; }
  echo "== step $name: output"
  cat "$logs/$name.log"
  if [ "$rc" -eq 0 ]; then
    echo "== step $name ($seconds s)"
    summary+=("$name $seconds s")
  else
    echo "== step $name FAILED with status $rc ($seconds s)"
    summary+=("$name $seconds s, FAILED")
    failed+=("$name")
  fi
done

echo "== steps:"
printf '   %s\n' "${summary[@]}"
echo "== whole run ($((SECONDS - run_started)) s)"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== FAILED: ${failed[*]}" >&2
  exit 1
fi
