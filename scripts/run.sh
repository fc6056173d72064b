#!/usr/bin/env bash
# Installs, builds and starts Penwick on this machine against the local
# development service. Builds only what running needs (the page, the program
# and the development service); a line per step with its time.
# The development service is started here when nothing answers on its port, and
# stopped again when Penwick exits; one already running is used only when its
# certificate comes from this checkout's authority. Without a display, Penwick runs in the
# persistent virtual desktop (scripts/with-desktop.sh, driven by scripts/desktop.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/dev
jobs=${PENWICK_JOBS:-$(nproc)}

step_started=0
step() {  # step NAME: ends the step before and announces this one
  end_step
  step_name=$1
  step_started=$(date +%s.%N)
  echo "[run] $step_name..."
}
end_step() {
  [ "$step_started" = 0 ] && return 0
  awk -v name="$step_name" -v t0="$step_started" -v t1="$(date +%s.%N)" \
    'BEGIN { printf "[run] %s: done in %.1f s\n", name, t1 - t0 }'
  step_started=0
}

step "dependencies (Debian packages, npm ci)"
scripts/install-deps.sh

step "development certificates"
scripts/devcerts.sh

step "page (type check, then bundle)"
# Rebuilt when anything it is made from is newer than its last build.
if [ -f ui/dist/index.html ] && [ -z "$(find ui/src ui/index.html ui/vite.config.ts ui/tsconfig.json \
      ui/package.json ui/package-lock.json -newer ui/dist/index.html -print -quit)" ]; then
  echo "[run] the page is up to date"
else
  (cd ui && npm run build)
fi

if [ ! -f "$build/build.ninja" ]; then
  step "configure ($build)"
  cmake --preset dev
fi

step "program and development service"
cmake --build "$build" -j "$jobs" --target penwick penwick-devservice

step "development service"
service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    echo "[run] stopped the development service"
  fi
  service_pid=""
}
trap stop_service EXIT
trap 'exit 130' INT TERM
# Penwick trusts only this checkout's authority (the dev build is made with
# it), so a service is used only when its certificate comes from there.
ca=tools/devservice/certs/ca.pem
health() { curl -s --cacert "$ca" --max-time 2 https://127.0.0.1:8443/__dev/health >/dev/null 2>&1; }
port_taken() { timeout 2 bash -c ': </dev/tcp/127.0.0.1/8443' 2>/dev/null; }
# What answers on the port: the process (when ss may name it), the
# certificate it shows and why this checkout's authority refuses it.
describe_port() {
  local who cert refusal
  who=$(ss -Hltnp 'sport = :8443' 2>/dev/null | grep -o 'users:(([^)]*))' | head -n 1 || true)
  cert=$(openssl s_client -connect 127.0.0.1:8443 -servername 127.0.0.1 </dev/null 2>/dev/null |
    openssl x509 -noout -subject -issuer -fingerprint -sha256 2>/dev/null | paste -sd ';' - || true)
  refusal=$(curl -sS --cacert "$ca" --max-time 2 -o /dev/null https://127.0.0.1:8443/__dev/health 2>&1 | head -n 1 || true)
  echo "[run]   the process: ${who:-unknown (ss cannot name it; try: sudo ss -ltnp 'sport = :8443')}"
  echo "[run]   its certificate: ${cert:-none (it does not speak TLS)}"
  echo "[run]   this checkout's authority ($ca) says: ${refusal:-no answer}"
}
if health; then
  echo "[run] this checkout's development service already answers on https://127.0.0.1:8443; using it"
elif port_taken; then
  {
    echo "[run] something else answers on 127.0.0.1:8443: not a development service whose certificate"
    echo "[run] comes from this checkout's authority, so Penwick could not trust it"
    describe_port
    echo "[run] stop it (a development service of another checkout, say) and run scripts/run.sh again"
  } >&2
  exit 1
else
  # The refresh tokens it issues are kept, so a sign-in outlives this run.
  "$build/tools/devservice/penwick-devservice" --certs tools/devservice/certs \
    --keep "$build/devservice-tokens.json" >"$build/devservice.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 50); do health && break; sleep 0.1; done
  health || { echo "[run] the development service did not start; see $build/devservice.log" >&2; exit 1; }
  echo "[run] development service on https://127.0.0.1:8443 (log: $build/devservice.log)"
fi
end_step

set +e
if [ -z "${DISPLAY:-}" ]; then
  echo "[run] no DISPLAY: Penwick runs in the virtual desktop; look at it with"
  echo "[run]   scripts/desktop.sh screenshot shot.png, sign in with scripts/desktop.sh sign-in,"
  echo "[run]   and end it with scripts/desktop.sh quit"
  # The desktop's browser is scripted: it follows the sign-in redirects itself.
  PENWICK_BROWSER="$PWD/tests/integration/auth/scripted_browser.sh" \
    scripts/with-desktop.sh --persistent "$build/src/app/penwick"
else
  echo "[run] starting Penwick"
  "$build/src/app/penwick"
fi
rc=$?
echo "[run] Penwick exited ($rc)"
exit $rc
