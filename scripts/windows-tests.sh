#!/usr/bin/env bash
# Builds the Windows preset (mingw-w64) and runs its tests under Wine. Run it
# inside the test desktop (scripts/with-desktop.sh): the backends' tests need a
# display. The Wine prefix is made in a temporary folder while the build
# compiles, and removed after.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/penwick-wine.XXXXXX)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
(wineboot -i >/dev/null 2>&1 && wineserver -w) & prefix=$!

cmake --preset windows >/dev/null
# PENWICK_BUILD_LOCK names a lock the build holds while it compiles, so that
# it does not run beside the other builds of scripts/test.sh.
if [ -n "${PENWICK_BUILD_LOCK:-}" ]; then
  flock "$PENWICK_BUILD_LOCK" cmake --build --preset windows -j "${PENWICK_JOBS:-$(nproc)}"
else
  cmake --build --preset windows -j "${PENWICK_JOBS:-$(nproc)}"
fi
wait "$prefix"
# shellcheck source=ctest_run.sh
source scripts/ctest_run.sh
# A CTest test is a whole program here: with PENWICK_RESULTS set, each
# program also leaves its cases' results there (GoogleTest's XML report, by
# the program's name under gtest/), for the summary to count the cases.
if [ -n "${PENWICK_RESULTS:-}" ]; then
  mkdir -p "$PENWICK_RESULTS/gtest"
  GTEST_OUTPUT="xml:$(winepath -w "$PENWICK_RESULTS/gtest")\\"
  export GTEST_OUTPUT
fi
# The unit tests side by side (a few, fewer on fewer cores); the backends'
# tests alone after them: they use the one clipboard and keyboard.
jobs=$(nproc)
[ "$jobs" -le 3 ] || jobs=3
rc=0
ctest_run --test-dir build/windows --output-on-failure -L windows -LE integration -j "$jobs" || rc=$?
ctest_run --test-dir build/windows --output-on-failure -L windows -L integration || rc=$?
exit "$rc"
