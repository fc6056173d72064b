#!/usr/bin/env bash
# Installs, builds and runs every test suite: the page's lint, tests and build
# checks; the native unit, integration and end-to-end tests of the `ci` build
# (warnings as errors) inside throw-away desktops; the Windows core and
# platform layer cross-built and run under Wine; the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; and a short run of every
# fuzz target.
#
# After the native build every suite runs at once. The desktop tests wait on
# real clocks and use little CPU: they run in two throw-away desktops side by
# side, the end-to-end tests in one and the integration tests in the other,
# each in a network namespace of its own. The page's checks and the Windows
# and sanitizer suites (each its build, then its tests; the fuzz targets are
# built in the sanitizer build and run beside its unit tests) run beside them
# at the lowest CPU priority, where they take only what the tests leave. A
# part that runs beside others prints its output whole when it ends. Every
# step says how long it took, and a summary closes the run.
#
# PENWICK_JOBS sets the compile jobs of each build (default: every core);
# PENWICK_FUZZ_SECONDS the run of each fuzz target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
export PENWICK_JOBS="${PENWICK_JOBS:-$(nproc)}"
run_started=$SECONDS
logs=$(mktemp -d /tmp/penwick-test.XXXXXX)
trap 'rm -rf "$logs"' EXIT
export logs

summary=()  # one line per step: its name and time
# step NAME CMD...: runs CMD and says how long it took; a failure ends the run.
step() {
  local name=$1 started=$SECONDS rc=0
  shift
  echo "== step $name"
  "$@" || rc=$?
  step_ended "$name" "$started" "$rc"
}
# step_ended NAME STARTED RC: records the step's time; a failure ends the run.
step_ended() {
  local name=$1 seconds=$((SECONDS - $2)) rc=$3
  summary+=("$name $seconds s$([ "$rc" -eq 0 ] || echo ", FAILED")")
  echo "== step $name ($seconds s)$([ "$rc" -eq 0 ] || echo " FAILED with status $rc")"
  if [ "$rc" -ne 0 ]; then
    print_summary
    exit "$rc"
  fi
}
print_summary() {
  echo "== steps:"
  printf '   %s\n' "${summary[@]}"
  echo "== whole run ($((SECONDS - run_started)) s)"
}

# The steps' commands run where `set -e` does not stop them (step tests their
# status), so each function chains its commands with && to fail as a whole.
page_checks() {
  [ -f ui/package.json ] || return 0
  # Last, the page's build output and its style sheet in Chromium; it fails
  # rather than skips when Chromium is missing.
  (cd ui && npm run lint --silent && npm test --silent && PENWICK_REQUIRE_CHROMIUM=1 npm run test:build --silent)
}
# desktop_tests CTEST-ARGS...: those tests of the `ci` build in a throw-away
# desktop with its own development service. With its own network namespace
# the desktop's fixed ports (the service's, the sign-in's) are its own, so two
# desktops run side by side.
desktop_tests() {
  local run=(env PENWICK_BUILD_DIR="${PENWICK_BUILD_DIR:-build/ci}" scripts/with-desktop.sh --throwaway scripts/ctest-with-service.sh "$@")
  if [ "$own_network" = 1 ]; then
    unshare -n bash -c 'ip link set lo up && exec "$@"' own-network "${run[@]}"
  else
    "${run[@]}"
  fi
}
# Where no network namespace can be made (not root), the desktop tests run in
# one desktop, one half after the other.
own_network=0
unshare -n true 2>/dev/null && own_network=1
export own_network
unit_tests() { ctest --test-dir build/ci -L unit -j "$(nproc)" --output-on-failure --timeout 120; }
desktop_tests_halves() {
  if [ "$own_network" = 1 ]; then
    together e2e-tests "desktop_tests -L e2e -j 3" integration-tests "desktop_tests -LE 'unit|e2e' -j 3"
  else
    desktop_tests -LE unit -j 3
  fi
}
# The Windows build and its tests under Wine.
windows_suite() { scripts/with-desktop.sh --throwaway scripts/windows-tests.sh; }
# The unit tests under the sanitizers, and beside them a short run of every
# fuzz target, built in the same tree; then the whole road with the
# sanitized program against the real page, in a desktop and a network of its
# own (so only where a network namespace can be made).
asan_suite() {
  cmake --preset asan >/dev/null &&
    cmake --build build/asan -j "$PENWICK_JOBS" --target penwick_unit_tests penwick_fuzz_targets \
      penwick penwick-devservice capture_source_app || return
  ctest --preset asan-unit & local unit=$!
  local rc=0
  PENWICK_FUZZ_BUILD=build/asan scripts/fuzz.sh "${PENWICK_FUZZ_SECONDS:-10}" || rc=$?
  wait "$unit" || rc=$?
  if [ "$own_network" = 1 ]; then
    PENWICK_BUILD_DIR=build/asan ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 desktop_tests -R '^FullRoad\.' || rc=$?
  fi
  return "$rc"
}
export -f page_checks desktop_tests desktop_tests_halves unit_tests windows_suite asan_suite
# All the tests side by side: the unit tests first beside the rest, the
# desktop tests in two desktops, and the page's checks and the Windows,
# sanitizer and fuzz suites at the lowest priority, where their builds take
# what the desktop tests leave.
all_tests() {
  together \
    unit-tests unit_tests \
    desktop-tests desktop_tests_halves \
    page-checks "nice -n 19 bash -c page_checks" \
    windows "nice -n 19 bash -c windows_suite" \
    asan-and-fuzz "nice -n 19 bash -c asan_suite"
}
# together NAME CMD [NAME CMD]...: runs each CMD (a shell command line) at
# once, each with its output in a file; as each ends, prints its output whole
# with its own time. Fails when any failed.
together() {
  local -A name_of started_at
  local pid rc=0
  while [ $# -gt 0 ]; do
    bash -c "$2" >"$logs/$1.log" 2>&1 &
    name_of[$!]=$1
    started_at[$!]=$SECONDS
    shift 2
  done
  while [ ${#name_of[@]} -gt 0 ]; do
    local part_rc=0
    wait -n -p pid "${!name_of[@]}" || part_rc=$?
    local name=${name_of[$pid]}
    echo "-- $name ($((SECONDS - started_at[$pid])) s)$([ "$part_rc" -eq 0 ] || echo " FAILED"):"
    if [ "$part_rc" -eq 0 ]; then tail -n 5 "$logs/$name.log"; else cat "$logs/$name.log"; rc=1; fi
    unset "name_of[$pid]"
  done
  return "$rc"
}
export -f together
page_build() {
  scripts/devcerts.sh && if [ -f ui/package.json ]; then (cd ui && npm run build --silent); fi
}
native_build() {
  cmake --preset ci >/dev/null && cmake --build --preset ci -j "$PENWICK_JOBS"
}

step install-deps scripts/install-deps.sh
# The native build embeds the page's build output.
step page-build page_build
step native-build native_build
step tests all_tests
print_summary
