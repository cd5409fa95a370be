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
# - TMPDIR in the session's own directory.
# Nothing machine-wide is touched: all state lives in that directory, which
# goes when the command ends.
set -uo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)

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

session_failed() {
  echo "with-test-session: $1; the server said:" >&2
  cat "$sound/server.log" >&2 2>/dev/null
  exit 1
}

for ((try = 0; try < 100; try++)); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server_pid" 2>/dev/null || session_failed "the sound server exited"
  sleep 0.1
done
pactl info >/dev/null 2>&1 || session_failed "the sound server did not answer within 10 s"

# An idle null sink renders 2 s blocks, and a stream that arrives waits for the
# current one to end. A low-latency recording of its monitor keeps it on short
# blocks for the whole session, once its first data has come through.
primed=$session/primed
parec --latency-msec=10 --raw -d @DEFAULT_MONITOR@ 2>/dev/null | { head -c 1 >"$primed"; exec cat >/dev/null; } &
monitor_pid=$!
for ((try = 0; try < 100; try++)); do
  [[ -s $primed ]] && break
  sleep 0.05
done
[[ -s $primed ]] || session_failed "the null sink did not start within 5 s"

# Started beside the PulseAudio server, so its start-up overlapped with it.
for ((try = 0; try < 100; try++)); do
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
