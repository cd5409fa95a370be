#!/usr/bin/env bash
# Plays a program in the application with its window unmapped, as a window
# manager minimises it (on a display without one), and becomes the
# application: whoever started this script measures the application by this
# process id. Run it where DISPLAY names a display of its own.
#   bench/minimised-window.sh APP PROGRAM
set -euo pipefail
app=$1 program=$2
(
  window=""
  for _ in $(seq 500); do
    window=$(xdotool search --onlyvisible --name '^Binaural Beats$' 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.01
  done
  # Play until the title says it plays: a key typed the moment the window
  # maps can come before it takes keys.
  for _ in $(seq 100); do
    xdotool key --window "$window" alt+p
    sleep 0.05
    [[ -n $(xdotool search --name '^Playing' | head -1) ]] && break
  done
  xdotool windowunmap "$window"
) >/dev/null 2>&1 &
exec "$app" "$program"
