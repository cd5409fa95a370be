# What the sound figure scripts share, sourced by them: the CPU of processes
# from the scheduler's own count, and players measured beside their server.
# The sourcing script sets `window` (seconds measured per play) first.

players=()
declare -A process_ns server_ns wall_ns

# Nanoseconds on a CPU of every thread of the processes; 0 for one gone.
cpu_ns() {
  local sum=0 ns rest task
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*/schedstat; do
      { read -r ns rest <"$task"; } 2>/dev/null || continue
      sum=$((sum + ns))
    done
  done
  echo "$sum"
}

# Runs a player in the background (its output appended to OUT) and, from a
# second after its start, adds its CPU and that of the servers named over
# $window seconds to NAME's totals. "wait" lets the player end on its own,
# "end" ends it by its process id.
measured_play() {  # NAME wait|end SERVERS_ARRAY_NAME OUT COMMAND...
  local name=$1 then=$2 out=$4
  local -n measured_servers=$3
  shift 4
  "$@" >>"$out" 2>/dev/null </dev/zero &
  players+=($!)
  sleep 1
  local p0 s0 t0 p1 s1 t1
  p0=$(cpu_ns "${players[0]}") s0=$(cpu_ns "${measured_servers[@]}") t0=$(date +%s%N)
  sleep "$window"
  p1=$(cpu_ns "${players[0]}") s1=$(cpu_ns "${measured_servers[@]}") t1=$(date +%s%N)
  [[ $then == end ]] && { kill "${players[0]}" 2>/dev/null || true; }
  wait "${players[0]}" 2>/dev/null || true
  players=()
  process_ns[$name]=$((${process_ns[$name]:-0} + p1 - p0))
  server_ns[$name]=$((${server_ns[$name]:-0} + s1 - s0))
  wall_ns[$name]=$((${wall_ns[$name]:-0} + t1 - t0))
}

# Percent of one core a name's totals come to.
percent() { awk -v c="$1" -v t="${wall_ns[$2]}" 'BEGIN { printf "%.2f", 100 * c / t }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
