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
  ctest --test-dir "$top/build/clang-tsan" --output-on-failure -j "$jobs" -R '^(LiveAudio|Playback|HeadlessSound|ConcurrencyTest)\.'

echo "== clang libFuzzer: the module loader and the mixer on any bytes, briefly"
cmake -S "$top" -B "$top/build/clang-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=address,undefined -DVELMORA_WINDOW=OFF >/dev/null
cmake --build "$top/build/clang-fuzz" --target loader_fuzz
mkdir -p "$top/build/fuzz-corpus"
seeds=()
[ -d "$top/../shared/corpus/mod" ] && seeds=("$top/../shared/corpus/mod")
"$top/build/clang-fuzz/tests/fuzz/loader_fuzz" "$top/build/fuzz-corpus" "${seeds[@]}" \
  -max_total_time=30 -max_len=140000 -rss_limit_mb=1024
