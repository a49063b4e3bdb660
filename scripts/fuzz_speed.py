#!/usr/bin/env python3
"""Runs per CPU second of each fuzz target, fuzzing from its kept corpus.

   fuzz_speed.py FUZZ_BUILD SECONDS OUT.tsv

Each target fuzzes alone for SECONDS; the figure is the inputs it ran divided
by the CPU time (user + system) of its process, so that other work on the
machine changes it less than a wall-clock rate would. The kept corpus is
copied to a scratch folder first."""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile



def targets(build):
    """Each target and its options, from the list CMake writes (tests/fuzz/CMakeLists.txt)."""
    with open(os.path.join(build, "fuzz-targets.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
    return [(row[0], row[1].split()) for row in rows]


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def measure(build, top, target, options, seconds):
    with tempfile.TemporaryDirectory() as scratch:
        corpus = os.path.join(scratch, "corpus")
        shutil.copytree(os.path.join(top, "tests", "fuzz", "corpus", target), corpus)
        before = cpu_seconds()
        log = subprocess.run(
            [os.path.join(build, "tests", "fuzz", target), corpus, f"-max_total_time={seconds}",
             "-print_final_stats=1", "-rss_limit_mb=2048", *options],
            cwd=scratch, capture_output=True, text=True, errors="replace").stderr
        cpu = cpu_seconds() - before
    runs = int(re.search(r"stat::number_of_executed_units: *(\d+)", log).group(1))
    return runs, cpu


def main():
    build, seconds, out = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(out, "w") as f:
        f.write("target\truns\tcpu_seconds\truns_per_cpu_second\n")
        for target, options in targets(build):
            runs, cpu = measure(build, top, target, options, seconds)
            print(f"{target}: {runs} runs in {cpu:.1f} CPU s, {runs / cpu:.0f} a CPU second", flush=True)
            f.write(f"{target}\t{runs}\t{cpu:.2f}\t{runs / cpu:.0f}\n")


if __name__ == "__main__":
    main()
