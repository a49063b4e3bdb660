#!/usr/bin/env bash
# Builds a Release build with the benchmarks, runs them, measures whole
# processes against the peers and instructions per output sample under
# callgrind, and writes docs/benchmarks.md. Takes several minutes; not part of
# the test script.
#   scripts/bench.sh [-j N]   (the bench preset: build/bench)
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
dir=$top/build/bench
bash "$top/scripts/install-deps.sh" test

configure bench
cmake --build "$dir" -j "$jobs" --target bench_pages bench_audio bench_pictures bench_player peer_xmp peer_openmpt peer_copy modrender player_tests \
  velmora demo

results="$dir/bench-results"
mkdir -p "$results"
for program in bench_pages bench_audio bench_pictures bench_player; do
  echo "== $program"
  "$dir/bench/$program" --benchmark_out="$results/$program.json" --benchmark_out_format=json
done

echo "== soak: an hour of emulated playback"
VELMORA_SOAK_SECONDS=3600 "$dir/tests/player_tests" --gtest_filter='Soak.*' --gtest_output="json:$results/soak.json"

echo "== live sound through a private PulseAudio: 30 s idle, 30 s with both cores busy, 30 s with them busy twice over"
for stress in 0 2 4; do
  python3 "$top/scripts/pulse_underruns.py" "$dir/host/velmora" "$dir/demo" 30 --stress $stress \
    --json "$results/pulse-stress$stress.json" || case $? in 1 | 77) ;; *) exit 1 ;; esac
done

echo "== fuzz targets: runs per CPU second under AddressSanitizer and UndefinedBehaviorSanitizer"
configure fuzz
cmake --build "$top/build/fuzz" -j "$jobs" --target fuzz_targets
python3 "$top/scripts/fuzz_speed.py" "$top/build/fuzz" 20 "$results/fuzz_speed.tsv"

echo "== whole processes and callgrind"
python3 "$top/scripts/bench_report.py" "$dir" "$results" "$top/docs/benchmarks.md"
echo "written: docs/benchmarks.md"

echo "== the web page: the device menu within a second of loading"
bash "$top/scripts/web.sh" -j "$jobs" >/dev/null
python3 "$top/scripts/bench_web.py" "$top/build/web/demo" "$results/web.json"

echo "== the front ends on a still screen: window under Xvfb, terminal, web page (docs/benchmarks.md, by hand)"
bash "$top/scripts/bench_idle.sh" "$top/build/release" "$results/idle.json"
