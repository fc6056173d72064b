#!/usr/bin/env bash
# Builds the Windows preset (mingw-w64) and runs its tests under Wine. Run it
# inside the test desktop (scripts/with-desktop.sh): the backends' tests need a
# display. The Wine prefix is made in a temporary folder and removed after.
#
# PENWICK_WINE_PREFIX names a prefix folder to use and keep instead;
# `scripts/windows-tests.sh --make-prefix` only makes that prefix (no display
# needed), so scripts/test.sh can make it while other work runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX
make_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  wineboot -i >/dev/null 2>&1
  wineserver -w
}
if [ "${1:-}" = --make-prefix ]; then
  WINEPREFIX=${PENWICK_WINE_PREFIX:?--make-prefix needs PENWICK_WINE_PREFIX}
  mkdir -p "$WINEPREFIX"
  make_prefix
  exit 0
fi

cmake --preset windows >/dev/null
cmake --build --preset windows -j "${PENWICK_JOBS:-$(nproc)}"

if [ -n "${PENWICK_WINE_PREFIX:-}" ]; then
  WINEPREFIX=$PENWICK_WINE_PREFIX
  mkdir -p "$WINEPREFIX"
  trap 'wineserver -k 2>/dev/null || true' EXIT
else
  WINEPREFIX=$(mktemp -d /tmp/penwick-wine.XXXXXX)
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
fi
make_prefix
# The unit tests side by side; the backends' tests alone after them: they use
# the one clipboard and keyboard.
rc=0
ctest --test-dir build/windows --output-on-failure -L windows -LE integration -j 3 || rc=$?
ctest --test-dir build/windows --output-on-failure -L windows -L integration || rc=$?
exit "$rc"
