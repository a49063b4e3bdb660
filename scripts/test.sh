#!/usr/bin/env bash
# Installs what is needed, builds with g++ and with clang under the address and
# undefined-behaviour sanitizers, and runs every test in both builds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
jobs=$(nproc)

echo "== g++ build"
CXX=g++ bash "$top/scripts/build.sh" "$top/build/gcc"
ctest --test-dir "$top/build/gcc" --output-on-failure -j "$jobs"

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
CXX=clang++ bash "$top/scripts/build.sh" "$top/build/clang-asan" -DVELMORA_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build/clang-asan" --output-on-failure -j "$jobs"

echo "== clang build with ThreadSanitizer: the tests that run the audio path on two threads"
CXX=clang++ bash "$top/scripts/build.sh" "$top/build/clang-tsan" -DVELMORA_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$top/build/clang-tsan" --output-on-failure -j "$jobs" -R '^(LiveAudio|Playback|HeadlessSound)\.'
