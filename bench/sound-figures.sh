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

players=()
burners=()
end_children() {
  for pid in "${players[@]}" "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${players[@]}" "${burners[@]}"; do wait "$pid" 2>/dev/null || true; done
  players=()
  burners=()
}
trap 'end_children; rm -rf "$work"' EXIT

# The session's server: the PulseAudio whose configuration sits beside the
# socket that PULSE_SERVER names.
server_dir=${PULSE_SERVER#unix:}
server_dir=${server_dir%/native}
server=
for proc in /proc/[0-9]*; do
  if tr '\0' ' ' 2>/dev/null <"$proc/cmdline" | grep -q -- "-F $server_dir/server.pa"; then
    server=${proc#/proc/}
    break
  fi
done
[[ -n $server ]] || { echo "sound-figures: the session's sound server was not found" >&2; exit 1; }

# Nanoseconds on a CPU of every thread of a process so far.
cpu_ns() {
  local sum=0 ns rest task
  for task in /proc/"$1"/task/*/schedstat; do
    read -r ns rest <"$task" 2>/dev/null || continue
    sum=$((sum + ns))
  done
  echo "$sum"
}

# Runs a player in the background and, from a second after its start, takes
# the CPU of it and of the server over $seconds, in % of one core, into
# process_cpu and server_cpu. Then "wait" lets the player end on its own,
# "end" ends it by its process id.
measured_play() {
  local then=$1
  shift
  "$@" >"$work/played" 2>/dev/null </dev/zero &
  players+=($!)
  sleep 1
  local p0 s0 t0 p1 s1 t1
  p0=$(cpu_ns "${players[0]}") s0=$(cpu_ns "$server") t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(cpu_ns "${players[0]}") s1=$(cpu_ns "$server") t1=$(date +%s%N)
  [[ $then == end ]] && kill "${players[0]}" 2>/dev/null
  wait "${players[0]}" 2>/dev/null || true
  players=()
  process_cpu=$(awk -v c=$((p1 - p0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / t }')
  server_cpu=$(awk -v c=$((s1 - s0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / t }')
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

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
  [[ $then == end ]] && kill "${players[0]}" 2>/dev/null
  wait "${players[0]}" 2>/dev/null || true
  players=()
}

echo "== driver: $driver, beside RtAudio and pacat --latency-msec=20 on the same server"

# Each plays a little longer than is measured, then stops by itself.
echo "== CPU while playing, ${seconds} s each (% of one core)"
measured_play wait $bench --driver "$driver" cpu $((seconds + 2))
ours=$process_cpu ours_server=$server_cpu
grep -E '^underflows' "$work/played" | sed "s/^/  $driver: /" || true
rt=$ours rt_server=$ours_server
if [[ $driver != rtaudio ]]; then
  measured_play wait $bench --driver rtaudio cpu $((seconds + 2))
  rt=$process_cpu rt_server=$server_cpu
fi
measured_play end "${pacat[@]}"
pacat_server=$server_cpu
measured_play end sleep $((seconds + 2))
idle_server=$server_cpu
printf '  %-26s process %6.2f, server %6.2f\n' "$driver:" "$ours" "$ours_server"
[[ $driver == rtaudio ]] || printf '  %-26s process %6.2f, server %6.2f\n' "rtaudio:" "$rt" "$rt_server"
printf '  %-26s                 server %6.2f\n' "pacat --latency-msec=20:" "$pacat_server"
printf '  %-26s                 server %6.2f\n' "nothing playing:" "$idle_server"
echo "  process CPU $driver / rtaudio: $(ratio "$ours" "$rt") (goal for pulse: at most 0.4)"
above_ours=$(awk -v a="$ours_server" -v b="$idle_server" 'BEGIN { print a - b }')
above_pacat=$(awk -v a="$pacat_server" -v b="$idle_server" 'BEGIN { print a - b }')
echo "  server CPU under $driver / under pacat --latency-msec=20: $(ratio "$ours_server" "$pacat_server")" \
     "(above the idle server's: $(ratio "$above_ours" "$above_pacat"))"

echo "== latency the server reports for the stream (goal: at most 30 ms)"
echo "  $driver: $(reported_latency wait $bench --driver "$driver" cpu 3)"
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
end_children

echo "== start call to the first sounding frame read at the monitor, 10 times (goal: at most 50 ms)"
$bench --driver "$driver" firstsound 10 2>/dev/null | sed 's/^/  /'

echo "== stop, 20 times"
$bench --driver "$driver" stops 20 2>/dev/null | sed 's/^/  /'
