#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json in build/PRESET.
#   scripts/build.sh [-j N] PRESET [TARGET...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
[ ${#args[@]} -gt 0 ] || { echo "usage: scripts/build.sh [-j N] PRESET [TARGET...]" >&2; exit 2; }
preset=${args[0]}
targets=("${args[@]:1}")
configure "$preset"
cmake --build "$top/build/$preset" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
