#!/usr/bin/env bash
# The two sine paths side by side over hours of phase: four hours of audio
# from a start, and an hour each after eight hours, a day and a week of play
# (the phases start where that much play leaves them). Every float sample
# within one ULP of the libm path's, the double state equal after every call;
# prints how many samples differed. Takes several minutes.
# Usage: bench/sameness-long.sh   (builds the bench preset, build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/bench

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target engine_sine_path_tests
"$dir/tests/engine/engine_sine_path_tests" --gtest_also_run_disabled_tests --gtest_filter='DISABLED_Night/*'
