#!/usr/bin/env bash
# Installs what is needed, builds the viewer and starts it on the demo collection.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build/release"
demo="$top/build/release/demo"
mkdir -p "$demo"
cp "$top"/demo/* "$demo"/
cd "$demo"
exec "$top/build/release/host/velmora"
