#!/usr/bin/env python3
"""The documents against the programs.

   docs_test.py options SOURCE_DIR VELMORA MODRENDER VELMORA_COLLECT
       every option a program's --help prints is in its manual page and in the
       README (modrender's in docs/modrender.md, which the README points to);
       every VELMORA_* variable the sources read is in velmora(1) and the README.
   docs_test.py screenshots SOURCE_DIR SCREENSHOT DEMO_DIR
       each README screenshot listed in docs/screenshots/shots.txt is, pixel
       for pixel, what tools/screenshot draws of the same key script now
       (remake them with scripts/screenshots.sh).
   docs_test.py architecture SOURCE_DIR
       every file or folder docs/ARCHITECTURE.md or a room's README names is in
       the tree, and each room's sources include only what its README's "May
       include" allows, with no allowed room left unused."""
import glob
import os
import re
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")


def words_of(text):
    return set(OPTION.findall(text))


def man_text(path):
    with open(path) as f:
        return f.read().replace("\\-", "-")


def read(path):
    with open(path) as f:
        return f.read()


def check_options(source, programs):
    failures = []
    readme = read(os.path.join(source, "README.md"))
    for name, binary, elsewhere in programs:
        shown = subprocess.run([binary, "--help"], capture_output=True, text=True, check=True).stdout
        options = words_of(shown)
        if not options:
            failures.append(f"{name} --help shows no option")
        documents = {f"docs/man/{name}.1": man_text(os.path.join(source, "docs", "man", f"{name}.1")),
                     elsewhere: read(os.path.join(source, elsewhere))}
        for document, text in documents.items():
            for option in sorted(options - words_of(text)):
                failures.append(f"{name} {option}: shown by --help, missing from {document}")
    variables = set()
    for folder in ("app", "display", "player", "pc", "host", "tools"):
        for root, _, files in os.walk(os.path.join(source, folder)):
            for file in files:
                if file.endswith((".cpp", ".h")):
                    variables |= set(re.findall(r'"(VELMORA_[A-Z0-9_]+)"', read(os.path.join(root, file))))
    if len(variables) < 5:
        failures.append(f"found only {sorted(variables)} in the sources: is the search still right?")
    man = man_text(os.path.join(source, "docs", "man", "velmora.1"))
    for variable in sorted(variables):
        for document, text in (("docs/man/velmora.1", man), ("README.md", readme)):
            if not re.search(rf"\b{variable}\b", text):
                failures.append(f"{variable}: read by the program, missing from {document}")
    print(f"{len(programs)} programs, {len(variables)} variables checked")
    return failures


def ppm_pixels(data):
    """(width, height, pixel bytes) of a binary PPM."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"not an 8-bit P6 picture: {fields}")
    return int(fields[1]), int(fields[2]), data[at + 1:]


def check_screenshots(source, screenshot, demo):
    failures = []
    folder = os.path.join(source, "docs", "screenshots")
    shots = [line.rstrip("\n").split("|", 1) for line in read(os.path.join(folder, "shots.txt")).splitlines(True)
             if line.strip() and not line.startswith("#")]
    with tempfile.TemporaryDirectory() as scratch:
        for name, keys in shots:
            drawn_path = os.path.join(scratch, name + ".ppm")
            subprocess.run([screenshot, drawn_path, keys], cwd=demo, check=True, stdout=subprocess.DEVNULL)
            with open(drawn_path, "rb") as f:
                drawn = ppm_pixels(f.read())
            kept = ppm_pixels(subprocess.run(["pngtopnm", os.path.join(folder, name + ".png")],
                                             capture_output=True, check=True).stdout)
            if drawn[:2] != kept[:2]:
                failures.append(f"{name}.png is {kept[0]}x{kept[1]}, the program draws {drawn[0]}x{drawn[1]}")
            elif drawn[2] != kept[2]:
                differ = sum(1 for i in range(0, len(drawn[2]), 3) if drawn[2][i:i + 3] != kept[2][i:i + 3])
                failures.append(f"{name}.png: {differ} pixels differ from what the program draws "
                                f"(scripts/screenshots.sh remakes it)")
    print(f"{len(shots)} screenshots compared")
    return failures


# The rooms with a README that says what they may include.
ROOMS = ("formats", "pc", "art", "player", "display", "app", "collect", "host", "tools")
NAMED = re.compile(r"`([^`\s]+)`")
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def named_paths(text):
    """The backquoted names of files and folders: with a slash, or ending in .cpp or .h."""
    for name in NAMED.findall(text):
        name = name.rstrip(".,;:")
        if "<" in name or "://" in name or name.startswith(("-", "$")) or "=" in name:
            continue
        if "/" in name or name.endswith((".cpp", ".h")):
            yield name


def path_exists(source, base, name):
    candidates = [name] if name.startswith(ROOMS + ("docs/", "tests/", "scripts/", "demo/", "packaging/", "bench/")) \
        else [os.path.join(base, name), name]
    for candidate in candidates:
        full = os.path.join(source, candidate.rstrip("/"))
        matches = glob.glob(full) + glob.glob(full + ".cpp") + glob.glob(full + ".h")
        # A bare file name (look_back.cpp) may lie anywhere in the room.
        if "/" not in name:
            matches += glob.glob(os.path.join(source, base, "**", name), recursive=True)
        if matches:
            return True
    return False


def room_sources(source, room):
    for root, _, files in os.walk(os.path.join(source, room)):
        for file in files:
            if file.endswith((".cpp", ".h")):
                yield os.path.join(root, file)


def may_include(readme):
    """The prefixes a README's "May include:" paragraph allows."""
    match = re.search(r"May include:(.*?)(?:\n\n|$)", readme, re.S)
    if not match:
        return None
    return [name for name in NAMED.findall(match.group(1)) if "/" in name]


def check_architecture(source):
    failures = []
    documents = {"docs/ARCHITECTURE.md": ""}
    documents.update({f"{room}/README.md": room for room in ROOMS})
    for document, base in documents.items():
        text = read(os.path.join(source, document))
        for name in named_paths(text):
            if not path_exists(source, base, name):
                failures.append(f"{document} names {name}, which the tree does not have")
    for room in ROOMS:
        allowed = may_include(read(os.path.join(source, room, "README.md")))
        if allowed is None:
            failures.append(f"{room}/README.md says nothing of what the room may include")
            continue
        # A rule without a room's name is a folder of this room.
        allowed = [a if a.startswith(ROOMS) else f"{room}/{a}" for a in allowed]
        used = set()
        for path in room_sources(source, room):
            for included in INCLUDE.findall(read(path)):
                rule = next((a for a in allowed if included == a or included.startswith(a.rstrip("/") + "/")
                             or (a.endswith("/") and included.startswith(a))), None)
                if rule is None:
                    failures.append(f"{os.path.relpath(path, source)} includes {included}, "
                                    f"which {room}/README.md does not allow")
                else:
                    used.add(rule)
        for rule in allowed:
            if rule not in used and not rule.startswith(room + "/"):
                failures.append(f"{room}/README.md allows {rule}, which the room never includes")
    # The host's core floor, as its README says: portable, under every other room of host/.
    for path in room_sources(source, "host/core"):
        text = read(path)
        for included in INCLUDE.findall(text):
            if included.startswith("host/") and not included.startswith("host/core/"):
                failures.append(f"{os.path.relpath(path, source)} includes {included}, above the host's core")
        for library in re.findall(r"^#include <(SDL[^>]*|chafa[^>]*|pty\.h|Magick[^>]*|emscripten[^>]*)>", text, re.M):
            failures.append(f"{os.path.relpath(path, source)} includes <{library}>, which the host's core does without")
    print(f"{len(documents)} documents and {len(ROOMS)} rooms checked")
    return failures


def main(argv):
    mode, source = argv[1], os.path.abspath(argv[2])
    argv = argv[:3] + [os.path.abspath(a) for a in argv[3:]]
    if mode == "options":
        velmora, modrender, collect = argv[3:6]
        failures = check_options(source, [("velmora", velmora, "README.md"),
                                          ("velmora-collect", collect, "README.md"),
                                          ("modrender", modrender, "docs/modrender.md")])
    elif mode == "architecture":
        failures = check_architecture(source)
    elif mode == "screenshots":
        failures = check_screenshots(source, argv[3], argv[4])
    else:
        raise SystemExit(f"unknown mode {mode}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
