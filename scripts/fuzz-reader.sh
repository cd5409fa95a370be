#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang): the reader and the
# editor's document, side by side, each run for a bounded time over the seeds in
# fuzz/corpus/ and the built-ins. Neither may crash or take a second over one
# input. New inputs they find go to build/fuzz/found/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target for `seconds`; its running account goes to a log, and its end
# (and any crash) is shown.
run_target() {
  local target=$1 seconds=$2 log=build/fuzz/$1.log status=0
  mkdir -p "build/fuzz/found/$target"
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=4096 \
    -dict=fuzz/sbg.dict -artifact_prefix=build/fuzz/ -print_final_stats=1 \
    "build/fuzz/found/$target" fuzz/corpus resources/programs >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$log"
    echo "fuzz-reader: $target failed under the fuzzer (exit $status); the input is in build/fuzz/"
    exit "$status"
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
  echo "fuzz-reader: $target, no crash, no hang in ${seconds} s"
}

# Each fuzzer keeps one core: the two run side by side, each for its time.
run_target program_fuzzer "$seconds" &
program=$!
run_target document_fuzzer "${DOCUMENT_FUZZ_SECONDS:-30}" &
document=$!
status=0
wait "$program" || status=$?
wait "$document" || status=$?
exit "$status"
