#!/usr/bin/env bash
# Runs a private PipeWire session until it is sent TERM or INT: a session bus,
# pipewire, wireplumber and pipewire-pulse, each in the background with its
# process id in DIR/pids, and on exit each is stopped by that id. Everything
# lives in DIR; no real devices are looked for, and the default output is one
# float32 stereo null sink at RATE (default 48000), test_output, loaded as
# pipewire-pulse's module-null-sink. The graph's quantum is at least
# MIN_QUANTUM frames (default 32, what a desktop allows). Logs go to
# DIR/*.log. Once every part answers, the environment a client needs is
# written to DIR/env and printed:
#
#   scripts/pipewire-server.sh DIR [RATE [MIN_QUANTUM]]
#
#   PIPEWIRE_RUNTIME_DIR=DIR            native PipeWire clients
#   PULSE_SERVER=unix:DIR/pulse/native  PulseAudio clients, via pipewire-pulse
set -uo pipefail

dir=${1:?usage: pipewire-server.sh DIR [RATE [MIN_QUANTUM]]}
rate=${2:-48000}
min_quantum=${3:-32}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
config=$dir/config
mkdir -p "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
  "$config/wireplumber/bluetooth.lua.d" "$dir/state"

# The graph runs at RATE alone, at the quanta a desktop's runs at (a virtual
# machine's would otherwise be raised to 1024 frames) or larger.
cat >"$config/pipewire/pipewire.conf.d/50-test-rate.conf" <<CONF
context.properties = {
    default.clock.rate = $rate
    default.clock.allowed-rates = [ $rate ]
    default.clock.min-quantum = $min_quantum
    vm.overrides = { default.clock.min-quantum = $min_quantum }
}
CONF

# pipewire-pulse's own configuration, in place of the installed one: its
# PulseAudio service, and the default output loaded as a PulseAudio module,
# so that tests unload it as they would on PulseAudio. No module stands in a
# dummy sink when the last one goes.
cat >"$config/pipewire/pipewire-pulse.conf" <<CONF
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse }
]
pulse.cmd = [
    { cmd = "load-module"
      args = "module-null-sink sink_name=test_output format=float32le rate=$rate channels=2 sink_properties=device.description=Test-Output" }
]
pulse.properties = {
    server.address = [ "unix:native" ]
    vm.overrides = { pulse.min.quantum = 32/48000 }
}
CONF

# WirePlumber reads a file of the same name here instead of its own: the
# same session policy without the ALSA, camera and Bluetooth monitors.
cat >"$config/wireplumber/main.lua.d/90-enable-all.lua" <<'CONF'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
CONF
printf -- '-- no Bluetooth in a test session\n' >"$config/wireplumber/bluetooth.lua.d/90-enable-all.lua"

export HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$config XDG_STATE_HOME=$dir/state
export PIPEWIRE_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir/pulse
export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER PIPEWIRE_REMOTE
# No system bus here: what would ask it for devices or seats finds nothing.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/no-system-bus

pids=()
: >"$dir/pids"
# Whether a process id is still a child of this script: a part that died
# long ago may have left its id to another process.
ours() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ $(cut -d' ' -f2 <<<"$stat") == "$$" ]]
}
stop_all() {
  trap - EXIT INT TERM
  # Last started first, so nothing outlives what it talks to.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    ours "${pids[i]}" && kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
}
trap stop_all EXIT
trap 'exit 0' INT TERM

# Each part also dies with this script if it is killed outright (SIGKILL
# leaves no trap to run).
start() {
  local name=$1
  shift
  setpriv --pdeathsig KILL "$@" >>"$dir/$name.log" 2>&1 &
  pids+=($!)
  echo "$name $!" >>"$dir/pids"
}

failed() {
  echo "pipewire-server: $1; see $dir/*.log" >&2
  exit 1
}

wait_for() {
  local what=$1
  shift
  for ((try = 0; try < 600; try++)); do
    "$@" >/dev/null 2>&1 && return 0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || failed "a part exited while waiting for $what"
    done
    sleep 0.1
  done
  failed "$what did not come within 60 s"
}

start dbus dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile
wait_for "the session bus" test -S "$dir/bus"
start pipewire pipewire
wait_for "pipewire" pw-cli info 0
start wireplumber wireplumber
start pipewire-pulse pipewire-pulse
export PULSE_SERVER=unix:$dir/pulse/native
wait_for "pipewire-pulse" pactl info
wait_for "the default sink" sh -c 'pactl get-default-sink | grep -qx test_output'

printf 'PIPEWIRE_RUNTIME_DIR=%s\nPULSE_SERVER=%s\n' "$dir" "$PULSE_SERVER" | tee "$dir/env"
# From here on, what the shell says of its parts (a part killed, say) goes to
# the log, not to the caller, whose own standard error it would be.
exec 2>>"$dir/session.log"
# Short sleeps in the foreground: a signal's trap runs once the current one
# ends. (A long sleep waited for in the background can miss a TERM that comes
# while bash reaps a part that just died, and then sleeps on.) The sleep
# holds none of this script's streams, so a reader waiting for their end is
# not held by it.
while :; do
  sleep 0.2 </dev/null >/dev/null 2>&1
done
