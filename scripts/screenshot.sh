#!/usr/bin/env bash
# Renders the window, as it looks a moment after play is pressed, into
# docs/window.png, and the program editor playing a built-in program into
# docs/editor.png, on Qt's offscreen platform: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target window_screenshot -j "$(nproc)"
mkdir -p docs
# A 1280 x 800 screen at 96 dpi, so the frame opens as it does on a laptop.
screen=$(mktemp --suffix=.json)
trap 'rm -f "$screen"' EXIT
echo '{"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}' >"$screen"
QT_QPA_PLATFORM="offscreen:configfile=$screen" QT_LOGGING_RULES=default.warning=false \
  build/release/src/app/window_screenshot docs/window.png 2>/dev/null
QT_QPA_PLATFORM="offscreen:configfile=$screen" QT_LOGGING_RULES=default.warning=false \
  build/release/src/app/window_screenshot --editor docs/editor.png 2>/dev/null
echo "docs/window.png docs/editor.png"
