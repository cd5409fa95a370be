#!/usr/bin/env bash
# Runs a command inside what the tests need, and returns its status:
# - a private PulseAudio (scripts/sound-server.sh) whose default output is a
#   float32 48 kHz null sink, reached through PULSE_SERVER; it is stopped by
#   its process id whatever the command did;
# - a private PipeWire session (scripts/pipewire-server.sh) in a directory of
#   its own, for the PipeWire tests only: its clients' settings are exported
#   as BINAURAL_PIPEWIRE_RUNTIME_DIR and BINAURAL_PIPEWIRE_PULSE_SERVER (its
#   pipewire-pulse), so the PulseAudio variables above stay the other
#   server's; it too is stopped by its process id. When it does not come up
#   the variables stay unset and the PipeWire tests skip;
# - Qt's offscreen platform, so that windows need no display;
# - TMPDIR in the session's own directory;
# - the same locale whoever calls it: C.UTF-8 (on every Debian, however
#   minimal) for the tools, the caller's LC_* and LANGUAGE gone. The suites
#   that hold the application's own behaviour in the C locale set that
#   themselves (tests/CMakeLists.txt, C_LOCALE).
# Nothing machine-wide is touched: all state lives in that directory, which
# goes when the command ends.
set -uo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)

export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES LC_PAPER LC_NAME \
  LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION

session=$(mktemp -d "${TMPDIR:-/tmp}/binaural-session.XXXXXX")
sound=$session/sound
# What the tests leave in temporary files goes with the session.
mkdir "$session/tmp"
export TMPDIR=$session/tmp
pipewire=$session/pipewire
server_pid=
monitor_pid=
pipewire_pid=

stop_session() {
  for pid in $monitor_pid $server_pid $pipewire_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$session"
}
trap stop_session EXIT
trap 'exit 130' INT TERM

"$scripts/sound-server.sh" "$sound" &
server_pid=$!
"$scripts/pipewire-server.sh" "$pipewire" >/dev/null 2>"$session/pipewire.err" &
pipewire_pid=$!

export PULSE_SERVER=unix:$sound/native
export PULSE_CLIENTCONFIG=$sound/client.conf
export PULSE_COOKIE=$sound/cookie
# Clients find no native PipeWire but the private one the PipeWire tests name
# themselves: never a desktop's own, whatever the machine runs.
export PIPEWIRE_RUNTIME_DIR=$session/no-native-pipewire
unset PIPEWIRE_REMOTE
export QT_QPA_PLATFORM=offscreen
# Nothing of the caller's desktop reaches a test: its display, its scaling.
unset DISPLAY WAYLAND_DISPLAY QT_SCALE_FACTOR QT_FONT_DPI QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING \
  QT_USE_PHYSICAL_DPI QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME

session_failed() {
  echo "with-test-session: $1; the server said:" >&2
  cat "$sound/server.log" >&2 2>/dev/null
  exit 1
}

# Every wait below ends as soon as its part answers; the limits are generous
# so that a machine under full load still gets there.
for ((try = 0; try < 600; try++)); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server_pid" 2>/dev/null || session_failed "the sound server exited"
  sleep 0.1
done
pactl info >/dev/null 2>&1 || session_failed "the sound server did not answer within 60 s"

# An idle null sink renders 2 s blocks, and a stream that arrives waits for the
# current one to end. A low-latency recording of its monitor keeps it on short
# blocks for the whole session, once its first data has come through.
primed=$session/primed
parec --latency-msec=10 --raw -d @DEFAULT_MONITOR@ 2>/dev/null | { head -c 1 >"$primed"; exec cat >/dev/null; } &
monitor_pid=$!
for ((try = 0; try < 1200; try++)); do
  [[ -s $primed ]] && break
  sleep 0.05
done
[[ -s $primed ]] || session_failed "the null sink did not start within 60 s"

# Started beside the PulseAudio server, so its start-up overlapped with it.
for ((try = 0; try < 600; try++)); do
  [[ -s $pipewire/env ]] && break
  kill -0 "$pipewire_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -s $pipewire/env ]]; then
  export BINAURAL_PIPEWIRE_RUNTIME_DIR=$pipewire
  export BINAURAL_PIPEWIRE_PULSE_SERVER=unix:$pipewire/pulse/native
else
  echo "with-test-session: no private PipeWire, its tests skip: $(cat "$session/pipewire.err" 2>/dev/null)" >&2
fi

"$@"
