#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for
# SECONDS (default 10), all side by side. Usage: scripts/fuzz.sh [seconds] [target...]
# PENWICK_FUZZ_BUILD_ONLY=1 only builds them. PENWICK_FUZZ_BUILD=DIR takes the
# targets of a build already configured with PENWICK_BUILD_FUZZ and clang
# (scripts/test.sh uses its sanitizer build) instead of configuring build/fuzz.
# The seeds in tests/fuzz/corpus/ are copied; what the fuzzer finds stays in
# build/fuzz/corpus/. A crash leaves its input in build/fuzz/ and fails the script.
# Inputs go up to MAX_LEN bytes (default 1 MiB): some faults need long inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
max_len="${MAX_LEN:-1048576}"
build=${PENWICK_FUZZ_BUILD:-build/fuzz}
if [ -z "${PENWICK_FUZZ_BUILD:-}" ]; then
  # The sources need std::expected, which clang 14 cannot compile against this
  # standard library: take the newest clang installed (scripts/install-deps.sh).
  cc=clang; cxx=clang++
  for v in 19 18 17 16; do
    if command -v "clang++-$v" >/dev/null; then cc="clang-$v"; cxx="clang++-$v"; break; fi
  done
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DPENWICK_BUILD_FUZZ=ON -DPENWICK_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(stream_decoder action_list callback_request update_manifest settings_file page_message)
cmake --build "$build" -j "${PENWICK_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
# PENWICK_FUZZ_BUILD_ONLY=1 stops here (scripts/test.sh builds while other
# builds run, and fuzzes later).
[ "${PENWICK_FUZZ_BUILD_ONLY:-0}" != 1 ] || exit 0
# The targets run side by side, each with its output in a file, printed in
# order once all have ended.
out=$(mktemp -d /tmp/penwick-fuzz.XXXXXX)
trap 'rm -rf "$out"' EXIT
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  cp -n tests/fuzz/corpus/"$t"/* "$build/corpus/$t/" 2>/dev/null || true
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -len_control=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/$t-" "$build/corpus/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0; wait "${pids[$i]}" || rc=$?
  echo "fuzzed $t for ${seconds}s"
  if [ "$rc" -eq 0 ]; then tail -n 4 "$out/$t.log"; else cat "$out/$t.log"; failed+=("$t"); fi
done
# With PENWICK_RESULTS set to a folder, the counts go there too (passed,
# failed, skipped), for scripts/test.sh's summary.
if [ -n "${PENWICK_RESULTS:-}" ]; then
  echo "$((${#targets[@]} - ${#failed[@]})) ${#failed[@]} 0" >"$PENWICK_RESULTS/fuzz.counts"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
