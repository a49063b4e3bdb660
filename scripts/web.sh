#!/usr/bin/env bash
# Builds the viewer for the web browser (emscripten) into build/web and writes
# the demo collection's page into build/web/demo. Any static server can then
# serve it, e.g. python3 -m http.server -d build/web/demo.
#   scripts/web.sh [DEMO_FOLDER]  (default: the demo collection of a native build
#                                  made in build/web-native)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
# emscripten's JavaScript modules, where the machine's node is not Debian's.
export NODE_PATH=/usr/share/nodejs
out="$top/build/web"

start=$(date +%s)
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
cmake --build "$out"
echo "web build: $(( $(date +%s) - start )) s, velmora.wasm $(stat -c %s "$out/page/velmora.wasm") bytes"

demo=${1:-}
if [ -z "$demo" ]; then
  cmake -S "$top" -B "$top/build/web-native" -G Ninja -DBUILD_TESTING=OFF -DVELMORA_WINDOW=OFF >/dev/null
  cmake --build "$top/build/web-native" --target demo
  demo="$top/build/web-native/demo"
fi
rm -rf "$out/demo"
"$out/velmora-web" "$demo" "$out/demo"
echo "the demo page: $out/demo (serve it with: python3 -m http.server -d $out/demo)"
