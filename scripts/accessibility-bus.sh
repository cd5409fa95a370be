#!/usr/bin/env bash
# Runs a private accessibility bus in the foreground until it is ended, as a
# desktop session has one: a virtual X display (Xvfb), a session bus of its
# own (dbus-daemon), on it at-spi2-core's bus launcher, which starts the
# accessibility bus, and the bus's registry. Nothing machine-wide is touched.
# Once the registry answers, DIR/env holds what clients need, one NAME=value
# a line:
#
#   DISPLAY=:N
#   DBUS_SESSION_BUS_ADDRESS=unix:path=DIR/session
#
#   scripts/accessibility-bus.sh DIR
#
# Clients find the accessibility bus through the session bus, as on a
# desktop (Qt 6.4 ignores AT_SPI_BUS_ADDRESS for its own registration). Each
# process the script started, and the bus the launcher started, is ended by
# its process id when the script is ended (TERM, INT); the script's own
# children die with it when it is killed outright. Messages go to DIR/bus.log.
set -euo pipefail

dir=${1:?usage: accessibility-bus.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
log=$dir/bus.log
: >"$log"

pids=()        # this script's children, last started first ended
bus_pid=""     # the accessibility bus, the launcher's child
stop_all() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

failed() {
  echo "accessibility-bus: $1; the log said:" >&2
  cat "$log" >&2
  exit 1
}

# Started in the background; killed by the kernel should this script die first.
start() {
  setpriv --pdeathsig KILL "$@" >>"$log" 2>&1 &
  pids+=($!)
}

# Waits up to 60 s for a command to succeed: generous, for a loaded machine.
await() {  # what command...
  local what=$1
  shift
  for ((try = 0; try < 1200; try++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  failed "$what did not answer within 60 s"
}

# Nothing of a desktop's: no home, settings or buses but these.
export HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config GSETTINGS_BACKEND=memory
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS

# Xvfb picks a free display and writes its number to the descriptor given.
# -noreset: a reset, as the last client leaves, drops clients still connecting.
start Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display"
await "the X display" test -s "$dir/display"
export DISPLAY=:$(head -n 1 "$dir/display")

export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/session
start dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
await "the session bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetId

start /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1
# Asked only once it owns its name, so the session bus starts no second one.
owned() {  # bus-option name
  dbus-send "$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$2" | grep -q "boolean true"
}
await "the bus launcher" owned --session org.a11y.Bus
a11y_address() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}
await "the accessibility bus" a11y_address
address=$(a11y_address | tr -d ' ')
# The launcher leaves its bus running when it is ended; the bus says its id.
bus_pid=$(dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus | awk '/uint32/ { print $2 }')
# The registry as a child of this script, before anything asks for it: one
# the bus started on demand would be nobody's child once it ends.
start env AT_SPI_BUS_ADDRESS="$address" /usr/libexec/at-spi2-registryd
await "the accessibility registry" owned --bus="$address" org.a11y.atspi.Registry

printf 'DISPLAY=%s\nDBUS_SESSION_BUS_ADDRESS=%s\n' "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" >"$dir/env.new"
mv "$dir/env.new" "$dir/env"

# Until ended; a process that stops early ends the bus with it.
wait -n "${pids[@]}"
failed "a process of the bus ended on its own"
