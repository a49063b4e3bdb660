#!/usr/bin/env python3
"""Every module of the shared corpus and of the demo, rendered whole by our
player and by its peers in one run: instructions of the whole process under
callgrind (deterministic, so a busy machine does not move them) and the
instructions per output sample, at 20,223 Hz mono.
    module_table.py BUILD_FOLDER [--no-openmpt] > table.md
BUILD_FOLDER is a Release build with the benchmarks (the bench preset):
tools/modrender, bench/peer_xmp, bench/peer_openmpt and demo/. The corpus is
$VELMORA_CORPUS/mod, else ../shared/corpus/mod beside the source tree.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

TIMER_HZ = 1193182  # pc::kTimerClockHz
OUTPUT_RATE = TIMER_HZ / 59  # the timer's rate when 20,000 Hz is asked for
LONGEST_SECONDS = 300

args = [a for a in sys.argv[1:] if not a.startswith("--")]
with_openmpt = "--no-openmpt" not in sys.argv
build = os.path.abspath(args[0])
here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(os.environ.get("VELMORA_CORPUS") or os.path.join(here, "..", "..", "shared", "corpus"), "mod")
modrender = os.path.join(build, "tools", "modrender")


def song_samples(path, scratch):
    """The output samples of the whole song as our player plays it (song-end mode 0), or None when refused."""
    wav = os.path.join(scratch, "song.wav")
    run = subprocess.run([modrender, "--seconds", str(LONGEST_SECONDS), "--wav", wav, path],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr.strip().split(": ", 2)[-1]
    with open(wav, "rb") as f:
        header = f.read(44)
    return struct.unpack_from("<I", header, 40)[0], ""


def instructions(command, scratch):
    """Instructions of the whole process under callgrind."""
    out = os.path.join(scratch, "callgrind.out")
    run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None
    found = re.search(r"Collected : (\d+)", run.stderr)
    return int(found.group(1)) if found else None


def command(peer, path, samples):
    if peer == "ours":
        return [modrender, "--seconds", repr(samples / OUTPUT_RATE), path]
    return [os.path.join(build, "bench", "peer_" + peer), path, str(samples)]


def modules():
    found = []
    for folder in (corpus, os.path.join(build, "demo")):
        if os.path.isdir(folder):
            found += sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith(".mod"))
    return found


def main():
    peers = ["ours", "xmp"] + (["openmpt"] if with_openmpt else [])
    head = "| Module | Samples | ours instr/sample | libxmp instr/sample | libxmp / ours |"
    rule = "|---|---|---|---|---|"
    if with_openmpt:
        head += " libopenmpt instr/sample | libopenmpt / ours |"
        rule += "---|---|"
    print(head)
    print(rule)
    with tempfile.TemporaryDirectory() as scratch:
        for path in modules():
            name = os.path.basename(path)
            samples, refusal = song_samples(path, scratch)
            if samples is None:
                print(f"| {name} | refused: {refusal} | | | |" + (" | |" if with_openmpt else ""), flush=True)
                continue
            per = {}
            for peer in peers:
                total = instructions(command(peer, path, samples), scratch)
                per[peer] = total / samples if total else None
            cells = [name, f"{samples:,}", f"{per['ours']:.1f}"]
            for peer in peers[1:]:
                if per[peer] is None:
                    cells += ["failed", ""]
                else:
                    cells += [f"{per[peer]:.1f}", f"{per[peer] / per['ours']:.2f}"]
            print("| " + " | ".join(cells) + " |", flush=True)


main()
