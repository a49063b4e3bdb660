#!/usr/bin/env python3
"""A pack read in place: a generated 200-entry ZIP opened by `velmora PACK` to
the device menu (headless; goal under 1 s), and the whole pack unpacked by
`velmora-collect --dry-run PACK` next to `unzip -p PACK` (goal: within 1.5
times). Best of 7 wall times each.

    bench/bench_packs.py BUILD_DIR    (velmora, velmora-collect and demo/ in it)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

RUNS = 7


def ansi_page(rng, rows):
    """A page of colours and blocks that packs about as real art does."""
    out = bytearray(b"\x1b[0m\x1b[2J")
    for _ in range(rows):
        for _ in range(rng.randrange(4, 12)):
            out += b"\x1b[%d;%dm" % (rng.choice((0, 1)), rng.randrange(30, 38))
            out += bytes(rng.choice(b"\xb0\xb1\xb2\xdb\xdc\xdf ") for _ in range(rng.randrange(3, 12)))
        out += b"\r\n"
    return bytes(out)


def make_pack(demo, path):
    rng = random.Random(35)
    pictures = [f for f in sorted(os.listdir(demo)) if f.endswith(".PCX")]
    modules = [f for f in sorted(os.listdir(demo)) if f.endswith(".MOD")]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as pack:
        pack.writestr("FILE_ID.DIZ", "Bench pack of 200 entries\r\n")
        for i in range(160):
            pack.writestr(f"PAGE{i:03d}.ANS", ansi_page(rng, rng.randrange(25, 2000)))
        for i in range(30):
            with open(os.path.join(demo, pictures[i % len(pictures)]), "rb") as f:
                pack.writestr(f"PIC{i:03d}.PCX", f.read())
        for i in range(9):
            with open(os.path.join(demo, modules[i % len(modules)]), "rb") as f:
                pack.writestr(f"TUNE{i}.MOD", f.read())


def best(command, **kwargs):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        times.append(time.perf_counter() - start)
    return min(times)


def main(build):
    velmora = os.path.join(build, "host", "velmora")
    collect = os.path.join(build, "tools", "velmora-collect")
    with tempfile.TemporaryDirectory() as scratch:
        pack = os.path.join(scratch, "pack.zip")
        make_pack(os.path.join(build, "demo"), pack)
        with zipfile.ZipFile(pack) as z:
            entries = len(z.infolist())
            unpacked = sum(i.file_size for i in z.infolist())
        folder = os.path.join(scratch, "folder")
        with zipfile.ZipFile(pack) as z:
            z.extractall(folder)
        menu = dict(os.environ, VELMORA_FRONTEND="headless", VELMORA_KEYS="ESC")
        opened = best([velmora, pack], env=menu)
        opened_folder = best([velmora, folder], env=menu)
        ours = best([collect, "--dry-run", pack])
        start_up = best([collect, "--version"])
        unzip = best(["sh", "-c", 'unzip -p "$1" >/dev/null', "sh", pack])
        mib = unpacked / (1 << 20)
        print(f"pack: {entries} entries, {os.path.getsize(pack) / (1 << 20):.1f} MiB packed, {mib:.1f} MiB unpacked")
        print(f"velmora PACK to the device menu: {opened * 1000:.0f} ms (goal under 1000 ms); "
              f"the same files as a folder: {opened_folder * 1000:.0f} ms")
        print(f"velmora-collect --dry-run PACK: {ours * 1000:.0f} ms ({mib / ours:.0f} MiB/s; "
              f"{start_up * 1000:.0f} ms of it the process's start, --version); "
              f"unzip -p PACK: {unzip * 1000:.0f} ms ({mib / unzip:.0f} MiB/s); ratio {ours / unzip:.2f} (goal at most 1.5)")


if __name__ == "__main__":
    if len(sys.argv) != 2 or not shutil.which("unzip"):
        sys.exit(__doc__)
    main(sys.argv[1])
