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
# whole when the part ends. The native part keeps the normal priority: its
# desktop tests wait on real clocks, the other parts only compile and compute.
# The run fails when any part fails, and names it.
#
# PENWICK_JOBS sets the compile jobs of each build (default: every core);
# PENWICK_FUZZ_SECONDS the run of each fuzz target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
export PENWICK_JOBS="${PENWICK_JOBS:-$(nproc)}"
run_started=$SECONDS
logs=$(mktemp -d /tmp/penwick-test.XXXXXX)
trap 'rm -rf "$logs"' EXIT

# step NAME CMD...: runs CMD in the foreground and says how long it took.
step() {
  local name=$1 started=$SECONDS
  shift
  echo "== step $name"
  "$@"
  echo "== step $name ($((SECONDS - started)) s)"
}

# Runs CMD in a network namespace of its own with only the loopback up, when
# this process may make one; otherwise as it is.
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  isolated() { unshare -n bash -c 'ip link set lo up && exec "$@"' isolated "$@"; }
else
  isolated() { "$@"; }
fi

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
  # Four CTest lanes side by side, each in a desktop, a network namespace and
  # with a development service of its own: the unit tests in parallel; the
  # integration tests, the end-to-end tests and the slow ones each one at a
  # time. Every test is in exactly one lane.
  local dir lane pids=() names=(unit integration e2e slow) rc=0
  dir=$(mktemp -d /tmp/penwick-lanes.XXXXXX)
  lane() {
    isolated env PENWICK_BUILD_DIR=build/ci scripts/with-desktop.sh --throwaway scripts/ctest-with-service.sh "$@"
  }
  lane -L unit -LE slow -j "$PENWICK_JOBS" --timeout 120 >"$dir/unit.log" 2>&1 & pids+=($!)
  lane -LE 'unit|e2e|slow' -j 1 >"$dir/integration.log" 2>&1 & pids+=($!)
  lane -L e2e -LE slow -j 1 >"$dir/e2e.log" 2>&1 & pids+=($!)
  lane -L slow -j 1 >"$dir/slow.log" 2>&1 & pids+=($!)
  for i in "${!names[@]}"; do
    local lane_rc=0
    wait "${pids[$i]}" || lane_rc=$?
    echo "-- ctest lane ${names[$i]}$([ "$lane_rc" -eq 0 ] || echo " FAILED")"
    cat "$dir/${names[$i]}.log"
    [ "$lane_rc" -eq 0 ] || rc=1
  done
  rm -rf "$dir"
  return "$rc"
}
windows() {
  scripts/with-desktop.sh --throwaway scripts/windows-tests.sh
}
asan() {
  # Only the unit tests are built and run under the sanitizers.
  cmake --preset asan >/dev/null
  cmake --build build/asan -j "$PENWICK_JOBS" --target penwick_unit_tests
  ctest --preset asan-unit
}
fuzz() {
  scripts/fuzz.sh "${PENWICK_FUZZ_SECONDS:-10}"
}

declare -A part_of_pid=()
# start NAME [nice]: runs the function NAME in the background, its output in
# a file of its own; "nice" lowers its priority.
start() {
  local name=$1 priority=()
  [ "${2:-}" = nice ] && priority=(nice -n 19)
  (
    started=$SECONDS
    rc=0
    isolated "${priority[@]}" bash -c "$(declare -f); set -euo pipefail; $name" \
      >"$logs/$name.log" 2>&1 </dev/null || rc=$?
    echo "$rc $((SECONDS - started))" >"$logs/$name.result"
  ) &
  part_of_pid[$!]=$name
}

step install-deps scripts/install-deps.sh
step page-build bash -c 'scripts/devcerts.sh && { [ ! -f ui/package.json ] || (cd ui && npm run build --silent); }'

echo "== parts side by side: native, windows, asan, fuzz, page_checks"
start native
start windows nice
start asan nice
start fuzz nice
[ -f ui/package.json ] && start page_checks nice

failed=()
summary=()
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
