#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the test run)
# needs. Does nothing when they are all there already; safe to run again.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build ccache lld git pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  librtaudio-dev libasound2-dev libpulse-dev libpipewire-0.3-dev libsleef-dev libsndfile1-dev libcli11-dev libfftw3-dev
  librsvg2-bin dpkg-dev file
  libsoxr-dev
)
test_packages=(
  pulseaudio pulseaudio-utils pipewire pipewire-bin wireplumber pipewire-pulse xvfb xauth xdotool python3-xlib sox valgrind time
  dbus-daemon dbus-bin
  appstream desktop-file-utils shared-mime-info libxml2-utils python3
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin
  clang libclang-rt-14-dev
)

wanted=("${build_packages[@]}")
if [[ "${1:-}" == "test" ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
