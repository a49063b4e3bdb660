#!/usr/bin/env bash
# Installs what is needed, builds the viewer and its demo collection (not the
# tests) and starts it there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build/release" --target velmora demo
cd "$top/build/release/demo"
exec "$top/build/release/host/velmora"
