#!/usr/bin/env bash
# Installs what running the viewer needs, builds it and its demo collection
# (not the tests) in build/release and starts it there.
#   scripts/demo.sh [-j N]   (N parallel build jobs; default: the cores)
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
bash "$top/scripts/install-deps.sh" run
configure release
cmake --build "$top/build/release" -j "$jobs" --target velmora velmora-collect demo
cd "$top/build/release/demo"
exec "$top/build/release/host/velmora"
