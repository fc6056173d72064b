#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for
# SECONDS (default 10). Usage: scripts/fuzz.sh [seconds]
# The seeds in tests/fuzz/corpus/ are copied; what the fuzzer finds stays in
# build/fuzz/corpus/. A crash leaves its input in build/fuzz/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPENWICK_BUILD_FUZZ=ON -DPENWICK_BUILD_BENCH=OFF >/dev/null
targets=(stream_decoder action_list)
cmake --build "$build" -j 4 --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  cp -n tests/fuzz/corpus/"$t"/* "$build/corpus/$t/" 2>/dev/null || true
  echo "fuzzing $t for ${seconds}s"
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$t-" "$build/corpus/$t" 2>&1 | tail -n 4
  test "${PIPESTATUS[0]}" -eq 0
done
