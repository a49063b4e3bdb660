#!/usr/bin/env bash
# Installs what is needed, builds with g++ and with clang under the address and
# undefined-behaviour sanitizers, and runs every test in both builds; then the
# audio path's tests under ThreadSanitizer and each fuzz target briefly.
#   scripts/test.sh [-j N]   (N parallel jobs for building and testing; default: the cores)
# Tests that read the shared corpus of real files ($VELMORA_CORPUS, default
# ../shared/corpus beside the source tree) skip where it is absent; the last
# line says how many did.
set -euo pipefail
source "$(dirname "$0")/common.sh"
case ${1:-} in -h|--help) sed -n '2,8p' "$0"; exit 0 ;; esac
take_jobs "$@"
[ ${#args[@]} = 0 ] || { echo "usage: scripts/test.sh [-j N]" >&2; exit 2; }
bash "$top/scripts/install-deps.sh" test
build() { cmake --build "$top/build/$1" -j "$jobs" "${@:2}"; }

# The tests that skipped for want of the corpus in the last ctest run of a build.
corpus_skips() {
  grep -c 'no shared corpus at' "$top/build/$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

echo "== g++ build"
configure debug
build debug
echo "== the web build and the demo page (its tests run in headless Chromium with the g++ tests)"
bash "$top/scripts/web.sh" -j "$jobs" "$top/build/debug/demo"
ctest --test-dir "$top/build/debug" --output-on-failure -j "$jobs"
skipped_debug=$(corpus_skips debug)

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
configure asan
build asan
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build/asan" --output-on-failure -j "$jobs"
skipped_asan=$(corpus_skips asan)

echo "== clang build with ThreadSanitizer: the tests that run the audio path on two threads"
configure tsan
build tsan
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$top/build/tsan" --output-on-failure -j "$jobs" -R '^(LiveAudio|Playback|HeadlessSound|ConcurrencyTest|TimerThreadRaces)\.'

echo "== clang libFuzzer: every fuzz target briefly, from its kept corpus"
configure fuzz
build fuzz --target fuzz_targets demo
fuzz_build="$top/build/fuzz"
corpus=$(realpath -m "${VELMORA_CORPUS:-$top/../shared/corpus}")
# Each target starts from a scratch copy of tests/fuzz/corpus/TARGET (the
# repository is not written), the demo collection's files of its kind and its
# folder of the shared corpus where there is one; a finding is kept as
# build/fuzz-TARGET-crash-*.
fuzz_without_corpus=0
while IFS=$'\t' read -r target options seconds seeds kind; do
  log="$top/build/fuzz-$target.log"
  work="$top/build/fuzz-corpus/$target"
  own="$top/build/fuzz-seeds/$target"
  rm -rf "$work" "$own"
  mkdir -p "$work" "$own"
  cp -r "$top/tests/fuzz/corpus/$target/." "$work/"
  IFS=, read -ra patterns <<<"$seeds"
  for pattern in "${patterns[@]}"; do
    [ "$pattern" = - ] || find "$fuzz_build/demo" -maxdepth 1 -name "$pattern" -exec cp {} "$own" \;
  done
  folders=("$work" "$own")
  if [ "$kind" != - ]; then
    if [ -d "$corpus/$kind" ]; then folders+=("$corpus/$kind"); else fuzz_without_corpus=$((fuzz_without_corpus + 1)); fi
  fi
  echo "-- $target, $seconds s"
  # shellcheck disable=SC2086
  if "$fuzz_build/tests/fuzz/$target" "${folders[@]}" $options -max_total_time="$seconds" -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$top/build/fuzz-$target-" >"$log" 2>&1 </dev/null; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
  else
    cat "$log"
    exit 1
  fi
done < <(grep -v '^#' "$fuzz_build/fuzz-targets.tsv")

echo "== all tests passed"
if [ -d "$corpus" ]; then
  echo "the shared corpus at $corpus was used"
else
  echo "no shared corpus at $corpus (set VELMORA_CORPUS to use one elsewhere)"
fi
echo "skipped for want of the shared corpus: $skipped_debug tests in the g++ build, $skipped_asan in the clang" \
  "ASan/UBSan build; $fuzz_without_corpus fuzz targets started without its files"
