#!/usr/bin/env python3
"""Whole-process and callgrind figures of the player and its peers, and the
results file. Called by scripts/bench.sh:
    bench_report.py BUILD_FOLDER RESULTS_FOLDER OUTPUT_MARKDOWN [--live-sound]
With --live-sound only the live sound section of the results file is written
again (from the PulseAudio runs and bench_audio's results).
"""
import datetime
import json
import os
import re
import statistics
import subprocess
import sys

TIMER_HZ = 1193182  # pc::kTimerClockHz (pc/timer.h), which Python cannot include
OUTPUT_RATE = TIMER_HZ / 59  # the timer's rate when 20,000 Hz is asked for
CALLGRIND_SECONDS = 60
RUNS = 7
KEEP_FROM = "## Fuzz campaign"  # the hand-written part of the results file

build, results, output = (os.path.abspath(a) for a in sys.argv[1:4])
modrender = os.path.join(build, "tools", "modrender")
bench_player = os.path.join(build, "bench", "bench_player")


def cpu_seconds(command):
    """User + system time of one child process."""
    pid = os.spawnv(os.P_NOWAIT, command[0], command)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise SystemExit(f"failed: {' '.join(command)}")
    return usage.ru_utime + usage.ru_stime


def render_command(peer, path, samples):
    if peer == "ours":
        return [modrender, "--seconds", repr(samples / OUTPUT_RATE), path]
    return [os.path.join(build, "bench", f"peer_{peer}"), path, str(samples)]


def startup(found):
    """Each runner's CPU time for a one-sample render: what a process costs before the render."""
    _, path, _ = found[0]
    t = {p: min(cpu_seconds(render_command(p, path, 1)) for _ in range(RUNS)) for p in ("ours", "xmp", "openmpt", "copy")}
    empty = min(cpu_seconds(["/bin/true"]) for _ in range(RUNS))
    return ["| /bin/true | modrender | peer_xmp | peer_openmpt | peer_copy |", "|---|---|---|---|---|",
            f"| {empty:.4f} | {t['ours']:.4f} | {t['xmp']:.4f} | {t['openmpt']:.4f} | {t['copy']:.4f} |"]


def callgrind(command, functions):
    """Instructions of the whole process and inclusive of each function pattern."""
    out = os.path.join(results, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                          check=True, capture_output=True, text=True).stdout
    total = int(re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", text).group(1).replace(",", ""))
    found = {}
    for name, pattern in functions.items():
        costs = [int(m.group(1).replace(",", "")) for m in re.finditer(r"^\s*([\d,]+) \([^)]*\)\s+\S*:" + pattern, text, re.M)]
        found[name] = max(costs) if costs else None
    return total, found


def modules():
    folder = os.path.join(results, "modules")
    lines = subprocess.run([bench_player, "--modules", folder], check=True, capture_output=True, text=True).stdout
    return [(name, path, int(samples)) for name, path, samples in (line.split() for line in lines.splitlines())]


def machine():
    lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
    model = re.search(r"Model name:\s*(.*)", lscpu)
    versions = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\\n", "libxmp4", "libopenmpt0", "valgrind"],
                              capture_output=True, text=True).stdout.split("\n")
    compiler = subprocess.run([os.environ.get("CXX", "c++"), "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    return [
        f"- CPU: {model.group(1).strip() if model else 'unknown'}, {os.cpu_count()} cores (shared with other work while it ran)",
        f"- Date: {datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')}",
        f"- Compiler: {compiler}; Release build (-O3)",
        "- Peers and tools: " + ", ".join(v for v in versions if v),
    ]


def benchmarks(program):
    with open(os.path.join(results, program + ".json")) as f:
        return [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]


def fmt(value, digits=1):
    return "-" if value is None else f"{value:,.{digits}f}"


RECIPES = ["speaker", "single_dac", "two_dacs_mono", "two_dacs_stereo", "stereo_on_1", "sound_source",
           "sound_blaster"]


def interrupt_instructions():
    """Instructions per output sample of each recipe's composed interrupt, one interrupt per call."""
    n = 5 * OUTPUT_RATE
    per = {}
    for recipe in RECIPES:
        for mode in ("byte", "word"):
            _, found = callgrind([bench_player, "--interrupt", recipe, mode, str(n)],
                                 {"loop": r"player::RunVirtualTimer"})
            per[(recipe, mode)] = None if found["loop"] is None else found["loop"] / n
    return per


def interrupt_table(instructions_per_sample):
    rows = ["| Recipe | Addressing | Output samples per second (millions) | ns per sample | instructions per sample "
            "(callgrind) | Module, rate |",
            "|---|---|---|---|---|---|"]
    for b in benchmarks("bench_player"):
        parts = b["name"].split("/")
        if parts[0] != "SampleInterrupt" or "error_message" in b:
            continue
        per_second = b["items_per_second"]
        count = instructions_per_sample.get((parts[1], parts[2]))
        rows.append(f"| {parts[1]} | {parts[2]} | {per_second / 1e6:.1f} | {1e9 / per_second:.1f} | {fmt(count)} | "
                    f"{b.get('label', '')} |")
    return rows


def render_table():
    """In-process render loops: CPU ns per output sample and ratios."""
    per_sample = {}
    for b in benchmarks("bench_player"):
        parts = b["name"].split("/")
        if parts[0] == "Render" and "error_message" not in b:
            per_sample[(parts[2], parts[1])] = 1e9 / b["items_per_second"]
    rows = ["| Module | ours ns/sample | libxmp | libopenmpt | copy floor | libxmp / ours | libopenmpt / ours | ours / floor |",
            "|---|---|---|---|---|---|---|---|"]
    for module in sorted({m for m, _ in per_sample}):
        o, x, m, c = (per_sample.get((module, p)) for p in ("ours", "xmp", "openmpt", "copy"))
        ratio = lambda a, b: f"{a / b:.2f}" if a and b else "-"
        rows.append(f"| {module} | {fmt(o, 2)} | {fmt(x, 2)} | {fmt(m, 2)} | {fmt(c, 3)} | {ratio(x, o)} | {ratio(m, o)} | {ratio(o, c)} |")
    return rows


def volume_table():
    rows = ["| Module | Changes | Min ms | Median ms | Max ms | Median samples |", "|---|---|---|---|---|---|"]
    for b in benchmarks("bench_player"):
        if b["name"].startswith("VolumeDelay/") and "error_message" not in b:
            rows.append(f"| {b['label']} | {b['changes']:.0f} | {b['min_ms']:.1f} | {b['median_ms']:.1f} | {b['max_ms']:.1f} | "
                        f"{b['median_samples']:.0f} |")
    return rows


def other_table():
    rows = ["| Benchmark | Figure |", "|---|---|"]
    for b in benchmarks("bench_pages"):
        if "bytes_per_second" in b:
            rows.append(f"| {b['name']} ({b.get('label', '')}) | {b['bytes_per_second'] / 1e6:.1f} MB/s (CPU time) |")
        else:
            rows.append(f"| {b['name']} | {b['cpu_time']:.1f} {b['time_unit']} CPU, {b['real_time']:.1f} {b['time_unit']} wall |")
    for b in benchmarks("bench_pictures"):
        rows.append(f"| {b['name']} ({b.get('label', '')}) | {b['cpu_time']:.1f} {b['time_unit']} CPU, "
                    f"{b['real_time']:.1f} {b['time_unit']} wall |")
    for b in benchmarks("bench_audio"):
        rows.append(f"| {b['name']}: live playback at 20,000 Hz, device row {b['name'].split('/')[1]} "
                    f"({b.get('label', '')}) | "
                    f"{b['cpu_percent']:.2f} % of one core (wall clock, one second of sound per iteration) |")
    return rows


def pictures_summary():
    found = {b["name"]: b for b in benchmarks("bench_pictures")}
    jpeg, folder = found["BM_ConvertJpeg1920x1080"], found["BM_ListFolderOf1000"]
    return [f"- Converting a 1920x1080 JPEG for the picture page: {jpeg['cpu_time']:.0f} ms CPU ({jpeg['real_time']:.0f} ms "
            f"wall; the target is under 100 ms); opening a folder of 1,000 files as a made collection: "
            f"{folder['cpu_time']:.0f} ms CPU ({folder['real_time']:.0f} ms wall; the target is under 1 s)."]


LIVE_SOUND = "## Live sound through PulseAudio"


def live_sound():
    """The PulseAudio runs of scripts/pulse_underruns.py, with the renderer's run-ahead from bench_audio."""
    # Without bench_audio's results (a --live-sound run alone), the run-ahead stays unmeasured.
    audio = benchmarks("bench_audio") if os.path.exists(os.path.join(results, "bench_audio.json")) else []
    ahead = next((b for b in audio if b["name"].startswith("RunAhead")), None)
    lines = [
        LIVE_SOUND,
        "",
        "`scripts/pulse_underruns.py`: a private `pulseaudio` with a null sink, the viewer with the terminal front end in a",
        "pseudo-terminal on the demo collection (DAC on LPT1, 20,000 Hz) through SDL's pulseaudio driver, 30 s idle,",
        "30 s with `stress-ng --cpu 2` and 30 s with `stress-ng --cpu 4` (both cores busy twice over). Underruns: the",
        "server's `Implicit underrun` lines; after one the viewer reopens the device with twice the buffer, up to 200 ms",
        "(Buffer at the end: what `--verbose` said it grew to). Latencies: the largest that",
        "`pactl list sink-inputs` reported. Run-ahead: how far the machine's timer runs ahead of the callback's output",
        "(bench_audio `RunAhead`, largest of 40 changes). Total: the delay from a key to the",
        "speakers, at most buffer latency + sink latency + run-ahead (the target is at most 60 ms). The load average is",
        "the machine's at the end of the run (other work included).",
        "",
        "| Run | Buffer asked (ms) | Underruns | Buffer at the end (ms) | Buffer latency (ms) | Sink latency (ms) | "
        "Run-ahead (ms) | Total (ms) | Load average |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for stress in (0, 2, 4):
        name = "idle" if stress == 0 else f"stress-ng --cpu {stress}"
        path = os.path.join(results, f"pulse-stress{stress}.json")
        if not os.path.exists(path):
            lines.append(f"| {name} | - | not measured (pulseaudio could not start) | | | | | | |")
            continue
        with open(path) as f:
            r = json.load(f)
        when = datetime.datetime.fromtimestamp(os.path.getmtime(path), datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")
        asked = r["audio_ms"] or (f"{ahead['buffer_ms']:.0f} (default)" if ahead else "default")
        run_ahead = ahead["max_ms"] if ahead else None
        parts = (r["buffer_latency_ms"], r["sink_latency_ms"], run_ahead)
        total = sum(parts) if None not in parts else None
        at_end = r.get("grown_to_ms") or str(asked).split()[0]
        lines.append(f"| {name}, {r['seconds']:.0f} s, {when} UTC | {asked} | {r['underruns']} | {at_end} | "
                     f"{fmt(r['buffer_latency_ms'])} | "
                     f"{fmt(r['sink_latency_ms'])} | {fmt(run_ahead)} | {fmt(total)} | {r.get('load_average', '-')} |")
    return lines


def rewrite_live_sound():
    with open(output) as f:
        text = f.read()
    start = text.find(LIVE_SOUND)
    if start < 0:
        raise SystemExit(f"{output} has no '{LIVE_SOUND}' section; run scripts/bench.sh")
    end = text.find("\n## ", start + 1)
    with open(output, "w") as f:
        f.write(text[:start] + "\n".join(live_sound()) + "\n" + (text[end:] if end >= 0 else ""))


def soak():
    with open(os.path.join(results, "soak.json")) as f:
        report = json.load(f)
    lines = []
    for suite in report["testsuites"]:
        for test in suite["testsuite"]:
            verdict = "passed" if not test.get("failures") else "FAILED: " + "; ".join(
                f["failure"].splitlines()[0] for f in test["failures"])
            lines.append(f"- `{suite['name']}.{test['name']}` with VELMORA_SOAK_SECONDS=3600: {verdict}, in {test['time']}.")
    return lines


def whole_process(found):
    rows = ["| Module | Samples | ours (modrender) s | libxmp s | libopenmpt s | copy floor s | libxmp / ours | libopenmpt / ours |",
            "|---|---|---|---|---|---|---|---|"]
    ratios = {}
    for name, path, samples in found:
        t = {p: min(cpu_seconds(render_command(p, path, samples)) for _ in range(RUNS)) for p in ("ours", "xmp", "openmpt", "copy")}
        ratios[name] = t["xmp"] / t["ours"]
        rows.append(f"| {name} | {samples:,} | {t['ours']:.3f} | {t['xmp']:.3f} | {t['openmpt']:.3f} | {t['copy']:.3f} | "
                    f"{t['xmp'] / t['ours']:.2f} | {t['openmpt'] / t['ours']:.2f} |")
    return rows, ratios


def instructions(found):
    rows = ["| Module | ours whole process | ours render loop | libxmp whole | libxmp render loop | "
            "libopenmpt whole | libopenmpt render loop | copy floor whole |",
            "|---|---|---|---|---|---|---|---|"]
    loops = {}
    for name, path, samples in found:
        n = min(samples, round(CALLGRIND_SECONDS * OUTPUT_RATE))
        ours_total, ours = callgrind(render_command("ours", path, n), {"loop": r"player::RenderCaptured"})
        xmp_total, xmp = callgrind(render_command("xmp", path, n), {"loop": r"xmp_play_buffer"})
        mpt_total, mpt = callgrind(render_command("openmpt", path, n), {"loop": r"openmpt_module_read_mono"})
        copy_total, _ = callgrind(render_command("copy", path, n), {})
        per = lambda v: None if v is None else v / n
        loops[name] = per(ours["loop"])
        rows.append(f"| {name} | {fmt(per(ours_total))} | {fmt(per(ours['loop']))} | "
                    f"{fmt(per(xmp_total))} | {fmt(per(xmp['loop']))} | {fmt(per(mpt_total))} | {fmt(per(mpt['loop']))} | "
                    f"{fmt(per(copy_total), 2)} |")
    return rows, loops


def kept_part():
    try:
        with open(output) as f:
            text = f.read()
    except FileNotFoundError:
        return ""
    at = text.find(KEEP_FROM)
    return text[at:] if at >= 0 else ""


def fuzz_speed():
    """The fuzz targets' runs per CPU second (scripts/fuzz_speed.py), if measured."""
    try:
        with open(os.path.join(results, "fuzz_speed.tsv")) as f:
            rows = [line.rstrip("\n").split("\t") for line in f][1:]
    except FileNotFoundError:
        return []
    lines = [
        "## Fuzz targets, runs a second",
        "Each libFuzzer target (clang, AddressSanitizer and UndefinedBehaviorSanitizer, the libraries instrumented as",
        "well) fuzzing alone for 20 s from a copy of its kept corpus (tests/fuzz/corpus/TARGET): inputs run divided by",
        "the CPU time of its process (`scripts/fuzz_speed.py`). The aim is at least 3,000 a second for each.",
        "",
        "| Target | Runs | CPU s | Runs per CPU second |",
        "|---|---|---|---|",
    ]
    lines += [f"| `{t}` | {int(r):,} | {float(c):.1f} | {int(v):,} |" for t, r, c, v in rows]
    return lines + [""]


def main():
    found = modules()
    print("whole processes ...", flush=True)
    process_rows, speed_ratios = whole_process(found)
    startup_rows = startup(found)
    print("callgrind ...", flush=True)
    instruction_rows, loops = instructions(found)
    recipe_instructions = interrupt_instructions()
    lines = [
        "# Benchmarks",
        "",
        "Written by `scripts/bench.sh` (do not edit by hand above the fuzz campaign section); run it again to refresh.",
        "",
        "## Machine",
        *machine(),
        "",
        "## Summary",
        f"- Whole render at 20,000 Hz mono (20,223 Hz out), whole process against whole process: libxmp takes "
        f"{min(speed_ratios.values()):.2f} to {max(speed_ratios.values()):.2f} times the CPU time of modrender (median "
        f"{statistics.median(speed_ratios.values()):.2f}; the target is at least 2). Below 2: "
        f"{', '.join(n for n, r in speed_ratios.items() if r < 2) or 'none'}.",
        f"- Instructions per output sample in modrender's render loop under callgrind: {min(loops.values()):.0f} to "
        f"{max(loops.values()):.0f} (median {statistics.median(loops.values()):.0f}; the target is at most 35). Above 35: "
        f"{', '.join(n for n, v in loops.items() if v > 35) or 'none'}.",
        *pictures_summary(),
        "",
        "## Whole render against the peers, whole process",
        f"CPU time (user + system, best of {RUNS}) of one process that loads the module and renders the given number of",
        "output samples at 20,223 Hz mono: `modrender --seconds S` (our path), and `peer_xmp`, `peer_openmpt` and",
        "`peer_copy MODULE SAMPLES` (bench/peer_render.cpp: libxmp with nearest interpolation and 8-bit mono output;",
        "libopenmpt with interpolation filter length 1, 16-bit mono; the copy floor moves the same number of output",
        "bytes). Each peer's process loads only its own library (peer_xmp and peer_copy use the C library only);",
        "modrender is linked with the C++ runtime built in. The sample count is the song's length as our player plays",
        "it (song-end mode 0), at most 300 s. A ratio above 1 means ours is faster.",
        "",
        *process_rows,
        "",
        "What each process costs before its render (one output sample, seconds), with `/bin/true` for the machine's",
        "own cost of a process:",
        "",
        *startup_rows,
        "",
        "## Instructions per output sample (callgrind)",
        f"The first {CALLGRIND_SECONDS} s of each module. Render loop: inclusive cost of `player::RenderCaptured` (ours: the",
        "stretches between events mixed in one loop, the events through the composed interrupt), `xmp_play_buffer`,",
        "`openmpt_module_read_mono`.",
        "",
        *instruction_rows,
        "",
        "## Render loop in process (Google Benchmark)",
        "The same renders inside one process (`bench_player`, `Render/...`), CPU ns per output sample, load included.",
        "",
        *render_table(),
        "",
        "## The sample interrupt of each device recipe",
        "The handler that start of playback composes for the device, run as the timer runs it (one call per output",
        "sample), on a machine that has the device. Port writes go through the emulated port bus and its devices. The",
        "instructions are callgrind's count of 5 s of interrupts (`bench_player --interrupt RECIPE MODE SAMPLES`), one",
        "call each, not in stretches as modrender renders.",
        "",
        *interrupt_table(recipe_instructions),
        "",
        "## Delay from a volume change to its sound",
        "On the virtual timer: all four track volumes from 255 to 128 every 3 s of the first 60 s of the song; the delay is",
        "from the change to the first output sample that differs from a render without it. A track volume takes effect",
        "at the channel's next volume event (a cell with a sample number, or C, A, 5, 6, 7, EA, EB, EC), so the delay is",
        "the wait for the next such event on any sounding channel. A change not heard within 20 s counts as 20 s. Live",
        "sound adds the sound server's latency and the timer's run-ahead (next section).",
        "",
        *volume_table(),
        "",
        *live_sound(),
        "",
        "## Soak",
        "An hour of emulated playback of a looping module on the virtual clock through the machine's timer (DAC on",
        "LPT1, 20,000 Hz): checked every 10 s that the clock ticks passed on are interrupts / ChainReload and the",
        "sequencer's ticks, rows and countdown are exactly the counted interrupts / SamplesPerTick, that the",
        "interrupts keep pace with the timer's clock within one period, that the DOS pool's free memory stays the",
        "same while it plays and comes back after the stop, and that the resident set grows by at most 2 MiB.",
        "The test script runs the same test for 60 s of emulated time.",
        "",
        *soak(),
        "",
        "## Pictures, pages, start-up and live playback",
        "",
        *other_table(),
        "",
        *fuzz_speed(),
    ]
    kept = kept_part()
    with open(output, "w") as f:
        f.write("\n".join(lines) + ("\n" + kept if kept else ""))


if sys.argv[4:] == ["--live-sound"]:
    rewrite_live_sound()
else:
    main()
