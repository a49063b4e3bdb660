"""Folders for the web page's tests and benchmarks, made of the demo site's
own files: one of pictures the viewer shows only converted, one of 500 files,
one with a page taller than a canvas may be."""
import os
import shutil
import subprocess

BIG_ENTRIES, BIG_MODULES = 490, 10  # 200 listed, 290 past the catalogue, 10 modules


def picture_folder(source, folder):
    """PLASMA.PCX as a GIF, a PNG at another size and a JPEG, beside a page
    and a module: the list and each picture as `velmora FOLDER` shows them."""
    os.makedirs(folder)
    plasma = os.path.join(source, "PLASMA.PCX")
    for name, args in (("sunset.gif", []), ("Hills at Night.png", ["-resize", "400x300!"]),
                       ("photo.jpg", ["-resize", "640x400!"])):
        subprocess.run(["gm", "convert", plasma, *args, os.path.join(folder, name)], check=True)
    for name in ("WELCOME.ANS", "VELMORA.MOD"):
        shutil.copyfile(os.path.join(source, name), os.path.join(folder, name))


def big_folder(source, folder):
    """500 files of 17 MB: pages and pictures of the demo's own in turn
    (ITEM000.ANS, ITEM001.PCX, ...), and modules."""
    os.makedirs(folder)
    page = open(os.path.join(source, "WELCOME.ANS"), "rb").read()
    picture = open(os.path.join(source, "PLASMA.PCX"), "rb").read()
    module = open(os.path.join(source, "VELMORA.MOD"), "rb").read()
    for i in range(BIG_ENTRIES):
        open(os.path.join(folder, f"ITEM{i:03d}.{'PCX' if i % 2 else 'ANS'}"), "wb").write(picture if i % 2 else page)
    for i in range(BIG_MODULES):
        open(os.path.join(folder, f"TUNE{i:02d}.MOD"), "wb").write(module)


def tall_folder(source, folder, lines):
    """One ANSI page of `lines` numbered lines, beside a module."""
    os.makedirs(folder)
    shutil.copyfile(os.path.join(source, "VELMORA.MOD"), os.path.join(folder, "VELMORA.MOD"))
    text = "".join(f"\x1b[{31 + i % 7}mline {i + 1} of {lines}\r\n" for i in range(lines))
    open(os.path.join(folder, "TALL.ANS"), "wb").write(text.encode())


def make_site(tool, folder, site):
    """velmora-web FOLDER SITE; its report on standard error."""
    done = subprocess.run([tool, folder, site], capture_output=True, text=True, check=True)
    return done.stderr
