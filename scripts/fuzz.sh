#!/usr/bin/env bash
# A fuzz campaign: each target runs on all cores until it has seen the given
# number of inputs in all (counted across invocations: the campaign resumes
# from where the last one stopped) or for the given time, then its corpus is
# minimised into tests/fuzz/corpus/TARGET. Not part of the test script.
#   scripts/fuzz.sh [--runs N] [--seconds S] [--jobs J] TARGET...
# Defaults: 10,000,000 inputs, no time limit, one job per core. Work folders
# and findings (crash-*, leak-*, timeout-*) are under build/fuzz-campaign/TARGET.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=10000000
seconds=0
jobs=$(nproc)
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || { echo "usage: scripts/fuzz.sh [--runs N] [--seconds S] [--jobs J] TARGET..." >&2; exit 2; }

build="$top/build/clang-fuzz"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=address,undefined -DVELMORA_WINDOW=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" demo_mod demo_pcx demo_ansi

# Seeds the project made itself: the kept corpora and the demo collection.
demo="$top/build/fuzz-campaign/demo"
mkdir -p "$demo"
for generator in demo_mod demo_pcx demo_ansi; do ASAN_OPTIONS=detect_leaks=0 "$build/tools/$generator" "$demo" >/dev/null; done

# The options each target needs: input size (small, so that the kept corpora
# stay small) and dictionary.
options() {
  case $1 in
    loader_fuzz) echo "-max_len=3072 -dict=$top/tests/fuzz/mod.dict" ;;
    pcx_fuzz) echo "-max_len=4096" ;;
    ansi_fuzz) echo "-max_len=2048 -dict=$top/tests/fuzz/ansi.dict" ;;
    catalogue_fuzz) echo "-max_len=2048" ;;
    keys_fuzz) echo "-max_len=256" ;;
    collect_fuzz) echo "-max_len=1024" ;;
    viewer_fuzz) echo "-max_len=3072 -dict=$top/tests/fuzz/viewer.dict -timeout=10" ;;
    *) echo "unknown target $1" >&2; return 1 ;;
  esac
}

# The project's own files of the kind a target reads (inputs longer than its
# -max_len count by their start).
seeds() {
  local folder="$top/build/fuzz-campaign/seeds/$1"
  rm -rf "$folder"
  mkdir -p "$folder"
  case $1 in
    loader_fuzz) cp "$demo"/*.MOD "$folder" ;;
    pcx_fuzz) cp "$demo"/*.PCX "$folder" ;;
    ansi_fuzz) cp "$demo"/*.ANS "$folder" ;;
    catalogue_fuzz) cp "$top"/demo/* "$folder" ;;
  esac
  echo "$folder"
}

campaign() {
  local target=$1
  local work="$top/build/fuzz-campaign/$target"
  local kept="$top/tests/fuzz/corpus/$target"
  mkdir -p "$work/corpus" "$work/logs" "$kept"
  local own
  own=$(seeds "$target")
  local done_runs=0
  [ -f "$work/runs" ] && done_runs=$(cat "$work/runs")
  local left=$((runs - done_runs))
  echo "== $target: $done_runs inputs seen before, $left to go"
  if [ "$left" -gt 0 ]; then
    local limit=()
    [ "$seconds" -gt 0 ] && limit=(-max_total_time="$seconds")
    local start=$SECONDS
    local status=0
    rm -f "$work"/logs/*
    (cd "$work/logs" && "$build/tests/fuzz/$target" "$work/corpus" "$kept" "$own" $(options "$target") \
      -jobs="$jobs" -workers="$jobs" -runs=$(((left + jobs - 1) / jobs)) "${limit[@]}" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/" >/dev/null 2>&1) || status=$?
    local elapsed=$((SECONDS - start))
    local new_runs
    new_runs=$(cat "$work"/logs/fuzz-*.log | awk '/^stat::number_of_executed_units/ {s += $2} END {print s + 0}')
    echo $((done_runs + new_runs)) >"$work/runs"
    echo "$target: $new_runs inputs in ${elapsed} s on $jobs jobs ($((new_runs / (elapsed > 0 ? elapsed : 1))) a second), $((done_runs + new_runs)) in all"
    if [ "$status" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* >/dev/null 2>&1; then
      echo "$target: FINDINGS in $work:"; ls "$work" | grep -E '^(crash|leak|timeout|oom)-' || true
      grep -h -A3 -E '^==[0-9]+==ERROR|runtime error|^SUMMARY' "$work"/logs/fuzz-*.log | head -40 || true
    fi
  fi
  # Minimise: the kept corpus becomes a small set with every edge covered (hit
  # counts left out, or it grows to thousands of inputs).
  local merged="$work/merged"
  rm -rf "$merged"
  mkdir -p "$merged"
  "$build/tests/fuzz/$target" -merge=1 -use_counters=0 "$merged" "$kept" "$work/corpus" "$own" \
    $(options "$target") >"$work/merge.log" 2>&1
  grep -E '^MERGE-OUTER: [0-9]+ new files' "$work/merge.log" || true
  rm -rf "$kept"
  mv "$merged" "$kept"
  echo "$target: kept corpus $(ls "$kept" | wc -l) inputs, $(du -s --apparent-size -k "$kept" | cut -f1) KiB"
}

for target in "${targets[@]}"; do campaign "$target"; done
