#!/usr/bin/env bash
# Whole-process figures of the application on a virtual X display (Xvfb):
# time from launch to the window shown, resident memory after start-up, and
# CPU over 20 s of the idle window and of the playing application, of the
# window thread while a program holds one set (twice: its noise at the
# slider's value, and as loud as plain playing's), while Focus fades in and
# while a program changes every control all the time (against the window
# thread of plain playing),
# the time from the window's close (as a window manager asks for it) or from
# Ctrl+Q to the end of the process, idle and playing, and launch to window
# shown by session bus (none, a bus of the script's own, that bus stopped).
# Playing needs a sound server; run it inside scripts/with-test-session.sh
# on a machine without one.
#   bench/app_figures.sh [launches]   (default 5 launches for the start-up time;
#   JOBS=n builds with n jobs, APP=path measures another build)
set -euo pipefail
cd "$(dirname "$0")/.."

launches=${1:-5}
seconds=20
app=${APP:-build/release/src/app/binaural-beats}
cmake --preset release >/dev/null
cmake --build --preset release --target binaural-beats binaural-render -j "${JOBS:-$(nproc)}" >/dev/null

xvfb_pid="" app_pid="" bus_pid="" bus_dir=""
# Settings of the run's own: the user's remembered ones are neither read nor
# written. Each launch starts from none (see launch): a window that remembers
# the last run's size opens as small as a window without a program was, and
# what a program shows below it is scrolled out of sight, never painted.
config=$(mktemp -d "${TMPDIR:-/tmp}/binaural-figures-config.XXXXXX")
export XDG_CONFIG_HOME=$config
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $bus_pid ]] && kill -CONT "$bus_pid" 2>/dev/null && kill "$bus_pid" 2>/dev/null || true
  [[ -n $bus_dir ]] && rm -rf "$bus_dir"
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  [[ -n ${errors:-} ]] && rm -f "$errors"
  [[ -n ${sliding:-} ]] && rm -f "$sliding"
  [[ -n ${held:-} ]] && rm -f "$held"
  [[ -n ${as_loud:-} ]] && rm -f "$as_loud"
  rm -rf "$config"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the descriptor
# given: a number chosen here beforehand can be taken by another run's Xvfb
# meanwhile, and this run's windows then open on that one, or on none once
# it ends. -noreset: a reset, as the last client leaves (each xdotool look),
# drops the application's connection if it is still being set up.
display_file=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s $display_file ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

now_ns() { date +%s%N; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # a process, or PID/task/TID for one thread
tick_hz=$(getconf CLK_TCK)
percent_over() {  # pid seconds: CPU use of one core over that many seconds
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$tick_hz" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}
# One thread's, from the scheduler's count of its time on a CPU in
# nanoseconds: a thread that runs in short bursts is seen whole, where clock
# ticks only sample it, and two such samplings of 20 s differ by several times.
thread_percent_over() {  # PID/task/TID seconds
  local before after
  before=$(awk '{ print $1 }' "/proc/$1/schedstat")
  sleep "$2"
  after=$(awk '{ print $1 }' "/proc/$1/schedstat")
  awk -v t=$((after - before)) -v s="$2" 'BEGIN { printf "%.2f", 100 * t / 1e9 / s }'
}

# CPU use of each pid over the same seconds, in order, on one line.
percents_over() {  # seconds pid...
  local seconds=$1 pid before=() after=() i
  shift
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(cpu_ticks "$pid")"); done
  for i in "${!before[@]}"; do
    awk -v t=$((after[i] - before[i])) -v hz="$tick_hz" -v s="$seconds" 'BEGIN { printf "%.2f ", 100 * t / hz / s }'
  done
  echo
}
# The sound server the session's clients talk to: the test session's own
# PulseAudio, by the configuration beside the socket PULSE_SERVER names (the
# newest server on the machine may be another run's, ended meanwhile), else
# the user's PulseAudio or PipeWire's.
session_server() {
  local dir=${PULSE_SERVER#unix:} proc
  dir=${dir%/native}
  if [[ -n ${PULSE_SERVER:-} ]]; then
    for proc in /proc/[0-9]*; do
      [[ $(tr '\0' ' ' 2>/dev/null <"$proc/cmdline" || true) == *"-F $dir/server.pa"* ]] && { echo "${proc#/proc/}"; return; }
    done
  fi
  pgrep -n -x pulseaudio || pgrep -n -x pipewire-pulse || pgrep -n -x pipewire || true
}
server_pid=$(session_server)
renderer=${RENDERER:-build/release/src/cli/binaural-render}

errors=$(mktemp)
# Launches the application with the arguments given and waits for its window
# to be shown: sets app_pid, window and shown_ms.
launch() {
  local start
  rm -rf "${config:?}"/*
  start=$(now_ns)
  "$app" "$@" 2>"$errors" &
  app_pid=$!
  window=""
  until [[ -n $window ]]; do
    kill -0 "$app_pid" 2>/dev/null || { echo "the application ended:" >&2; cat "$errors" >&2; exit 1; }
    window=$(xdotool search --onlyvisible --name '^Binaural Beats$' 2>/dev/null | head -1 || true)
  done
  shown_ms=$(( ($(now_ns) - start) / 1000000 ))
}

# Presses Play (Alt+P) until the window's title says the sound plays: a key
# typed the moment the window maps can come before it takes keys, and the
# stream a window opens at wake-up is at the server whether it plays or not.
press_play() {
  local _try
  for _try in $(seq 100); do
    xdotool key --window "$window" alt+p 2>/dev/null || true
    sleep 0.05
    [[ -n $(xdotool search --name '^Playing' 2>/dev/null | head -1) ]] && return 0
  done
  echo "Play did not start the sound" >&2
  exit 1
}

times=()
for i in $(seq "$launches"); do
  launch
  times+=("$shown_ms")
  if [[ $i -lt $launches ]]; then kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; fi
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
echo "launch to window shown (ms, $launches launches, sorted; polled, ~3 ms granularity): $sorted"

sleep 1
echo "resident memory after start-up: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$app_pid/status")"
echo "CPU of the idle window over $seconds s: $(percent_over "$app_pid" "$seconds") % of one core"

if grep -q '^mSampleRate' "$errors"; then
  press_play
  sleep 1
  streams=$(pactl list short sink-inputs 2>/dev/null | wc -l)
  [[ $streams -gt 0 ]] || { echo "play did not reach the sound server" >&2; exit 1; }
  # The main thread's id is the process's: the window, its meter and the
  # timers. Measured first, over the same seconds after Play as the programs'
  # window threads below.
  window_thread=$(thread_percent_over "$app_pid/task/$app_pid" "$seconds")
  read -r playing_app playing_server < <(percents_over "$seconds" "$app_pid" "$server_pid")
  echo "CPU of the playing application over $seconds s: $playing_app % of one core (the server meanwhile: $playing_server %)"
  echo "CPU of its window thread over $seconds s, from a second after Play: $window_thread % of one core"
  echo "resident memory while playing: $(awk '/VmRSS/ { print $2, $3 }' "/proc/$app_pid/status")"
  xdotool key --window "$window" alt+s
  # The reference: a well-behaved client streaming the same sound to the same
  # server, the window's start values rendered to a file.
  reference=$(mktemp --suffix=.wav)
  "$renderer" --length $((seconds + 5)) --force "$reference" 2>/dev/null
  pacat --playback --latency-msec=20 --file-format=wav "$reference" &
  pacat_pid=$!
  sleep 1
  read -r pacat_cpu pacat_server < <(percents_over "$seconds" "$pacat_pid" "$server_pid")
  kill "$pacat_pid" 2>/dev/null; wait "$pacat_pid" 2>/dev/null || true
  rm -f "$reference"
  echo "CPU of pacat --latency-msec=20 streaming the same sound: $pacat_cpu % (the server meanwhile: $pacat_server %)"
  echo "playing application / pacat: $(awk -v a="$playing_app" -v b="$pacat_cpu" 'BEGIN { printf "%.2f", a / b }');" \
       "server under it / under pacat: $(awk -v a="$playing_server" -v b="$pacat_server" 'BEGIN { printf "%.2f", a / b }')"
else
  echo "no sound device opened ($(head -1 "$errors")); playing figure skipped"
fi

# Ends the application as a window manager's close button does (close) or
# as Ctrl+Q typed in the window does (quit), and waits for the process to
# end: sets ended_ms. The closer is started and connected beforehand, so its
# own start-up is not timed; xdotool's key release goes to a window already
# gone, and what it says of that is dropped.
end_and_wait() {  # close|quit
  local start
  if [[ $1 == close ]]; then
    coproc closer { bench/close-window.py --on-enter "$window"; }
    read -r _ <&"${closer[0]}"
    start=$(now_ns)
    echo >&"${closer[1]}"
  else
    start=$(now_ns)
    xdotool key --window "$window" ctrl+q 2>/dev/null || true
  fi
  while kill -0 "$app_pid" 2>/dev/null && [[ $(( ($(now_ns) - start) / 1000000 )) -lt 10000 ]]; do sleep 0.002; done
  ended_ms=$(( ($(now_ns) - start) / 1000000 ))
  if kill -0 "$app_pid" 2>/dev/null; then  # an application that does not take this way out
    ended_ms="still running after $ended_ms"
    kill "$app_pid"
  fi
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  # The window went before the keys' release reached it (xdotool ends on
  # that error): the display, which never resets, would hold Ctrl and Q down
  # for the next window.
  [[ $1 == close ]] || xdotool keyup ctrl q 2>/dev/null || true
}
declare -A ending=([close]="window closed" [quit]="Ctrl+Q")
end_and_wait close
echo "${ending[close]} to process ended, idle: $ended_ms ms"
launch
end_and_wait quit
echo "${ending[quit]} to process ended, idle: $ended_ms ms"
if grep -q '^mSampleRate' "$errors"; then
  for how in close quit; do
    launch
    press_play
    sleep 1
    end_and_wait "$how"
    echo "${ending[$how]} to process ended, playing: $ended_ms ms"
  done

  # The window thread while a program plays: one that holds the window's
  # start values (no fades: only its clock and the plot's line move; its pink
  # noise is the sequence files' own, louder at the slider's value and with
  # peaks that vary more, so the meter moves more often than with plain
  # playing), the same with its noise as loud as plain playing's (pink/14:
  # both near 0.021 RMS), to tell the program's own cost from the meter's,
  # the built-in Focus in its first seconds (fading in), and one where both
  # voices and the noise slide across most of their ranges in a minute, so
  # every control the window shows keeps moving.
  held=$(mktemp --suffix=.sbg)
  printf '%s\n' '-F 0' 'held: pink/30 200+10/15 150+6/10' 'NOW held' >"$held"
  as_loud=$(mktemp --suffix=.sbg)
  printf '%s\n' '-F 0' 'held: pink/14 200+10/15 150+6/10' 'NOW held' >"$as_loud"
  sliding=$(mktemp --suffix=.sbg)
  printf '%s\n' '-SE' 'low: pink/40 100+2/10 150+4/10' 'high: pink/10 1000+30/30 900+20/30' 'off: -' \
    'NOW == low ->' '+00:01 == high' '+00:02 off' >"$sliding"
  declare -A what_plays=([$held]="a program holds the start values"
                         [$as_loud]="a program holds them with its noise as loud as plain playing's"
                         [resources/programs/focus.sbg]="Focus fades in"
                         [$sliding]="a program changes every control all the time")
  for program in "$held" "$as_loud" resources/programs/focus.sbg "$sliding"; do
    launch "$program"
    press_play
    sleep 1
    streams=$(pactl list short sink-inputs 2>/dev/null | wc -l)
    [[ $streams -gt 0 ]] || { echo "the program's play did not reach the sound server" >&2; exit 1; }
    driven=$(thread_percent_over "$app_pid/task/$app_pid" "$seconds")
    what=${what_plays[$program]}
    echo "CPU of the window thread while $what, over $seconds s: $driven % of one core" \
      "($(awk -v d="$driven" -v p="$window_thread" 'BEGIN { printf (p > 0 ? "%.1f" : "n/a"), (p > 0 ? d / p : 0) }') times plain playing)"
    end_and_wait close
  done
fi

# Launch to window shown by session bus, the median of the launches, and its
# ratio to the launch without one. The window offers itself to the desktop's
# media keys at start-up: a stopped bus accepts the connection and answers
# nothing, and is given up after a bound.
median_launch_ms() {
  local i all=()
  for i in $(seq "$launches"); do
    launch
    all+=("$shown_ms")
    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
bus_dir=$(mktemp -d)
dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus_dir/bus" --print-address=1 \
  >"$bus_dir/address" 2>/dev/null &
bus_pid=$!
for _ in $(seq 100); do [[ -s $bus_dir/address ]] && break; sleep 0.05; done
none_ms=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$bus_dir/none median_launch_ms)
live_ms=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$bus_dir/bus median_launch_ms)
kill -STOP "$bus_pid"
stopped_ms=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$bus_dir/bus median_launch_ms)
kill -CONT "$bus_pid"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "launch to window shown by session bus (ms, median of $launches): none $none_ms;" \
  "a live bus $live_ms ($(ratio "$live_ms" "$none_ms") x none); a stopped bus $stopped_ms" \
  "($(ratio "$stopped_ms" "$none_ms") x none)"
