#!/usr/bin/env bash
# Installs what building, running and testing the viewer needs on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev fonts-pc console-data xvfb xauth
  netpbm libopenmpt-dev libxmp-dev valgrind python3
  libgraphicsmagick++1-dev graphicsmagick
  emscripten chromium
  zsh
  zlib1g-dev dpkg-dev file man-db desktop-file-utils
  pkgconf libchafa-dev libsixel-bin xterm fonts-dejavu-core libx11-dev
  pulseaudio pulseaudio-utils stress-ng
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
