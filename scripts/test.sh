#!/usr/bin/env bash
# Installs, builds and runs every test suite: the page's lint, tests and build
# checks; the native unit, integration and end-to-end tests of the `ci` build
# (warnings as errors) inside throw-away desktops; the Windows core and
# platform layer cross-built and run under Wine; the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; and a short run of every
# fuzz target.
#
# After the native build the suites run in three lanes at once:
# - the unit tests;
# - the desktop tests, then the page's checks, at normal priority: both are
#   bounded by real clocks (the page's tests by their timeouts), so they run
#   apart from each other and above the builds. The desktop tests use little
#   processor time: they run in two throw-away desktops side by side, the
#   end-to-end tests in one and the integration tests in the other, each in
#   a network namespace of its own;
# - the sanitizer and Windows builds, at the lowest priority, where they take
#   what the tests leave: one after the other with every core each rather
#   than fighting over the cores, each suite's tests starting as soon as its
#   own build is done (the fuzz targets are built in the sanitizer build and
#   run beside its unit tests).
# A part that runs beside others prints its output whole when it fails. Every
# step says how long it took, and the summary gives each suite's counts.
#
# PENWICK_JOBS sets the compile jobs of each build (default: the cores this
# run may use, which `taskset` limits); PENWICK_FUZZ_SECONDS the run of each
# fuzz target (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
cores=$(nproc)
export PENWICK_JOBS="${PENWICK_JOBS:-$cores}"
# Tests side by side in each desktop: a few, and fewer where there are few
# cores, since every shown panel is a web page to load and paint.
desktop_jobs=$((cores / 2))
[ "$desktop_jobs" -ge 1 ] || desktop_jobs=1
[ "$desktop_jobs" -le 3 ] || desktop_jobs=3
export cores desktop_jobs
run_started=$SECONDS
logs=$(mktemp -d /tmp/penwick-test.XXXXXX)
trap 'rm -rf "$logs"' EXIT
# Each suite leaves its results (CTest's JUnit files, Vitest's JSON reports,
# counts) in a folder of its own here, for the summary.
results=$logs/results
# One build at a time among the sanitizer and Windows builds.
export PENWICK_BUILD_LOCK=$logs/build.lock
export logs results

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

# The suites of the summary: the folder of their results and their name.
suites=(
  "unit:unit tests (ctest)"
  "e2e:end-to-end tests (ctest)"
  "integration:integration tests (ctest)"
  "page-tests:page tests (vitest)"
  "page-build:page build checks (vitest)"
  "windows:Windows tests under Wine (ctest)"
  "asan:unit tests under the sanitizers (ctest)"
  "fuzz:fuzz targets"
  "asan-road:the whole road under the sanitizers (ctest)"
)
# suite_counts FOLDER: "N passed, N failed, N skipped" over the results in
# FOLDER, or "did not run". A CTest test whose program left a GoogleTest
# report of its own under gtest/ (the Windows tests: one CTest test per
# program) counts as that report's cases.
suite_counts() {
  python3 - "$1" <<'PY'
import glob, json, os, sys
import xml.etree.ElementTree as ET
folder = sys.argv[1]
counts = {"passed": 0, "failed": 0, "skipped": 0}
found = False

def gtest_cases(name):
    """The cases of GoogleTest's report for the program `name`, or None."""
    path = os.path.join(folder, "gtest", name + ".xml")
    if not os.path.exists(path):
        return None
    cases = {"passed": 0, "failed": 0, "skipped": 0}
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("failure") is not None:
            cases["failed"] += 1
        elif case.get("result") == "skipped" or case.get("status") == "notrun":
            cases["skipped"] += 1
        else:
            cases["passed"] += 1
    return cases

for path in sorted(glob.glob(os.path.join(folder, "*"))):
    try:
        if path.endswith(".xml"):  # CTest's JUnit report
            for case in ET.parse(path).getroot().iter("testcase"):
                status = case.get("status")
                cases = gtest_cases(case.get("name", "")) if status == "run" else None
                if cases:
                    for key in counts:
                        counts[key] += cases[key]
                else:
                    counts["passed" if status == "run" else "failed" if status == "fail" else "skipped"] += 1
        elif path.endswith(".json"):  # Vitest's JSON report
            report = json.load(open(path))
            counts["passed"] += report["numPassedTests"]
            counts["failed"] += report["numFailedTests"]
            counts["skipped"] += report["numPendingTests"] + report["numTodoTests"]
            # A test file that failed before any test of it ran counts as one failure.
            counts["failed"] += sum(1 for file in report["testResults"] if file["status"] == "failed"
                                    and not any(t["status"] == "failed" for t in file["assertionResults"]))
        elif path.endswith(".counts"):  # "passed failed skipped"
            for key, n in zip(("passed", "failed", "skipped"), map(int, open(path).read().split())):
                counts[key] += n
        else:
            continue
        found = True
    except (OSError, ValueError, KeyError, ET.ParseError) as error:
        print(f"unreadable results {os.path.basename(path)} ({error})")
        sys.exit()
print("{passed} passed, {failed} failed, {skipped} skipped".format(**counts) if found else "did not run")
PY
}
print_summary() {
  echo "== suites:"
  local suite
  for suite in "${suites[@]}"; do
    printf '   %-44s %s\n' "${suite#*:}" "$(suite_counts "$results/${suite%%:*}")"
  done
  echo "== steps:"
  printf '   %s\n' "${summary[@]}"
  echo "== whole run ($((SECONDS - run_started)) s on $cores cores, $PENWICK_JOBS compile jobs)"
}

# The steps' commands run where `set -e` does not stop them (step tests their
# status), so each function chains its commands with && to fail as a whole.
page_checks() {
  [ -f ui/package.json ] || return 0
  mkdir -p "$results/page-tests" "$results/page-build"
  # Last, the page's build output and its style sheet in Chromium; it fails
  # rather than skips when Chromium is missing.
  (cd ui && npm run lint --silent &&
    npm test --silent -- --reporter=default --reporter=json --outputFile.json="$results/page-tests/vitest.json" &&
    PENWICK_REQUIRE_CHROMIUM=1 npm run test:build --silent -- --reporter=default --reporter=json \
      --outputFile.json="$results/page-build/vitest.json")
}
# desktop_tests SUITE CTEST-ARGS...: those tests of the `ci` build in a
# throw-away desktop with its own development service. With its own network
# namespace the desktop's fixed ports (the service's, the sign-in's) are its
# own, so two desktops run side by side.
desktop_tests() {
  local suite=$1
  shift
  mkdir -p "$results/$suite"
  local run=(env PENWICK_RESULTS="$results/$suite" PENWICK_BUILD_DIR="${PENWICK_BUILD_DIR:-build/ci}"
    scripts/with-desktop.sh --throwaway scripts/ctest-with-service.sh "$@")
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
unit_tests() {
  mkdir -p "$results/unit" &&
    ctest --test-dir build/ci -L unit -j "$cores" --output-on-failure --timeout 120 \
      --output-junit "$results/unit/ctest.xml"
}
desktop_tests_halves() {
  if [ "$own_network" = 1 ]; then
    together e2e-tests "desktop_tests e2e -L e2e -j $desktop_jobs" \
      integration-tests "desktop_tests integration -LE 'unit|e2e' -j $desktop_jobs"
  else
    desktop_tests e2e -L e2e -j "$desktop_jobs" && desktop_tests integration -LE 'unit|e2e' -j "$desktop_jobs"
  fi
}
# The Windows build and its tests under Wine.
windows_suite() {
  mkdir -p "$results/windows" &&
    PENWICK_RESULTS="$results/windows" scripts/with-desktop.sh --throwaway scripts/windows-tests.sh
}
# The unit tests under the sanitizers, and beside them a short run of every
# fuzz target, built in the same tree; then the whole road with the
# sanitized program against the real page, in a desktop and a network of its
# own (so only where a network namespace can be made).
asan_suite() {
  mkdir -p "$results/asan" "$results/fuzz" &&
    cmake --preset asan >/dev/null &&
    flock "$PENWICK_BUILD_LOCK" cmake --build build/asan -j "$PENWICK_JOBS" \
      --target penwick_unit_tests penwick_fuzz_targets penwick penwick-devservice capture_source_app || return
  ctest --preset asan-unit -j "$cores" --output-junit "$results/asan/ctest.xml" & local unit=$!
  local rc=0
  PENWICK_RESULTS="$results/fuzz" PENWICK_FUZZ_BUILD=build/asan scripts/fuzz.sh "${PENWICK_FUZZ_SECONDS:-10}" || rc=$?
  wait "$unit" || rc=$?
  if [ "$own_network" = 1 ]; then
    PENWICK_BUILD_DIR=build/asan ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 desktop_tests asan-road -R '^FullRoad\.' || rc=$?
  fi
  return "$rc"
}
# The desktop tests, then the page's checks, whether or not the first failed.
desktop_tests_then_page_checks() {
  local rc=0
  desktop_tests_halves || rc=$?
  page_checks || rc=$?
  return "$rc"
}
export -f page_checks desktop_tests desktop_tests_halves desktop_tests_then_page_checks unit_tests \
  windows_suite asan_suite
# All the tests in their lanes (see the top of this file).
all_tests() {
  together \
    unit-tests unit_tests \
    desktop-tests-then-page-checks desktop_tests_then_page_checks \
    asan-and-fuzz "nice -n 19 bash -c asan_suite" \
    windows "nice -n 19 bash -c windows_suite"
}
# together NAME CMD [NAME CMD]...: runs each CMD (a shell command line) at
# once, each with its output in a file; as each ends, says so with its own
# time, and prints the output whole of one that failed. Fails when any failed.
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
    echo "-- $name ($((SECONDS - started_at[$pid])) s)$([ "$part_rc" -eq 0 ] || echo " FAILED:")"
    if [ "$part_rc" -ne 0 ]; then cat "$logs/$name.log"; rc=1; fi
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
