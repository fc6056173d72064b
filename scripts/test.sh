#!/usr/bin/env bash
# Installs, builds and runs every test suite: the page's lint, tests and build
# checks; the native unit, integration and end-to-end tests of the `ci` build
# (warnings as errors) inside a throw-away desktop; the Windows core and
# platform layer cross-built and run under Wine; the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; and a short run of every
# fuzz target.
#
# The desktop tests wait on real clocks, so nothing else runs beside them.
# Only compiling overlaps: the Windows, sanitizer and fuzz builds run side by
# side once the native tests are done, each printing its output whole when it
# ends. Every step says how long it took, and a summary closes the run.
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
# step NAME CMD...: runs CMD and says how long it took; a failure ends the run.
step() {
  local name=$1 started=$SECONDS rc=0
  shift
  echo "== step $name"
  "$@" || rc=$?
  summary+=("$name $((SECONDS - started)) s$([ "$rc" -eq 0 ] || echo ", FAILED")")
  echo "== step $name ($((SECONDS - started)) s)$([ "$rc" -eq 0 ] || echo " FAILED with status $rc")"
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
native_tests() {
  PENWICK_BUILD_DIR=build/ci scripts/with-desktop.sh --throwaway scripts/ctest-with-service.sh
}
# The three builds that only compile, side by side; the output of each is
# printed whole when all have ended.
side_builds() {
  local pids=() names=(windows asan fuzz) rc=0
  (cmake --preset windows >/dev/null && cmake --build --preset windows -j "$PENWICK_JOBS") >"$logs/windows.log" 2>&1 &
  pids+=($!)
  (cmake --preset asan >/dev/null && cmake --build build/asan -j "$PENWICK_JOBS" --target penwick_unit_tests) \
    >"$logs/asan.log" 2>&1 &
  pids+=($!)
  PENWICK_FUZZ_BUILD_ONLY=1 scripts/fuzz.sh >"$logs/fuzz.log" 2>&1 &
  pids+=($!)
  for i in "${!names[@]}"; do
    local part_rc=0
    wait "${pids[$i]}" || part_rc=$?
    echo "-- ${names[$i]} build$([ "$part_rc" -eq 0 ] || echo " FAILED"):"
    if [ "$part_rc" -eq 0 ]; then tail -n 3 "$logs/${names[$i]}.log"; else cat "$logs/${names[$i]}.log"; rc=1; fi
  done
  return "$rc"
}

step install-deps scripts/install-deps.sh
step native-build scripts/build.sh ci
step page-checks page_checks
step native-tests native_tests
step side-builds side_builds
# The Windows core and platform layer, run under Wine.
step windows-tests scripts/with-desktop.sh --throwaway scripts/windows-tests.sh
step asan-unit-tests ctest --preset asan-unit
step fuzz scripts/fuzz.sh "${PENWICK_FUZZ_SECONDS:-10}"
print_summary
