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
cmake --build --preset windows -j "${PENWICK_JOBS:-$(nproc)}"
wait "$prefix"
# The unit tests side by side; the backends' tests alone after them: they use
# the one clipboard and keyboard.
rc=0
ctest --test-dir build/windows --output-on-failure -L windows -LE integration -j 3 || rc=$?
ctest --test-dir build/windows --output-on-failure -L windows -L integration || rc=$?
exit "$rc"
