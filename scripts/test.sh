#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite three ways:
# a normal build, AddressSanitizer + UndefinedBehaviorSanitizer, and the
# engine's tests under ThreadSanitizer. Tests that need sound get a private
# sound server for the length of their run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)

configure_and_build() {  # dir, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {  # dir, ctest options...
  local dir=$1
  shift
  scripts/with-test-session.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== normal build"
configure_and_build build/check -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBINAURAL_SANITIZE= \
  -DBINAURAL_BUILD_GUI=ON -DBINAURAL_BUILD_BENCHMARKS=ON
run_ctest build/check

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DBINAURAL_SANITIZE=address \
  -DBINAURAL_BUILD_GUI=ON -DBINAURAL_BUILD_BENCHMARKS=OFF
run_ctest build/asan

echo "== ThreadSanitizer (engine, and what the audio thread shares)"
configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBINAURAL_SANITIZE=thread \
  -DBINAURAL_BUILD_GUI=OFF -DBINAURAL_BUILD_BENCHMARKS=OFF
run_ctest build/tsan -L "engine|realtime"
