#!/usr/bin/env bash
# A fuzz campaign: each target runs on all cores until it has seen the given
# number of inputs in all (counted across invocations: the campaign resumes
# from where the last one stopped) or for the given time, then its corpus is
# minimised into tests/fuzz/corpus/TARGET. Not part of the test script.
#   scripts/fuzz.sh [--runs N] [--seconds S] [--jobs J] TARGET...
# Defaults: 10,000,000 inputs, no time limit, one job per core. Work folders
# and findings (crash-*, leak-*, timeout-*) are under build/fuzz-campaign/TARGET.
# The targets and their options are listed in tests/fuzz/CMakeLists.txt.
set -euo pipefail
source "$(dirname "$0")/common.sh"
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

build="$top/build/fuzz"
configure fuzz
cmake --build "$build" --target "${targets[@]}" demo
list="$build/fuzz-targets.tsv"

# A target's field from the list: 2 options, 4 the demo collection's files it
# starts from.
field() {
  awk -F'\t' -v t="$1" -v f="$2" '$1 == t { print $f; found = 1 } END { exit !found }' "$list" \
    || { echo "unknown target $1 (see $list)" >&2; return 1; }
}
options() { field "$1" 2; }

# The project's own files of the kind a target reads (inputs longer than its
# -max_len count by their start).
seeds() {
  local folder="$top/build/fuzz-campaign/seeds/$1" pattern patterns
  rm -rf "$folder"
  mkdir -p "$folder"
  IFS=, read -ra patterns <<<"$(field "$1" 4)"
  for pattern in "${patterns[@]}"; do
    [ "$pattern" = - ] || find "$build/demo" -maxdepth 1 -name "$pattern" -exec cp {} "$folder" \;
  done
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
