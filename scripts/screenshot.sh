#!/usr/bin/env bash
# Renders the window, as it looks a moment after play is pressed, into
# docs/window.png on Qt's offscreen platform: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target window_screenshot -j "$(nproc)"
mkdir -p docs
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=default.warning=false \
  build/release/src/app/window_screenshot docs/window.png 2>/dev/null
echo "docs/window.png"
