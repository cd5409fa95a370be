#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite three ways:
# a normal build, AddressSanitizer + UndefinedBehaviorSanitizer, and the
# engine's tests under ThreadSanitizer. Tests that need sound get a private
# sound server for the length of their run; the next presets build beside
# the suites at idle priority. Last, the libFuzzer targets (clang) each for
# a bounded time. Compiles go through ccache, its base folder this
# checkout; as they carry debug information, which names the folder, a
# clone elsewhere compiles afresh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)
# The sanitized and sound suites spend much of their time waiting (servers,
# displays, buses, sound in real time); twice as many at once keep the cores
# busy. Each waits for the state it needs, never for a fixed time.
test_jobs=$((2 * jobs))
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# The suites include precompiled headers, which ccache caches only when told
# to trust them.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
# On a miss ccache runs the preprocessor once more, to hash what it makes.
# Its depend mode hashes the compiler's own list of headers instead (-MD,
# which Ninja asks for), and still tells a changed precompiled header: a
# clean asan build takes some 3 % less time.
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}

# Each build is a preset of CMakePresets.json, in its own folder under build/.
configure_and_build() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# The suites of a preset that need no sound server.
run_suites() {  # preset jobs
  scripts/with-test-session.sh ctest --preset "$1" -j "$2" --label-exclude '^sound$'
}
# The sound tests play in real time into servers of their own: they run
# after the rest, so the suites that keep every core busy do not run beside
# them.
run_sound() {  # preset jobs
  if ctest --preset "$1" -N --label-regex '^sound$' | grep -q '^Total Tests: [1-9]'; then
    scripts/with-test-session.sh ctest --preset "$1" -j "$2" --label-regex '^sound$'
  fi
}

# The next presets start building at idle priority (SCHED_IDLE) while the
# suites before them run: those wait on servers, displays and sound in real
# time, and leave the cores free for a good part of it; a test that wants a
# core takes it first. When the suites end the early build is stopped, and
# configure_and_build makes what it left (a compile cut short, again) at the
# usual priority: on a busy machine the early build gets next to nothing
# done, and costs nothing after.
# Every process of the early build holds its lock file open (ninja and the
# compilers inherit it), so the lock is free once the last of them is gone.
early_build=""
early_lock=build/early-build.lock
early_log=build/early-build.log
# Job control (set -m) gives it a process group of its own, to be ended
# with its compilers; not a session of its own (setsid), which the kernel's
# autogroup would schedule as fairly as the tests' own.
start_early_build() {  # presets
  mkdir -p build
  set -m
  chrt --idle 0 bash -c 'exec 9>>"$1"; flock 9; jobs=$2; shift 2
    for preset; do cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs" || exit; done' \
    early-build "$early_lock" "$jobs" "$@" >"$early_log" 2>&1 &
  early_build=$!
  set +m
}
# Ends the early build, its whole process group, and waits until no
# process of it is left to touch its build folder; then shows what it did,
# as its warnings are not made again.
stop_early_build() {
  if [[ -n $early_build ]]; then
    kill -TERM -- "-$early_build" 2>/dev/null || true
    wait "$early_build" 2>/dev/null || true
    flock "$early_lock" true
    early_build=""
    echo "-- built beside the suites:"
    cat "$early_log"
  fi
}
trap stop_early_build EXIT
trap 'exit 130' INT TERM

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/scripts/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== normal build"
configure_and_build check
start_early_build asan
run_suites check "$test_jobs"
run_sound check "$test_jobs"
stop_early_build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build asan
start_early_build tsan fuzz
run_suites asan "$test_jobs"
run_sound asan "$test_jobs"
stop_early_build

echo "== ThreadSanitizer (the engine, and what the audio thread shares: only their suites are built)"
configure_and_build tsan
start_early_build fuzz
# The ThreadSanitizer suites race threads on purpose: one test a core.
run_suites tsan "$jobs"
run_sound tsan "$jobs"
stop_early_build

# A separate step: the reader and the editor's document under libFuzzer, each for a bounded time (clang).
echo "== The reader (${FUZZ_SECONDS:-60} s) and the document (${DOCUMENT_FUZZ_SECONDS:-30} s) under libFuzzer"
scripts/fuzz-reader.sh
