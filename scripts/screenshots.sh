#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/: the viewer runs headless on the
# demo collection with a key script per screen, and each last screen is drawn
# as the window draws it (tools/screenshot), then turned into PNG (netpbm).
#   scripts/screenshots.sh [-j N]   (builds the debug preset: build/debug)
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
build=$top/build/debug
bash "$top/scripts/build.sh" -j "$jobs" debug screenshot demo
out="$top/docs/screenshots"
mkdir -p "$out"
cd "$build/demo"
# NAME|KEYS per line; tests/docs/screenshots_test.sh holds the PNGs to what the program draws.
grep -v '^#' "$out/shots.txt" | while IFS='|' read -r name keys; do
  "$build/tools/screenshot" "$build/$name.ppm" "$keys"
  pnmtopng -compression 9 "$build/$name.ppm" > "$out/$name.png"
  echo "$out/$name.png"
done
# The page on a phone, where scripts/web.sh has built its site (not compared by the tests).
if [ -f "$top/build/web/demo/velmora.wasm" ]; then
  python3 "$top/scripts/web_phone_shot.py" "$top/build/web/demo" "$out/web-phone.png"
fi
