#!/usr/bin/env bash
# Builds the viewer for the web browser (emscripten, the web preset) into
# build/web and writes the demo collection's page into build/web/demo. Any
# static server can then serve it, e.g. python3 -m http.server -d build/web/demo.
#   scripts/web.sh [-j N] [DEMO_FOLDER]  (default: the demo collection of the
#                                         release build, build/release/demo)
# velmora-web runs the desktop's velmora-collect of the build that holds
# DEMO_FOLDER (or of the release build); its card-fonts writes the page's
# 8x8 and 8x14 fonts.
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
bash "$top/scripts/install-deps.sh" test
out="$top/build/web"

demo=${args[0]:-}
if [ -z "$demo" ]; then
  configure release
  cmake --build "$top/build/release" -j "$jobs" --target demo
  demo="$top/build/release/demo"
fi
native=$(cd "$(dirname "$demo")" && pwd)
cmake --build "$native" -j "$jobs" --target velmora-collect card-fonts

start=$(date +%s)
# node where the machine's is not Debian's /usr/bin/node.
configure web -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" -DVELMORA_COLLECT="$native/tools/velmora-collect" \
  -DVELMORA_CARD_FONTS="$native/tools/card-fonts"
NODE_PATH=/usr/share/nodejs cmake --build "$out" -j "$jobs"
echo "web build: $(( $(date +%s) - start )) s, velmora.wasm $(stat -c %s "$out/page/velmora.wasm") bytes"

rm -rf "$out/demo"
"$out/velmora-web" "$demo" "$out/demo"
echo "the demo page: $out/demo (serve it with: python3 -m http.server -d $out/demo)"
