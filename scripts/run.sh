#!/usr/bin/env bash
# Installs what is missing, builds the application and launches it. The build
# is quiet unless it fails, so what the application prints stands alone.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBINAURAL_SANITIZE= -DBINAURAL_BUILD_GUI=ON >/dev/null
if ! log=$(cmake --build build/release --target binaural-beats -j "$(nproc)" 2>&1); then
  echo "$log" >&2
  exit 1
fi
exec build/release/src/app/binaural-beats "$@"
