#!/usr/bin/env bash
# Installs what is missing, builds the application and the renderer (the
# release preset, so that `cmake --install build/release` has all it installs)
# and launches the application. The build is quiet unless it fails, so what
# the application prints stands alone.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
if ! log=$(cmake --preset release 2>&1 && cmake --build --preset release -j "$(nproc)" 2>&1); then
  echo "$log" >&2
  exit 1
fi
exec build/release/src/app/binaural-beats "$@"
