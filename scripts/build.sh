#!/usr/bin/env bash
# Builds the page and the native program. Usage: scripts/build.sh [preset]  (default: dev)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
scripts/devcerts.sh
if [ -f ui/package.json ]; then (cd ui && npm run build --silent); fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
