#!/usr/bin/env bash
# Takes docs/screenshots/terminal-sixel.png and terminal-sixel-ramp.png: the
# xterm tests run the viewer in xterm -ti vt340 on Xvfb, open a picture (the
# plasma, then the grey ramp of GRADIENT.PCX) and keep the window's pixels.
#   scripts/terminal-screenshot.sh [-j N]   (builds the debug preset: build/debug)
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
build=$top/build/debug
bash "$top/scripts/build.sh" -j "$jobs" debug xterm_tests demo
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
VELMORA_XTERM_SCREENSHOT=$shots/plasma.ppm VELMORA_XTERM_RAMP_SCREENSHOT=$shots/ramp.ppm \
  "$build/tests/xterm_tests" --gtest_filter='Xterm.*'
for shot in plasma ramp; do
  [ -s "$shots/$shot.ppm" ] || { echo "no screenshot: is xterm installed (scripts/install-deps.sh)?" >&2; exit 1; }
done
mkdir -p "$top/docs/screenshots"
pnmtopng -compression 9 "$shots/plasma.ppm" > "$top/docs/screenshots/terminal-sixel.png"
pnmtopng -compression 9 "$shots/ramp.ppm" > "$top/docs/screenshots/terminal-sixel-ramp.png"
echo "$top/docs/screenshots/terminal-sixel.png $top/docs/screenshots/terminal-sixel-ramp.png"
