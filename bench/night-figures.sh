#!/usr/bin/env bash
# What a night with the window hidden costs: the engine playing through a
# real driver with its long buffer, the CPU of the process and of the server
# together, beside a reference client streaming the same format on the same
# server, measured turn by turn in the same run:
# - PulseAudio (the test session's private server): as a ratio to
#   `pacat --latency-msec=20` (goal: at most 0.5);
# - PipeWire (the session's private PipeWire, native): as a ratio to
#   `pw-cat --playback` at its default buffer (goal: at most 1.0), the
#   driver alone and the application playing a program with its window
#   minimised (unmapped on a virtual display, bench/minimised-window.sh);
# and the buffer each server granted, the usual one and the long one.
# The session's recording of the null sink's monitor holds the sink at a
# short latency throughout, for every player alike.
#
#   bench/night-figures.sh [SECONDS]   (default 20, per player)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != --inside ]]; then
  scripts/install-deps.sh test
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target sound_bench binaural-beats -j 3 >/dev/null
  exec scripts/with-test-session.sh "$0" --inside "${1:-20}"
fi
seconds=$2
bench=build/bench/bench/sound_bench
# Turns of at most 10 s each, at least four: the shared machine's load moves
# during a long run, and short turns interleaved share it alike.
rounds=$(awk -v s="$seconds" 'BEGIN { r = int((s + 9) / 10); print r < 4 ? 4 : r }')
window=$(awk -v s="$seconds" -v r="$rounds" 'BEGIN { print s / r }')
bench_seconds=$(awk -v w="$window" 'BEGIN { print w + 1 }')

source "$(dirname "$0")/figure-common.sh"
xvfb_pid="" config=""
end_players() {
  for pid in "${players[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${players[@]}"; do wait "$pid" 2>/dev/null || true; done
  players=()
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  [[ -n $config ]] && rm -rf "$config"
}
trap end_players EXIT

# The application on a virtual display of its own, with settings of the
# run's own, playing a built-in program's file.
app=build/bench/src/app/binaural-beats
program=resources/programs/wind-down.sbg
config=$(mktemp -d)
# Xvfb picks a free display itself and never resets (as bench/app_figures.sh
# says why).
display_file=$config/display
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s $display_file ]] && break; sleep 0.05; done
display=$(head -n 1 "$display_file")
for _ in $(seq 100); do DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

# The private PulseAudio, by the configuration beside the socket PULSE_SERVER
# names; the private PipeWire's pipewire and pipewire-pulse by the ids its
# script wrote (as bench/sound-figures.sh finds them).
pulse_servers=()
server_dir=${PULSE_SERVER#unix:}
server_dir=${server_dir%/native}
for proc in /proc/[0-9]*; do
  command_line=$(tr '\0' ' ' 2>/dev/null <"$proc/cmdline" || true)
  [[ $command_line == *"-F $server_dir/server.pa"* ]] && { pulse_servers+=("${proc#/proc/}"); break; }
done
[[ ${#pulse_servers[@]} -gt 0 ]] || { echo "night-figures: the session's PulseAudio was not found" >&2; exit 1; }
pipewire_servers=()
if [[ -n ${BINAURAL_PIPEWIRE_RUNTIME_DIR:-} ]]; then
  while read -r name pid; do
    [[ $name == pipewire || $name == pipewire-pulse ]] && pipewire_servers+=("$pid")
  done <"$BINAURAL_PIPEWIRE_RUNTIME_DIR/pids"
fi

show() {
  local name=$1 label=$2
  printf '  %-30s process %6s, server %6s, together %6s\n' "$label:" "$(percent "${process_ns[$name]}" "$name")" \
    "$(percent "${server_ns[$name]}" "$name")" "$(percent $((process_ns[$name] + server_ns[$name])) "$name")"
}
together() { percent $((process_ns[$1] + server_ns[$1])) "$1"; }

pacat=(pacat --playback --raw --latency-msec=20 --format=float32le --rate=48000 --channels=2
       --client-name=reference --stream-name=reference)
pwcat=(pw-cat --playback --format=f32 --rate=48000 --channels=2 -)

echo "== CPU while playing, ${seconds} s each in $rounds turns (% of one core)"
for ((round = 0; round < rounds; round++)); do
  measured_play pulse wait pulse_servers /dev/null $bench --driver pulse --long cpu "$bench_seconds"
  measured_play pacat end pulse_servers /dev/null "${pacat[@]}"
  if [[ ${#pipewire_servers[@]} -gt 0 ]]; then
    PIPEWIRE_RUNTIME_DIR=$BINAURAL_PIPEWIRE_RUNTIME_DIR \
      measured_play pipewire wait pipewire_servers /dev/null $bench --driver pipewire --long cpu "$bench_seconds"
    PIPEWIRE_RUNTIME_DIR=$BINAURAL_PIPEWIRE_RUNTIME_DIR measured_play pwcat end pipewire_servers /dev/null "${pwcat[@]}"
    # No PulseAudio server named: the application takes the native PipeWire.
    measured_play app end pipewire_servers /dev/null env -u PULSE_SERVER \
      PIPEWIRE_RUNTIME_DIR="$BINAURAL_PIPEWIRE_RUNTIME_DIR" DISPLAY=":$display" XDG_CONFIG_HOME="$config" \
      QT_QPA_PLATFORM=xcb bench/minimised-window.sh "$app" "$program"
  fi
done
show pulse "pulse, long buffer"
show pacat "pacat --latency-msec=20"
echo "  pulse long / pacat, together: $(ratio "$(together pulse)" "$(together pacat)") (goal: at most 0.5)"
if [[ ${#pipewire_servers[@]} -gt 0 ]]; then
  show pipewire "pipewire, long buffer"
  show pwcat "pw-cat --playback"
  echo "  pipewire long / pw-cat, together: $(ratio "$(together pipewire)" "$(together pwcat)") (goal: at most 1.0)"
  show app "application, a program, minimised"
  echo "  application minimised / pw-cat, together: $(ratio "$(together app)" "$(together pwcat)") (goal: at most 1.0)"
else
  echo "  no private PipeWire in this session: its figures are left out"
fi

echo "== the buffer granted"
echo "  pulse: $($bench --driver pulse granted 4 2>/dev/null)"
if [[ ${#pipewire_servers[@]} -gt 0 ]]; then
  echo "  pipewire: $(PIPEWIRE_RUNTIME_DIR=$BINAURAL_PIPEWIRE_RUNTIME_DIR $bench --driver pipewire granted 4 2>/dev/null)"
fi
