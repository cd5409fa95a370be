#!/usr/bin/env bash
# Whole-process benchmark of binaural-render: how many times faster than
# real time a 48 kHz stereo file renders, and the peak memory of the process.
# The renderer streams, so 10 and 60 minutes must take the same memory. A
# program (slides, fades and a cut in both voices over noise) renders beside
# steady controls of the same length, and the last column is its speed over
# theirs: what reading the program before every buffer costs. A sixteen-voice
# program (eight binaural, four isochronic, white, pink, brown and a spin)
# renders after them, its last column its speed over the two-voice
# program's. Given a second renderer (another build), the two-voice program
# renders through it too, its last column this renderer's speed over it.
#
#   bench/render-file.sh [path/to/binaural-render [path/to/reference-binaural-render]]
#
# BENCH_MINUTES="10" renders only those lengths. Without a path it builds
# build/release. Files go to a scratch folder on the
# same disk as TMPDIR (a 60-minute float WAV takes 1.4 GB) and are removed.
set -euo pipefail
cd "$(dirname "$0")/.."

renderer=${1:-}
reference=${2:-}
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

hhmm() { printf '%02d:%02d' $(($1 / 60)) $(($1 % 60)); }  # minutes as a sequence file's hh:mm

# A program of `minutes` minutes, -SE: alpha slides to theta over a third,
# to delta over the next, holds, then falls silent at the end.
write_program() {  # minutes, file
  local m=$1
  cat >"$2" <<EOT
## Benchmark: slides, a hold and the end, in both voices over pink noise.
-SE
alpha: pink/30 200+10/20 300+10/15
theta: pink/25 180+6/20 270+6/15
delta: pink/20 160+2/18 240+2/12
off: -
NOW == alpha ->
+$(hhmm $((m / 3))) == theta ->
+$(hhmm $((2 * m / 3))) == delta
+$(hhmm $((11 * m / 12))) delta
+$(hhmm "$m") off
EOT
}

# Sixteen voices of every kind that needs no file, for `minutes` minutes.
write_sixteen() {  # minutes, file
  local m=$1
  cat >"$2" <<EOT
## Benchmark: sixteen voices, sliding from one set to the next.
-SE
one: 100+4/4 150+5/4 200+6/4 250+7/4 300+8/4 350+9/4 400+10/4 450+3/4 500@4/4 600@6/4 700@8/4 800@10/4 white/2 pink/4 brown/4 spin:300+0.2/4
two: 110+2/4 160+3/4 210+4/4 260+5/4 310+6/4 360+7/4 410+8/4 460+2/4 520@3/4 620@5/4 720@7/4 820@9/4 white/2 pink/4 brown/4 spin:300+0.1/4
off: -
NOW == one ->
+$(hhmm $((m / 2))) == two
+$(hhmm "$m") off
EOT
}

printf '%-8s %-9s %-11s %9s %12s %13s %11s\n' minutes sound format "wall s" "x real time" "peak RSS KiB" "vs before"
declare -A steady_wall program_wall
run() {  # minutes, sound (steady|program), extension, sample format
  local minutes=$1 sound=$2 extension=$3 samples=$4
  local out="$scratch/bench.$extension" log="$scratch/time.log"
  local what=("${voices[@]}" -l "$minutes:00") through=$renderer
  case $sound in
    program | reference) write_program "$minutes" "$scratch/bench.sbg"; what=(--program "$scratch/bench.sbg") ;;
    sixteen) write_sixteen "$minutes" "$scratch/bench.sbg"; what=(--program "$scratch/bench.sbg") ;;
  esac
  [[ $sound == reference ]] && through=$reference
  /usr/bin/time -v -o "$log" "$through" "${what[@]}" -r 48000 --samples "$samples" \
    --force -- "$out" 2>/dev/null
  local wall rss versus=""
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  local key="$minutes $extension"
  case $sound in
    steady) steady_wall[$key]=$wall ;;
    program) program_wall[$key]=$wall
      versus=$(awk -v s="${steady_wall[$key]}" -v w="$wall" 'BEGIN { printf "%.2f", s / w }') ;;
    sixteen) versus=$(awk -v s="${program_wall[$key]}" -v w="$wall" 'BEGIN { printf "%.2f", s / w }') ;;
    reference) versus=$(awk -v s="${program_wall[$key]}" -v w="$wall" 'BEGIN { printf "%.2f", w / s }') ;;
  esac
  printf '%-8s %-9s %-11s %9.2f %12.0f %13s %11s\n' "$minutes" "$sound" "$extension/$samples" "$wall" \
    "$(awk -v m="$minutes" -v w="$wall" 'BEGIN { print m * 60 / w }')" "$rss" "$versus"
  rm -f -- "$out"
}

for format in "wav float" "flac 24"; do
  for minutes in ${BENCH_MINUTES:-10 60}; do
    run "$minutes" steady $format
    run "$minutes" program $format
    run "$minutes" sixteen $format
    [[ -n $reference ]] && run "$minutes" reference $format
  done
done
