# shellcheck shell=bash
# Sourced by the scripts that run CTest for scripts/test.sh.
#
# ctest_run ARGS...: CTest; where PENWICK_RESULTS names a folder, it leaves a
# JUnit file of the run's results there, for scripts/test.sh's summary.
ctest_run() {
  local junit=()
  [ -z "${PENWICK_RESULTS:-}" ] || junit=(--output-junit "$(mktemp -p "$PENWICK_RESULTS" ctest-XXXXXX.xml)")
  ctest "${junit[@]}" "$@"
}
