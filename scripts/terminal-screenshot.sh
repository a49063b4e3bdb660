#!/usr/bin/env bash
# Takes docs/screenshots/terminal-sixel.png: the xterm test runs the viewer in
# xterm -ti vt340 on Xvfb, opens a picture and keeps the window's pixels.
#   scripts/terminal-screenshot.sh [-j N]   (builds the debug preset: build/debug)
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
build=$top/build/debug
bash "$top/scripts/build.sh" -j "$jobs" debug xterm_tests demo
shot=$(mktemp --suffix=.ppm)
trap 'rm -f "$shot"' EXIT
VELMORA_XTERM_SCREENSHOT=$shot "$build/tests/xterm_tests" --gtest_filter='Xterm.*'
[ -s "$shot" ] || { echo "no screenshot: is xterm installed (scripts/install-deps.sh)?" >&2; exit 1; }
mkdir -p "$top/docs/screenshots"
pnmtopng -compression 9 "$shot" > "$top/docs/screenshots/terminal-sixel.png"
echo "$top/docs/screenshots/terminal-sixel.png"
