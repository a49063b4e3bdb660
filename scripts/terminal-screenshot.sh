#!/usr/bin/env bash
# Takes docs/screenshots/terminal-sixel.png: the xterm test runs the viewer in
# xterm -ti vt340 on Xvfb, opens a picture and keeps the window's pixels.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
bash "$top/scripts/build.sh" "$build"
cmake --build "$build" --target xterm_tests
shot=$(mktemp --suffix=.ppm)
trap 'rm -f "$shot"' EXIT
VELMORA_XTERM_SCREENSHOT=$shot "$build/tests/xterm_tests" --gtest_filter='Xterm.*'
[ -s "$shot" ] || { echo "no screenshot: is xterm installed (scripts/install-deps.sh)?" >&2; exit 1; }
mkdir -p "$top/docs/screenshots"
pnmtopng -compression 9 "$shot" > "$top/docs/screenshots/terminal-sixel.png"
echo "$top/docs/screenshots/terminal-sixel.png"
