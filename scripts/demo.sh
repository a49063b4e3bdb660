#!/usr/bin/env bash
# Installs what is needed, builds the viewer and its demo collection and starts it there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build/release"
cd "$top/build/release/demo"
exec "$top/build/release/host/velmora"
