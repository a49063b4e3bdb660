#!/usr/bin/env bash
# Installs the Debian 12 packages one job needs:
#   scripts/install-deps.sh run      build and run the viewer (scripts/demo.sh)
#   scripts/install-deps.sh package  that, and make and check the Debian package (scripts/package.sh)
#   scripts/install-deps.sh test     everything: tests, sanitizers, fuzzing, the web page, benchmarks
#                                    (the default; scripts/test.sh)
#   scripts/install-deps.sh --list SET   prints the set's packages and installs nothing
set -euo pipefail

# The compilers, the build tools and the libraries the programs link; the
# window's VGA font (fonts-pc, the IBM VGA font; console-data's is preferred
# where present, see host/window/vga_font.cpp); libarchive for packs read in place.
run=(
  build-essential cmake ninja-build pkgconf
  libsdl2-dev libchafa-dev libgraphicsmagick++1-dev zlib1g-dev libfreetype-dev fonts-pc libarchive-dev
)
# cpack's dpkg-shlibdeps, and lintian for the package's check.
package=("${run[@]}" dpkg-dev file lintian)
# clang and its sanitizer and fuzzer runtimes; the test frameworks and
# benchmarks; the peers (netpbm, libopenmpt, libxmp, GraphicsMagick's
# programs); console-data's font (the web page's, and the window's where it is
# there); Xvfb, xterm and libsixel for the window and terminal tests;
# emscripten, binaryen (wasm-opt) and Chromium for the web page; valgrind, PulseAudio and stress-ng
# for the benchmarks and the live-sound test; zsh for the shell tests.
test=(
  "${package[@]}"
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  console-data xvfb xauth libx11-dev xterm libsixel-bin fonts-dejavu-core
  netpbm libopenmpt-dev libxmp-dev valgrind python3 graphicsmagick
  emscripten binaryen chromium
  zsh man-db desktop-file-utils unzip
  pulseaudio pulseaudio-utils stress-ng
)

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
case ${1:-test} in
  run) packages=("${run[@]}") ;;
  package) packages=("${package[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [--list] [run|package|test]" >&2; exit 2 ;;
esac
if [ $list = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  # console-data would ask about the keymap; the default keeps the keymap as it is.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
