#!/usr/bin/env bash
# Installs, builds and runs every test suite: the page's lint, tests and build
# checks; the native unit, integration and end-to-end tests of the `ci` build
# (warnings as errors) inside a throw-away desktop; the Windows core and
# platform layer cross-built and run under Wine; the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; and a short run of every
# fuzz target.
#
# The desktop tests wait on real clocks and use under one core, so the
# page's checks and the Windows, sanitizer and fuzz builds run beside them at
# the lowest CPU and I/O priority, where they take only what the tests leave;
# the three short suites at the end run side by side. A part that runs beside others prints its output whole when
# it ends. Every step says how long it took, and a summary closes the run.
#
# PENWICK_JOBS sets the compile jobs of each build (default: every core);
# PENWICK_FUZZ_SECONDS the run of each fuzz target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
export PENWICK_JOBS="${PENWICK_JOBS:-$(nproc)}"
run_started=$SECONDS
logs=$(mktemp -d /tmp/penwick-test.XXXXXX)
trap 'rm -rf "$logs"' EXIT
export PENWICK_WINE_PREFIX="$logs/wine"  # made beside the desktop tests, used after them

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
export -f page_checks  # `together` runs it in a shell of its own
native_tests() {
  PENWICK_BUILD_DIR=build/ci scripts/with-desktop.sh --throwaway scripts/ctest-with-service.sh
}
# The page's checks, the three builds that only compile and the Wine prefix
# for the Windows tests, side by side.
side_builds() {
  together \
    page-checks page_checks \
    windows-build "cmake --preset windows >/dev/null && cmake --build --preset windows -j $PENWICK_JOBS" \
    asan-build "cmake --preset asan >/dev/null && cmake --build build/asan -j $PENWICK_JOBS --target penwick_unit_tests" \
    fuzz-build "PENWICK_FUZZ_BUILD_ONLY=1 scripts/fuzz.sh" \
    wine-prefix "scripts/windows-tests.sh --make-prefix"
}
# Beside the desktop tests: the builds' processes yield the CPU and the disk.
side_builds_at_low_priority() {
  renice -n 19 -p "$BASHPID" >/dev/null && ionice -c 3 -p "$BASHPID" && side_builds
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
# background NAME CMD...: starts CMD as step NAME without waiting for it;
# `finish NAME` waits for it and prints its output.
declare -A background_pids background_started
background() {
  local name=$1
  shift
  echo "== step $name (started beside the next)"
  background_started[$name]=$SECONDS
  "$@" >"$logs/$name.log" 2>&1 &
  background_pids[$name]=$!
}
finish() {
  local name=$1 rc=0
  wait "${background_pids[$name]}" || rc=$?
  cat "$logs/$name.log"
  step_ended "$name (beside others)" "${background_started[$name]}" "$rc"
}
page_build() {
  scripts/devcerts.sh && if [ -f ui/package.json ]; then (cd ui && npm run build --silent); fi
}
native_build() {
  cmake --preset ci >/dev/null && cmake --build --preset ci -j "$PENWICK_JOBS"
}
last_suites() {
  together \
    windows-tests "scripts/with-desktop.sh --throwaway scripts/windows-tests.sh" \
    asan-unit-tests "ctest --preset asan-unit" \
    fuzz "scripts/fuzz.sh ${PENWICK_FUZZ_SECONDS:-10}"
}

step install-deps scripts/install-deps.sh
# The native build embeds the page's build output.
step page-build page_build
step native-build native_build
background side-builds side_builds_at_low_priority
step native-tests native_tests
finish side-builds
step last-suites last_suites
print_summary
