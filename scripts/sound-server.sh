#!/usr/bin/env bash
# Runs a private PulseAudio in the foreground (it replaces this script, so the
# caller's process id is the server's): one null sink taking float32 stereo
# at RATE (default 48000) as the default output, everything in DIR, nothing
# machine-wide, no display, no bus. Its messages go to DIR/server.log.
#
#   scripts/sound-server.sh DIR [RATE]
#
# Clients reach it with
#   PULSE_SERVER=unix:DIR/native PULSE_CLIENTCONFIG=DIR/client.conf PULSE_COOKIE=DIR/cookie
set -euo pipefail

dir=${1:?usage: sound-server.sh DIR [RATE]}
rate=${2:-48000}
mkdir -p "$dir/config"
dir=$(cd "$dir" && pwd)

# No rewinds: a stream that joins then starts at the sink's next block, and
# the monitor holds every frame of it (a rewind would drop its first ones
# from the monitor, which has passed them on already).
cat >"$dir/server.pa" <<CONF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=test_output format=float32le rate=$rate channels=2 norewinds=1 sink_properties=device.description=Test-Output
set-default-sink test_output
CONF
printf 'autospawn = no\n' >"$dir/client.conf"
# The sink keeps its rate: left to itself PulseAudio retunes an idle sink to
# the rate of the next stream that comes.
mkdir -p "$dir/config/pulse"
cat >"$dir/config/pulse/daemon.conf" <<CONF
default-sample-format = float32le
default-sample-rate = $rate
alternate-sample-rate = $rate
CONF

# Everything the server would look for or write in a home goes to DIR.
export HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config
export PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir PULSE_CLIENTCONFIG=$dir/client.conf
export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus
unset DISPLAY WAYLAND_DISPLAY

# As root PulseAudio warns that it is meant for a user; a private server for
# one user's tests is just that.
exec pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --log-target=stderr >>"$dir/server.log" 2>&1
