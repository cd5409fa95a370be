#!/usr/bin/env bash
# Whole-process figures of a real driver, on a private sound server (the
# test session's): the CPU of a playing process (goal: at most 1 % of one
# core), dropouts with every core busy (goal: none), with and without
# realtime scheduling, the buffering the server reports for the stream (goal:
# at most 30 ms), the time from start to the first sound at the sink's
# monitor and the time a stop takes (goal: AudioDeviceStop within 100 ms).
#
#   bench/sound-figures.sh [--driver rtaudio|pulse] [SECONDS]   (default rtaudio, 20)
set -euo pipefail
cd "$(dirname "$0")/.."

driver=rtaudio
if [[ "${1:-}" == --driver ]]; then
  driver=${2:?usage: sound-figures.sh [--driver rtaudio|pulse] [SECONDS]}
  shift 2
fi
if [[ "${1:-}" != --inside ]]; then
  scripts/install-deps.sh test
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target sound_bench -j "$(nproc)" >/dev/null
  exec scripts/with-test-session.sh "$0" --driver "$driver" --inside "${1:-20}"
fi
seconds=$2
bench="build/bench/bench/sound_bench --driver $driver"
echo "== driver: $driver"
# As a user without the right to realtime scheduling runs it.
ordinary=(setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice)

echo "== CPU of the playing process, ${seconds} s"
$bench cpu "$seconds" 2>/dev/null

echo "== buffering the server reports for the stream"
$bench cpu 3 >/dev/null 2>&1 &
player=$!
sleep 2
pactl list sink-inputs | grep -E 'Sample S|Buffer Latency|Sink Latency' | sed 's/^\s*/  /'
wait $player

burners=()
stop_burners() {
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${burners[@]}"; do wait "$pid" 2>/dev/null || true; done
  burners=()
}
trap stop_burners EXIT
busy_cores() {
  for ((i = 0; i < $(nproc); i++)); do
    (while :; do :; done) &
    burners+=($!)
  done
}

echo "== dropouts over ${seconds} s with all $(nproc) cores busy"
busy_cores
$bench dropouts "$seconds" 2>/dev/null
echo "== the same without realtime scheduling"
"${ordinary[@]}" $bench dropouts "$seconds" 2>/dev/null
stop_burners

echo "== start to first sound, 10 times"
$bench firstsound 10 2>/dev/null

echo "== stop, 20 times"
$bench stops 20 2>/dev/null
