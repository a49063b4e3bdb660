#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/: the viewer runs headless on the
# demo collection with a key script per screen, and each last screen is drawn
# as the window draws it (tools/screenshot), then turned into PNG (netpbm).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
bash "$top/scripts/build.sh" "$build"
out="$top/docs/screenshots"
mkdir -p "$out"
start="S,ENTER,SPACE,wait:3000"  # Sound Blaster, 10,000 Hz, a key ends the logo
shots=(
  "device-menu|"
  "logo|S,ENTER"
  "main-list|$start"
  "help|$start,?"
  "volume|$start,V"
  "bars|$start,M,wait:4000,dump"
  "picture|$start,DOWN,ENTER"
  "ansi-page|$start,ENTER"
)
cd "$build/demo"
for shot in "${shots[@]}"; do
  name=${shot%%|*}
  keys=${shot#*|}
  "$build/tools/screenshot" "$build/$name.ppm" "$keys"
  pnmtopng -compression 9 "$build/$name.ppm" > "$out/$name.png"
  echo "$out/$name.png"
done
