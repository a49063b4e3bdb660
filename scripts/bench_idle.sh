#!/usr/bin/env bash
# What the front ends cost on a still screen: the window under Xvfb, the
# terminal, and the web page in headless Chromium, 20 s per screen
# (scripts/bench_idle.py). Builds what it needs; takes about three minutes.
# Run on its own or as a step of scripts/bench.sh.
#   scripts/bench_idle.sh [BUILD_FOLDER] [RESULTS.json]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build/release}
results=${2:-$dir/bench-idle.json}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target velmora demo
site=()
if command -v emcc >/dev/null && command -v chromium >/dev/null; then
  bash "$top/scripts/web.sh" "$dir/demo" >/dev/null
  site=(--site "$top/build/web/demo")
fi
python3 "$top/scripts/bench_idle.py" "$dir" "${site[@]}" --json "$results"
