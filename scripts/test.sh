#!/usr/bin/env bash
# Installs what is needed, builds with g++ and with clang under the address and
# undefined-behaviour sanitizers, and runs every test in both builds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
jobs=$(nproc)

echo "== g++ build"
CXX=g++ bash "$top/scripts/build.sh" "$top/build/gcc" -DVELMORA_WERROR=ON
echo "== the web build and the demo page (its tests run in headless Chromium with the g++ tests)"
bash "$top/scripts/web.sh" "$top/build/gcc/demo"
ctest --test-dir "$top/build/gcc" --output-on-failure -j "$jobs"

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
CXX=clang++ bash "$top/scripts/build.sh" "$top/build/clang-asan" -DVELMORA_SANITIZE=address,undefined -DVELMORA_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build/clang-asan" --output-on-failure -j "$jobs"

echo "== clang build with ThreadSanitizer: the tests that run the audio path on two threads"
CXX=clang++ bash "$top/scripts/build.sh" "$top/build/clang-tsan" -DVELMORA_SANITIZE=thread -DVELMORA_WERROR=ON
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$top/build/clang-tsan" --output-on-failure -j "$jobs" -R '^(LiveAudio|Playback|HeadlessSound|ConcurrencyTest|TimerThreadRaces)\.'

echo "== clang libFuzzer: every fuzz target briefly, from its kept corpus"
cmake -S "$top" -B "$top/build/clang-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=address,undefined -DVELMORA_WINDOW=OFF -DVELMORA_WERROR=ON >/dev/null
cmake --build "$top/build/clang-fuzz" --target fuzz_targets
# fuzz TARGET SECONDS OPTIONS [SEED_FOLDER...]: starts from a scratch copy of
# tests/fuzz/corpus/TARGET (the repository is not written); a finding is kept
# as build/fuzz-TARGET-crash-*.
fuzz() {
  local target=$1 seconds=$2 options=$3
  shift 3
  local seeds=()
  for folder in "$@"; do [ -d "$folder" ] && seeds+=("$folder"); done
  local log="$top/build/fuzz-$target.log"
  local work="$top/build/fuzz-corpus/$target"
  rm -rf "$work"
  mkdir -p "$work"
  cp -r "$top/tests/fuzz/corpus/$target/." "$work/"
  echo "-- $target, $seconds s"
  # shellcheck disable=SC2086
  if "$top/build/clang-fuzz/tests/fuzz/$target" "$work" "${seeds[@]}" $options \
    -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$top/build/fuzz-$target-" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
  else
    cat "$log"
    return 1
  fi
}
corpus="$top/../shared/corpus"
dicts="$top/tests/fuzz"
fuzz loader_fuzz 20 "-max_len=140000 -dict=$dicts/mod.dict" "$corpus/mod"
fuzz pcx_fuzz 10 -max_len=70000 "$corpus/pcx"
fuzz ansi_fuzz 10 "-max_len=20000 -dict=$dicts/ansi.dict" "$corpus/ans"
fuzz catalogue_fuzz 10 -max_len=12000 "$top/demo"
fuzz keys_fuzz 5 -max_len=256
fuzz collect_fuzz 5 -max_len=4096
fuzz viewer_fuzz 15 "-max_len=100000 -dict=$dicts/viewer.dict -timeout=10"
