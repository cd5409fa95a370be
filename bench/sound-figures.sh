#!/usr/bin/env bash
# Whole-process figures of a real driver on a private sound server (the test
# session's), beside references measured in the same run on the same server:
# - CPU of the playing process, as a ratio to the RtAudio driver's
#   (goal for the PulseAudio driver: at most 0.4);
# - the server's CPU while the driver plays, as a ratio to its CPU while
#   `pacat --latency-msec=20` plays (a well-behaved client of about the same
#   latency), also above what the idle server takes;
# - the latency the server reports for the stream, its buffer and its sink's
#   (goal: at most 30 ms);
# - dropouts with every core busy, with and without realtime scheduling
#   (goal: none);
# - the time from the start call to the first sounding frame read at the
#   sink's monitor, an upper bound (goal: at most 50 ms), and the time a stop
#   takes.
# The PipeWire driver plays on the session's private PipeWire, and there the
# references (RtAudio, pacat) play through its pipewire-pulse; the server's
# CPU is then pipewire's and pipewire-pulse's together.
#
#   bench/sound-figures.sh [--driver rtaudio|pulse|pipewire] [SECONDS]   (default rtaudio, 20)
set -euo pipefail
cd "$(dirname "$0")/.."

driver=rtaudio
if [[ "${1:-}" == --driver ]]; then
  driver=${2:?usage: sound-figures.sh [--driver rtaudio|pulse|pipewire] [SECONDS]}
  shift 2
fi
if [[ "${1:-}" != --inside ]]; then
  scripts/install-deps.sh test
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target sound_bench -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" >/dev/null
  exec scripts/with-test-session.sh "$0" --driver "$driver" --inside "${1:-20}"
fi
seconds=$2
bench=build/bench/bench/sound_bench
# A client of the server's own tools at 20 ms, playing silence in the
# stream's format; the server mixes it as it mixes ours.
pacat=(pacat --playback --raw --latency-msec=20 --format=float32le --rate=48000 --channels=2
       --client-name=reference --stream-name=reference)
# As a user without the right to realtime scheduling runs it.
ordinary=(setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice)
work=$(mktemp -d)

source "$(dirname "$0")/figure-common.sh"
burners=()
end_children() {
  for pid in "${players[@]}" "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${players[@]}" "${burners[@]}"; do wait "$pid" 2>/dev/null || true; done
  players=()
  burners=()
}
trap 'end_children; rm -rf "$work"' EXIT

# The session's server: for the PipeWire driver, the private PipeWire's
# pipewire and pipewire-pulse, by the process ids its script wrote, with
# every client pointed there; else the PulseAudio whose configuration sits
# beside the socket that PULSE_SERVER names.
servers=()
if [[ $driver == pipewire ]]; then
  [[ -n ${BINAURAL_PIPEWIRE_RUNTIME_DIR:-} ]] ||
    { echo "sound-figures: the session has no private PipeWire" >&2; exit 1; }
  export PIPEWIRE_RUNTIME_DIR=$BINAURAL_PIPEWIRE_RUNTIME_DIR PULSE_SERVER=$BINAURAL_PIPEWIRE_PULSE_SERVER
  while read -r name pid; do
    [[ $name == pipewire || $name == pipewire-pulse ]] && servers+=("$pid")
  done <"$PIPEWIRE_RUNTIME_DIR/pids"
else
  server_dir=${PULSE_SERVER#unix:}
  server_dir=${server_dir%/native}
  for proc in /proc/[0-9]*; do
    command_line=$(tr '\0' ' ' 2>/dev/null <"$proc/cmdline" || true)
    if [[ $command_line == *"-F $server_dir/server.pa"* ]]; then
      servers+=("${proc#/proc/}")
      break
    fi
  done
fi
[[ ${#servers[@]} -gt 0 ]] || { echo "sound-figures: the session's sound server was not found" >&2; exit 1; }

# What the server reports for the one stream playing, two seconds in.
reported_latency() {
  local then=$1
  shift
  "$@" >/dev/null 2>&1 </dev/zero &
  players+=($!)
  sleep 2
  pactl list sink-inputs | awk '
    /Buffer Latency:/ { buffer = $3 / 1000 }
    /Sink Latency:/ { sink = $3 / 1000 }
    END { printf "buffer %.1f ms + sink %.1f ms = %.1f ms\n", buffer, sink, buffer + sink }'
  [[ $then == end ]] && { kill "${players[0]}" 2>/dev/null || true; }
  wait "${players[0]}" 2>/dev/null || true
  players=()
}

references="RtAudio and pacat --latency-msec=20"
[[ $driver != rtaudio ]] || references="pacat --latency-msec=20"
echo "== driver: $driver, beside $references on the same server"

# Turn by turn, so that whatever else the machine does meanwhile falls on
# every player alike; a driver plays a little longer than it is measured,
# then stops by itself.
rounds=4
window=$(awk -v s="$seconds" -v r="$rounds" 'BEGIN { print s / r }')
bench_seconds=$(awk -v w="$window" 'BEGIN { print w + 1 }')
names=("$driver")
[[ $driver == rtaudio ]] || names+=(rtaudio)
echo "== CPU while playing, ${seconds} s each in $rounds turns (% of one core)"
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do measured_play "$name" wait servers "$work/$name.out" $bench --driver "$name" cpu "$bench_seconds"; done
  measured_play pacat end servers "$work/pacat.out" "${pacat[@]}"
  measured_play idle end servers "$work/idle.out" sleep infinity
done
for name in "${names[@]}"; do
  printf '  %-26s process %6s, server %6s\n' "$name:" "$(percent "${process_ns[$name]}" "$name")" \
         "$(percent "${server_ns[$name]}" "$name")"
  # The PipeWire driver counts no underflows: the graph's show as dropouts below.
  awk -F '[:;]' '/^underflows/ { u += $2; e += $4; counted = 1 } /^streams ended/ { e += $2 }
    END { printf "    over the turns: %s underflows, %d streams ended on their own\n", counted ? u : "n/a", e }' \
    "$work/$name.out"
done
printf '  %-26s                 server %6s\n' "pacat --latency-msec=20:" "$(percent "${server_ns[pacat]}" pacat)"
printf '  %-26s                 server %6s\n' "nothing playing:" "$(percent "${server_ns[idle]}" idle)"
ours=$(percent "${process_ns[$driver]}" "$driver") rt=$(percent "${process_ns[rtaudio]}" rtaudio)
echo "  process CPU $driver / rtaudio: $(ratio "$ours" "$rt") (goal for pulse and pipewire: at most 0.4)"
ours_server=$(percent "${server_ns[$driver]}" "$driver") pacat_server=$(percent "${server_ns[pacat]}" pacat)
idle_server=$(percent "${server_ns[idle]}" idle)
above_ours=$(awk -v a="$ours_server" -v b="$idle_server" 'BEGIN { print a - b }')
above_pacat=$(awk -v a="$pacat_server" -v b="$idle_server" 'BEGIN { print a - b }')
echo "  server CPU under $driver / under pacat --latency-msec=20: $(ratio "$ours_server" "$pacat_server")" \
     "(above the idle server's: $(ratio "$above_ours" "$above_pacat"))"

echo "== latency the server reports for the stream (goal: at most 30 ms)"
if [[ $driver == pipewire ]]; then
  # pipewire-pulse reports none for a native stream; the stream's own time does.
  echo "  $driver: $($bench --driver pipewire latency 2 2>/dev/null)"
else
  echo "  $driver: $(reported_latency wait $bench --driver "$driver" cpu 3)"
fi
echo "  pacat --latency-msec=20: $(reported_latency end "${pacat[@]}")"

busy_cores() {
  for ((i = 0; i < $(nproc); i++)); do
    (while :; do :; done) &
    burners+=($!)
  done
}

echo "== dropouts over ${seconds} s with all $(nproc) cores busy (goal: none)"
busy_cores
$bench --driver "$driver" dropouts "$seconds" 2>/dev/null | sed 's/^/  /'
echo "== the same without realtime scheduling"
"${ordinary[@]}" $bench --driver "$driver" dropouts "$seconds" 2>/dev/null | sed 's/^/  /'
if [[ $driver != rtaudio ]]; then
  # The reference under the same load.
  echo "== RtAudio the same way, without realtime scheduling"
  "${ordinary[@]}" $bench --driver rtaudio dropouts "$seconds" 2>/dev/null | sed 's/^/  /'
fi
end_children

echo "== start call to the first sounding frame read at the monitor, 10 times (goal: at most 50 ms)"
$bench --driver "$driver" firstsound 10 2>/dev/null | sed 's/^/  /'

echo "== stop, 20 times"
$bench --driver "$driver" stops 20 2>/dev/null | sed 's/^/  /'
