#!/usr/bin/env bash
# Starts the local development service, runs CTest (unit tests in parallel,
# then the others three at a time: their resource locks keep the ones that
# share the display, clipboard, keyring, a port or the service's state apart)
# and stops the service again. Arguments, when given, go to one CTest run
# instead (e.g. `-R LoginFlow` or `-L unit -j 4`). With PENWICK_RESULTS set to
# a folder, each CTest run leaves a JUnit file of its results there.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${PENWICK_BUILD_DIR:-build/dev}"
service="$build/tools/devservice/penwick-devservice"
pid=""
if [ -x "$service" ]; then
  # A log of its own: two desktops may run this beside each other on one build.
  log=$(mktemp --suffix=.log "$build/devservice.XXXXXX")
  "$service" --certs tools/devservice/certs >"$log" 2>&1 & pid=$!
  for _ in $(seq 50); do curl -sk https://127.0.0.1:8443/__dev/health >/dev/null 2>&1 && break; sleep 0.1; done
fi
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null' EXIT
# shellcheck source=ctest_run.sh
source scripts/ctest_run.sh
cd "$build"
rc=0
if [ $# -gt 0 ]; then
  ctest_run --output-on-failure --timeout 300 "$@" || rc=$?
  exit $rc
fi
ctest_run -L unit -j "$(nproc)" --output-on-failure --timeout 120 || rc=$?
ctest_run -LE unit -j 3 --output-on-failure --timeout 300 || rc=$?
exit $rc
