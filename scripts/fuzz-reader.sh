#!/usr/bin/env bash
# Builds the reader's libFuzzer target (the fuzz preset, clang) and runs it
# for a bounded time over the seeds in fuzz/corpus/ and the built-ins: it must never crash and
# never take a second over one input. New inputs it finds go to build/fuzz/found/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-4}"
mkdir -p build/fuzz/found
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build/fuzz/fuzz/program_fuzzer -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=4096 \
  -dict=fuzz/sbg.dict -artifact_prefix=build/fuzz/ -print_final_stats=1 build/fuzz/found fuzz/corpus resources/programs
