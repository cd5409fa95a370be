#!/usr/bin/env bash
# Whole-process benchmark of binaural-render: how many times faster than
# real time a 48 kHz stereo file renders, and the peak memory of the process.
# The renderer streams, so 10 and 60 minutes must take the same memory.
#
#   bench/render-file.sh [path/to/binaural-render]
#
# Without a path it builds build/release. Files go to a scratch folder on the
# same disk as TMPDIR (a 60-minute float WAV takes 1.4 GB) and are removed.
set -euo pipefail
cd "$(dirname "$0")/.."

renderer=${1:-}
if [[ -z "$renderer" ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target binaural-render -j "$(nproc)" >/dev/null
  renderer=build/release/src/cli/binaural-render
fi
[[ -x /usr/bin/time ]] || { echo "render-file: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

# A setting with every part of the sound in use.
voices=(--freq 200 --offset 10 --loudness 3 --freq-two 440 --offset-two -6 --loudness-two 2 --noise 5)

printf '%-10s %-8s %10s %14s %12s\n' minutes format "wall s" "x real time" "peak RSS KiB"
run() {  # minutes, extension, sample format
  local minutes=$1 extension=$2 samples=$3
  local out="$scratch/bench.$extension" log="$scratch/time.log"
  /usr/bin/time -v -o "$log" "$renderer" "${voices[@]}" -r 48000 --samples "$samples" \
    -l "$minutes:00" --force -- "$out" 2>/dev/null
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  printf '%-10s %-8s %10.2f %14.0f %12s\n' "$minutes" "$extension/$samples" "$wall" \
    "$(awk -v m="$minutes" -v w="$wall" 'BEGIN { print m * 60 / w }')" "$rss"
  rm -f -- "$out"
}

run 10 wav float
run 60 wav float
run 10 flac 24
run 60 flac 24
