#!/usr/bin/env bash
# Installs, builds and starts Penwick on this machine against the local
# development service (started here when nothing answers on its port).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh dev
service=build/dev/tools/devservice/penwick-devservice
if [ -x "$service" ] && ! curl -sk https://127.0.0.1:8443/__dev/health >/dev/null 2>&1; then
  "$service" --certs tools/devservice/certs >build/dev/devservice.log 2>&1 &
  echo "development service running on https://127.0.0.1:8443 (log: build/dev/devservice.log)"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: starting Penwick inside a virtual desktop (scripts/with-desktop.sh)"
  exec scripts/with-desktop.sh build/dev/src/app/penwick
fi
exec build/dev/src/app/penwick
