#!/usr/bin/env python3
"""The demo collection's web page in headless Chromium.

  web_page_test.py screens|audio SITE SCREENSHOT MODRENDER VELMORA DEMO

screens: for each key script the page's screen (with the cursor and blinking
text shown) must equal, pixel for pixel, what tools/screenshot draws of a
headless run of the native program with the same keys; a program entry says
on the page that it cannot run, and the list is back at once; ESC
ends the viewer and the page says so, as it says why a bad key script
stops it; a folder without catalogue and playlist (velmora-web beside SITE)
shows the list that `velmora FOLDER` makes of it, a name that is not UTF-8
among it; a GIF, a PNG and a JPEG are listed and shown as `velmora FOLDER`
shows them (tools/screenshot FOLDER), pixel for pixel; a 500-file site at
20 Mbit/s and 100 ms shows a loading bar with the count and the device menu
before the rest is in, says once that 290 files are not listed, and opens an
entry whose file is still on its way once it comes; the page asks for no animation frame while nothing on the screen
changes, and blinking text blinks at the VGA's rate; the browser's own keys
(F5, Ctrl+R, zoom, find, F11) are not cancelled; every way the page can fail
to start (opened as a file, a missing program file, list or font, a bad
address) is said on the page, and the site's 8x8 and 8x14 fonts come after the
start (held back or missing, the page starts all the same), and a missing collection file ends only the
entry that opens it, with the desktop's run-time error; on a laptop at 125 %
text and pictures fill one 4:3 box; on a portrait phone (touch, 390x844) the
whole screen shows with the key bar below it, and taps alone go from the
device menu into the list and open an entry; velmora-web
refuses a folder of other files unless --force and replaces its own site
cleanly; the page has an icon; the text screen is mirrored
for screen readers; while a tall page waits for its key, the wheel looks back
to its top and a swipe up comes forth, with the mark, and the next key goes to
the program and the live screen; the Whole piece button shows the page as one
tall picture from its first line, a piece of the whole 2,000-line history in
canvases small enough for every browser.
audio: the page's sound plays through its AudioWorklet (127.0.0.1 is a
secure context), and the first second of what the renderer pulled from the
machine for it must be byte for byte what `modrender --device` renders of the
first playlist module through the same device; so too through the
ScriptProcessorNode the page falls back on in a browser without AudioWorklet.
Exits 77 (skipped) where Chromium or the built site is missing."""
import base64
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import sites  # noqa: E402

SKIP = 77
START = "S,ENTER,SPACE,wait:3000"  # Sound Blaster, 10,000 Hz, a key ends the logo
SCREENS = [
    ("device menu", ""),
    ("main list", START),
    ("help", START + ",?"),
    ("picture", START + ",DOWN,ENTER"),
    ("ANSI page", START + ",ENTER"),
    ("tall page looked back", START + ",DOWN,DOWN,DOWN,DOWN,ENTER,wait:1000" + ",SPGUP" * 9),
]
TALL = START + ",DOWN,DOWN,DOWN,DOWN,ENTER"  # SCROLL.ANS, 123 lines


def decode_png(data):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG, not interlaced."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgb = bytearray()
    for line in rows:
        for x in range(width):
            rgb += line[x * bpp:x * bpp + 3]
    return width, height, bytes(rgb)


def read_ppm(path):
    data = open(path, "rb").read()
    magic, width, height, maxval, rest = data.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    return int(width), int(height), rest[:int(width) * int(height) * 3]


def page_url(server, keys):
    return f"http://127.0.0.1:{server.port}/index.html#keys=" + urllib.parse.quote(keys, safe=",:")


def wait_for_start(browser):
    if not browser.wait_for("window.velmora && velmora.running()", 20):
        raise AssertionError(f"the page did not start: {browser.evaluate('window.velmora && velmora.ended()')}")


def check_screens(browser, server, screenshot, demo, scratch):
    failures = []
    for name, keys in SCREENS:
        expected_path = os.path.join(scratch, "expected.ppm")
        subprocess.run([screenshot, expected_path, keys], cwd=demo, check=True, stdout=subprocess.DEVNULL)
        expected = read_ppm(expected_path)
        browser.navigate(page_url(server, keys))
        wait_for_start(browser)
        if not browser.wait_for("velmora.idleMs() > 300", 30):
            failures.append(f"{name}: the page never waited for a key after the script ({browser.evaluate('velmora.ended()')})")
            continue
        png = base64.b64decode(browser.evaluate("velmora.snapshot()").split(",", 1)[1])
        got = decode_png(png)
        if got[:2] != expected[:2]:
            failures.append(f"{name}: the page shows {got[0]}x{got[1]}, the native run {expected[0]}x{expected[1]}")
            continue
        differing = sum(1 for i in range(0, len(got[2]), 3) if got[2][i:i + 3] != expected[2][i:i + 3])
        print(f"{name}: {got[0]}x{got[1]}, {differing} pixels differ")
        if differing:
            keep = os.path.join(tempfile.gettempdir(), "velmora-web-" + name.replace(" ", "-") + ".png")
            open(keep, "wb").write(png)
            failures.append(f"{name}: {differing} pixels differ from the native screenshot (page's screen: {keep})")
    return failures


# Counts the page's requests for an animation frame from now on.
COUNT_FRAMES = ("window.frameRequests = 0; if (!window.countingFrames) { window.countingFrames = true;"
                " const request = window.requestAnimationFrame.bind(window);"
                " window.requestAnimationFrame = (f) => { ++window.frameRequests; return request(f); }; } true")

# Samples a stretch of the canvas every 10 ms for `ms`: [time, whether anything but the first pixel's colour shows].
SAMPLE_LIT = """new Promise((resolve) => {
  const ctx = document.getElementById("screen").getContext("2d");
  const samples = [], start = performance.now();
  const id = setInterval(() => {
    const d = ctx.getImageData(%d, %d, %d, %d).data;
    let lit = false;
    for (let i = 4; i < d.length && !lit; i += 4) lit = d[i] !== d[0] || d[i + 1] !== d[1] || d[i + 2] !== d[2];
    const t = performance.now() - start;
    samples.push([t, lit]);
    if (t > %d) { clearInterval(id); resolve(samples); }
  }, 10);
})"""

BLINK_HALF_MS = 16 * 1000 / 70  # blinking text: 16 of the VGA's 70 frames a second on, 16 off


def check_quiet_and_blink(browser, server):
    """At the device menu nothing changes and nothing blinks: the page asks for
    no animation frame at all. On the colours page one line blinks: it is on
    and off for 16 VGA frames each, and the page asks for a frame about once
    per blink edge, not at the display's rate."""
    failures = []
    browser.navigate(page_url(server, ""))
    wait_for_start(browser)
    if not browser.wait_for("velmora.idleMs() > 500", 30):
        return ["quiet page: the device menu never waited for a key"]
    browser.evaluate(COUNT_FRAMES)
    time.sleep(1.5)
    requests = browser.evaluate("window.frameRequests")
    print(f"device menu: {requests} animation frames asked for in 1.5 s")
    if requests > 1:
        failures.append(f"quiet page: {requests} animation frames asked for in 1.5 s at the still device menu")
    # COLOURS.ANS, the tenth entry; its line 20 blinks (columns 5 to 21).
    browser.navigate(page_url(server, START + "," + ",".join(["DOWN"] * 9) + ",ENTER"))
    wait_for_start(browser)
    if not browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('This line blinks')", 30):
        return failures + ["blink: the colours page did not show"]
    browser.evaluate(COUNT_FRAMES)
    samples = browser.evaluate(SAMPLE_LIT % (4 * 9, 19 * 16, 17 * 9, 16, 2000))
    requests = browser.evaluate("window.frameRequests")
    edges = [t for (t, lit), (_, before) in zip(samples[1:], samples) if lit != before]
    halves = [b - a for a, b in zip(edges, edges[1:])]
    print(f"blink: {len(edges)} edges in 2 s, {requests} animation frames; half periods (ms): "
          + ", ".join(f"{h:.0f}" for h in halves))
    if len(edges) < 6 or any(abs(h - BLINK_HALF_MS) > 50 for h in halves):
        failures.append(f"blink: edges at {[round(t) for t in edges]} ms, not every {BLINK_HALF_MS:.0f} ms")
    if requests > 2 * len(edges) + 3:
        failures.append(f"blink: {requests} animation frames for {len(edges)} blink edges")
    return failures


def press(browser, code, key):
    for kind in ("keyDown", "keyUp"):
        text = key if kind == "keyDown" and len(key) == 1 else ""  # a named key (PageDown) types nothing
        browser.call("Input.dispatchKeyEvent", type=kind, code=code, key=key, text=text)


def check_program_entry(browser, server, screenshot, demo, scratch):
    """A program entry cannot run in the page: the page says so in one line
    and the list is back at once, as before the entry was opened; so too the
    DOS shell."""
    on_hello = START + ",DOWN,DOWN,DOWN,DOWN,DOWN"
    browser.navigate(page_url(server, on_hello + ",ENTER"))
    wait_for_start(browser)
    if not browser.wait_for("velmora.idleMs() > 300", 30):
        return ["program entry: the page never waited for a key"]
    failures = []
    said = browser.evaluate("document.getElementById('notice').textContent")
    if said != "HELLO is a program: a web browser cannot run programs.":
        failures.append(f"program entry: the page says {said!r}")
    expected_path = os.path.join(scratch, "expected.ppm")
    subprocess.run([screenshot, expected_path, on_hello], cwd=demo, check=True, stdout=subprocess.DEVNULL)
    expected = read_ppm(expected_path)
    got = decode_png(base64.b64decode(browser.evaluate("velmora.snapshot()").split(",", 1)[1]))
    if got != expected:
        failures.append("program entry: the page does not show the list as before:\n" + browser.evaluate("velmora.text()"))
    # The DOS shell (S, then YES to stop the music): said too, and the list is back.
    browser.navigate(page_url(server, START + ",S,ENTER"))
    wait_for_start(browser)
    shell = browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('Catalogue') && "
                             "document.getElementById('notice').textContent", 30)
    if shell != "The DOS shell cannot run in a web browser.":
        failures.append(f"program entry: after the shell the page says {shell!r}:\n" + browser.evaluate("velmora.text()"))
    print(f"program entry: the page says {said!r}, for the shell {shell!r}; {len(failures)} failures")
    return failures


def ascii_rows(text):
    return ["".join(c if " " <= c <= "~" else "?" for c in row) for row in text.split("\n")[:25]]


def check_made_collection(browser, velmora, scratch):
    """A folder without catalogue or playlist: the page makes them as
    `velmora FOLDER` does, long names under their DOS aliases."""
    folder = os.path.join(scratch, "own")
    os.makedirs(folder)
    demo_site = os.path.join(browser.site, "collection")
    # A name that is not UTF-8 is listed under its alias as on the desktop.
    for source, name in (("WELCOME.ANS", b"welcome.ans"), ("PLASMA.PCX", b"Sunset over the hills.pcx"),
                         ("VELMORA.MOD", b"tune.mod"), ("WELCOME.ANS", b"caf\xe9 page.ans")):
        with open(os.path.join(demo_site, source), "rb") as f, open(os.path.join(os.fsencode(folder), name), "wb") as out:
            out.write(f.read())
    site = os.path.join(scratch, "own-site")
    subprocess.run([os.path.join(os.path.dirname(browser.site), "velmora-web"), folder, site], check=True,
                   stdout=subprocess.DEVNULL)
    screen = os.path.join(scratch, "own-screen.txt")
    env = dict(os.environ, VELMORA_FRONTEND="headless", VELMORA_KEYS=START, VELMORA_SCREEN=screen)
    subprocess.run([velmora, folder], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    expected = ascii_rows(open(screen, encoding="utf-8").read())
    server = cdp.StaticServer(site)
    try:
        browser.navigate(page_url(server, START))
        wait_for_start(browser)
        if not browser.wait_for("velmora.idleMs() > 300", 30):
            return ["made collection: the page never waited for a key"]
        got = ascii_rows(browser.evaluate("velmora.text()"))
    finally:
        server.close()
    shown = "\n".join(got)
    print(f"made collection: {'the same list' if got == expected else 'a different list'} as velmora FOLDER")
    if got != expected or "SUNSET~1.PCX" not in shown or "CAFPAGE.ANS" not in shown:
        return ["made collection: the page's list differs from velmora FOLDER's:\n" + shown + "\n---\n" +
                "\n".join(expected)]
    return []


def catalogue_names(site):
    """The names of the site's catalogue, in its order."""
    data = open(os.path.join(site, "collection", "VLMVIEW.DAT"), "rb").read()
    return [line[:12].decode("latin-1").strip() for line in data.split(b"\r\n") if line.strip()]


def same_as_desktop(browser, screenshot, folder, keys, scratch):
    """The page's screen after `keys` against tools/screenshot's of `velmora
    FOLDER`: the count of differing pixels, or a reason it cannot be compared."""
    expected_path = os.path.join(scratch, "expected.ppm")
    subprocess.run([screenshot, expected_path, keys, folder], check=True, stdout=subprocess.DEVNULL)
    expected = read_ppm(expected_path)
    got = decode_png(base64.b64decode(browser.evaluate("velmora.snapshot()").split(",", 1)[1]))
    if got[:2] != expected[:2]:
        return f"{got[0]}x{got[1]}, not {expected[0]}x{expected[1]}"
    return sum(1 for i in range(0, len(got[2]), 3) if got[2][i:i + 3] != expected[2][i:i + 3])


def check_pictures(browser, screenshot, scratch):
    """A folder of a GIF, a PNG and a JPEG: velmora-web converts them, and the
    page lists and shows each as `velmora FOLDER` does, pixel for pixel."""
    folder, site = os.path.join(scratch, "pictures"), os.path.join(scratch, "pictures-site")
    sites.picture_folder(os.path.join(browser.site, "collection"), folder)
    report = sites.make_site(os.path.join(os.path.dirname(browser.site), "velmora-web"), folder, site)
    names = catalogue_names(site)
    failures = [f"pictures: velmora-web left something out: {report}"] if "skipped" in report else []
    server = cdp.StaticServer(site)
    try:
        for index, name in [(-1, "the list")] + [(i, n) for i, n in enumerate(names) if n[-4:] in (".GIF", ".PNG", ".JPG")]:
            keys = START + "".join([",DOWN"] * index) + (",ENTER" if index >= 0 else "")
            browser.navigate(page_url(server, keys))
            wait_for_start(browser)
            browser.wait_for("velmora.idleMs() > 300", 30)
            differ = same_as_desktop(browser, screenshot, folder, keys, scratch)
            print(f"pictures: {name}: {differ} pixels differ from velmora FOLDER")
            if differ != 0:
                failures.append(f"pictures: {name} on the page differs from velmora FOLDER: {differ}")
    finally:
        server.close()
    if len([n for n in names if n[-4:] in (".GIF", ".PNG", ".JPG")]) != 3:
        failures.append(f"pictures: the list is {names}, not the three pictures and more")
    return failures


# Every text the loading line showed, from the page's first moment.
RECORD_LOADING = """window.loadingSeen = [];
new MutationObserver(() => {
  const box = document.getElementById("loading");
  if (box && !box.hidden) window.loadingSeen.push(box.textContent);
}).observe(document, {subtree: true, childList: true, characterData: true, attributes: true});"""


def check_big_site(browser, screenshot, scratch):
    """500 files at 20 Mbit/s and 100 ms: the page shows a loading bar with
    the count, says once that 290 files are past the catalogue, shows the
    device menu before the rest is in, and an entry whose file is still on
    its way opens once it arrives, as `velmora FOLDER` shows it."""
    folder, site = os.path.join(scratch, "many"), os.path.join(scratch, "many-site")
    sites.big_folder(os.path.join(browser.site, "collection"), folder)
    report = sites.make_site(os.path.join(os.path.dirname(browser.site), "velmora-web"), folder, site)
    listing = json.load(open(os.path.join(site, "collection.json")))
    failures = []
    if "290 more files are past the catalogue's 200 entries" not in report or len(listing["files"]) != 212:
        failures.append(f"big site: velmora-web did not report the 290 files: {report[-300:]!r}, "
                        f"{len(listing['files'])} files")
    last = catalogue_names(site)[199]
    keys = START + ",DOWN" * 199 + ",ENTER"
    # The device menu stays two seconds, for the test to see it.
    server = cdp.StaticServer(site, slow={"collection/" + last: 8})
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_LOADING)["identifier"]
    browser.throttle(20, 100)
    try:
        browser.navigate(page_url(server, "wait:2000," + keys))
        menu = browser.wait_for("window.velmora && velmora.running() && velmora.text().includes('Sound Device') && "
                                "[performance.now(), document.getElementById('loading').hidden]", 20)
        note = browser.evaluate("document.getElementById('note').textContent")
        opened = browser.wait_for("velmora.idleMs() > 300 && document.getElementById('screen').width === 320", 40)
        browser.throttle(None, 0)
        done = browser.wait_for("document.getElementById('loading').hidden", 20)
        seen = browser.evaluate("window.loadingSeen")
        ended = browser.evaluate("velmora.ended()")
        differ = same_as_desktop(browser, screenshot, folder, keys, scratch) if opened else "not opened"
    finally:
        browser.throttle(None, 0)
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
        server.close()
    counts = sorted({t for t in seen if t.startswith("Loading files: ")})
    print(f"big site: device menu after {menu[0]:.0f} ms at 20 Mbit/s, 100 ms, the rest still loading: {not menu[1]};"
          f" loading texts seen: {len(counts)} ({counts[:1]} .. {counts[-1:]}); note {note!r};"
          f" {last} opened after its file came: {differ} pixels differ from velmora FOLDER" if menu else
          "big site: no device menu")
    if not menu or menu[1]:
        failures.append(f"big site: the device menu did not show while the rest loaded: {menu}")
    partial = [t for t in counts if re.match(r"Loading files: (\d+) of 212, [\d,]+ of [\d,]+ KB$", t)
               and not t.startswith("Loading files: 212 ")]
    if not partial or not done:
        failures.append(f"big site: no loading bar with the count, or it stayed: {counts}, hidden at the end {done}")
    if note != "290 more files are past the catalogue's 200 entries, not listed.":
        failures.append(f"big site: the page does not say that 290 files are not listed: {note!r}")
    if differ != 0 or ended:
        failures.append(f"big site: {last}, still loading when opened, shows {differ} (ended {ended})")
    return failures


def check_end(browser, server):
    """ESC ends the viewer as on the desktop, and the page says so."""
    browser.navigate(page_url(server, START + ",ESC"))
    wait_for_start(browser)
    ended = browser.wait_for("velmora.ended()", 20)
    shown = browser.evaluate("getComputedStyle(document.getElementById('ended')).display !== 'none' && "
                             "document.getElementById('ended-text').textContent")
    print(f"ESC: ended {ended}, the page says {shown!r}")
    failures = []
    if not ended or ended["code"] != 1 or shown != "The viewer has ended.":
        failures.append(f"ESC: the viewer ended with {ended}, the page shows {shown!r}")
    # A key script that cannot be understood: the page says why.
    browser.navigate(page_url(server, "S,NOKEY"))
    ended = browser.wait_for("window.velmora && velmora.ended()", 20)
    shown = browser.evaluate("document.getElementById('ended-text').textContent + ' ' + "
                             "document.getElementById('ended-report').textContent")
    print(f"bad key script: the page says {shown!r}")
    if not ended or ended["code"] != 2 or not shown.startswith(
            "The viewer could not start. The address #keys=S,NOKEY has the unknown key 'NOKEY'."):
        failures.append(f"bad key script: ended with {ended}, the page shows {shown!r}")
    return failures


# Keys the browser keeps (reload, zoom, find, full screen), and keys the viewer takes.
BROWSER_KEYS = [("F5", "F5", False), ("F11", "F11", False), ("KeyR", "r", True), ("KeyF", "f", True),
                ("Equal", "=", True), ("Minus", "-", True), ("Digit0", "0", True), ("NumpadAdd", "+", True),
                ("NumpadSubtract", "-", True)]
VIEWER_KEYS = [("ArrowDown", "ArrowDown", False), ("KeyR", "r", False), ("F1", "F1", False), ("Enter", "Enter", False)]
KEYDOWN_PREVENTED = """(() => {
  const e = new KeyboardEvent("keydown", {code: %r, key: %r, ctrlKey: %s, bubbles: true, cancelable: true});
  document.body.dispatchEvent(e);
  return e.defaultPrevented;
})()"""


def check_browser_keys(browser, server):
    """While the viewer runs, the browser's own keys are not cancelled; the
    viewer's keys are."""
    browser.navigate(page_url(server, ""))
    wait_for_start(browser)
    failures = []
    for keys, want in ((BROWSER_KEYS, False), (VIEWER_KEYS, True)):
        for code, key, ctrl in keys:
            prevented = browser.evaluate(KEYDOWN_PREVENTED % (code, key, "true" if ctrl else "false"))
            if prevented != want:
                name = ("Ctrl+" if ctrl else "") + code
                failures.append(f"browser keys: {name} {'cancelled' if prevented else 'not cancelled'} by the page")
    print(f"browser keys: {len(failures)} failures")
    return failures


# Each way the page can fail to start, and what it must say: (case, URL path
# and fragment, files the server lacks, words on the page).
START_FAILURES = [
    ("opened as a file", None, (), "serve this folder with a web server, for example `python3 -m http.server`"),
    ("no velmora.wasm", "index.html", ("velmora.wasm",), "The program file velmora.wasm could not be loaded: 404"),
    ("no velmora.js", "index.html", ("velmora.js",), "The program file velmora.js could not be loaded."),
    ("no collection.json", "index.html", ("collection.json",),
     "The collection's list collection.json could not be loaded: 404"),
    ("no font", "index.html", ("font/default8x16.psf",), "The console font font/default8x16.psf could not be loaded"),
    ("bad escape in the address", "index.html#keys=S,%E0%A4%A", (), "The address is not valid"),
]


def check_start_failures(browser, site):
    """Every way the page can fail to start is said on the page, in words."""
    failures = []
    for case, path, missing, words in START_FAILURES:
        server = cdp.StaticServer(site, missing=missing)
        try:
            browser.navigate(f"http://127.0.0.1:{server.port}/{path}" if path else "file://" + site + "/index.html")
            ended = browser.wait_for("window.velmora && velmora.ended()", 20)
            shown = browser.evaluate(
                "getComputedStyle(document.getElementById('ended')).display !== 'none' && "
                "document.getElementById('ended-text').textContent + ' ' + "
                "document.getElementById('ended-report').textContent")
            hint = browser.evaluate("getComputedStyle(document.getElementById('hint')).display")
        finally:
            server.close()
        print(f"{case}: the page says {shown!r}")
        if not ended or ended["started"] or not shown or not shown.startswith("The viewer could not start.") or \
                words not in shown or hint != "none":
            failures.append(f"{case}: ended with {ended}, the page shows {shown!r} (hint {hint}), not {words!r}")
    return failures


CARD_FONTS = (("font/font8.psf", 8), ("font/font14.psf", 14))
FONT_WRITTEN = "Module.FS.analyzePath('/velmora/%s').exists"


def check_card_fonts(browser, site):
    """The site carries the card's 8x8 and 8x14 fonts as PSF1 files; the page
    starts without waiting for them (held back, the device menu shows before
    they are in the program's files, and they are put there once they come)
    and without them (a site that lacks them starts all the same)."""
    failures = []
    for path, rows in CARD_FONTS:
        data = open(os.path.join(site, path), "rb").read() if os.path.isfile(os.path.join(site, path)) else b""
        if data[:4] != bytes([0x36, 0x04, 0, rows]) or len(data) != 4 + 256 * rows or not any(data[4:]):
            failures.append(f"card fonts: {path} is not a PSF1 font of 256 glyphs of {rows} lines ({len(data)} bytes)")
    names = [path for path, _ in CARD_FONTS]
    written = " || ".join(FONT_WRITTEN % os.path.basename(n) for n in names)
    for case, held in (("held back", {"slow": {n: 15 for n in names}}), ("missing", {"missing": names})):
        server = cdp.StaticServer(site, **held)
        try:
            browser.navigate(page_url(server, ""))
            menu = browser.wait_for("window.velmora && velmora.running() && velmora.text().includes('Sound Device') && "
                                    f"[!({written})]", 20)
            came = browser.wait_for(" && ".join(FONT_WRITTEN % os.path.basename(n) for n in names), 15) \
                if case == "held back" else None
        finally:
            server.close()
        print(f"card fonts {case}: device menu {bool(menu)}, before the fonts were in: {menu and menu[0]}, "
              f"in afterwards: {came}")
        if not menu or not menu[0] or (case == "held back" and not came):
            failures.append(f"card fonts {case}: the device menu {menu}, the fonts put in afterwards {came}")
    return failures


def check_missing_file(browser, site, velmora, demo, scratch):
    """A collection file the server does not have ends only the entry that
    needs it, with the viewer's own error, as on the desktop without it."""
    keys = START + ",DOWN,ENTER"  # PLASMA.PCX
    folder = os.path.join(scratch, "without-picture")
    shutil.copytree(demo, folder)
    os.remove(os.path.join(folder, "PLASMA.PCX"))
    env = dict(os.environ, VELMORA_FRONTEND="headless", VELMORA_KEYS=keys)
    native = subprocess.run([velmora, folder], env=env, capture_output=True, text=True)
    expected = [line for line in (native.stdout + native.stderr).splitlines() if line.startswith("Runtime error")]
    server = cdp.StaticServer(site, missing=("collection/PLASMA.PCX",))
    try:
        browser.navigate(page_url(server, START))
        wait_for_start(browser)
        listed = browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('PLASMA')", 30)
        browser.navigate(page_url(server, keys))
        ended = browser.wait_for("window.velmora && velmora.ended()", 30)
    finally:
        server.close()
    print(f"missing file: the list {'shows' if listed else 'does not show'} it; opened: {ended}; desktop: {expected}")
    if not listed or not ended or not ended["started"] or not expected or ended["report"].strip() != expected[0]:
        return [f"missing file: listed {listed}, opened ends with {ended}, the desktop with {expected}"]
    return []


def check_site_writer(browser, server, scratch):
    """velmora-web refuses a folder that holds other things unless --force,
    replaces a site it wrote before with no old file left, and will not
    write around the collection; the page has an icon."""
    tool = os.path.join(os.path.dirname(browser.site), "velmora-web")
    source = os.path.join(browser.site, "collection")
    small, big = os.path.join(scratch, "small"), os.path.join(scratch, "big")
    for folder, names in ((big, ("WELCOME.ANS", "PLASMA.PCX", "VELMORA.MOD")), (small, ("WELCOME.ANS",))):
        os.makedirs(folder)
        for name in names:
            shutil.copyfile(os.path.join(source, name), os.path.join(folder, name))
    site = os.path.join(scratch, "writer-site")
    os.makedirs(site)
    open(os.path.join(site, "notes.txt"), "w").write("mine")

    def run(*args):
        return subprocess.run([tool, *args], capture_output=True, text=True)

    def collection():
        return sorted(n for n in os.listdir(os.path.join(site, "collection")) if not n.endswith(".gz"))

    def stale_gzip():
        """Precompressed copies that are not their file's bytes (or lack it)."""
        stale = []
        for folder, _, names in os.walk(site):
            for name in (n for n in names if n.endswith(".gz")):
                path = os.path.join(folder, name)
                original = path[:-3]
                if not os.path.isfile(original) or gzip.decompress(open(path, "rb").read()) != \
                        open(original, "rb").read():
                    stale.append(os.path.relpath(path, site))
        return stale

    failures = []
    refused = run(big, site)
    if refused.returncode != 2 or "--force" not in refused.stderr or os.listdir(site) != ["notes.txt"]:
        failures.append(f"site writer: a folder of other files was not refused: {refused.returncode} {refused.stderr!r}"
                        f" {os.listdir(site)}")
    forced = run("--force", big, site)
    if forced.returncode != 0 or collection() != ["PLASMA.PCX", "VELMORA.MOD", "VLMMODS.DAT", "VLMVIEW.DAT",
                                                  "WELCOME.ANS"] or \
            not os.path.isfile(os.path.join(site, "notes.txt")):
        failures.append(f"site writer: --force did not write beside the other files: {forced.stderr!r}")
    packed = [n for n in ("velmora.wasm.gz", "velmora.js.gz", "collection/PLASMA.PCX.gz")
              if not os.path.isfile(os.path.join(site, n))]
    if packed or stale_gzip():
        failures.append(f"site writer: no precompressed copy of {packed}, or stale ones: {stale_gzip()}")
    again = run(small, site)
    listed = json.load(open(os.path.join(site, "collection.json")))["files"] if again.returncode == 0 else None
    if again.returncode != 0 or collection() != ["VLMMODS.DAT", "VLMVIEW.DAT", "WELCOME.ANS"] or \
            listed != collection() or stale_gzip():
        failures.append(f"site writer: its own site was not replaced cleanly: {again.stderr!r}, "
                        f"{collection()}, {listed}, stale precompressed copies {stale_gzip()}")
    inside = run(os.path.join(site, "collection"), site)
    if inside.returncode != 2 or collection() != ["VLMMODS.DAT", "VLMVIEW.DAT", "WELCOME.ANS"]:
        failures.append(f"site writer: wrote a site around its own collection: {inside.returncode} {inside.stderr!r}")
    browser.navigate(page_url(server, ""))
    wait_for_start(browser)
    icon = browser.evaluate("""new Promise((resolve) => {
      const link = document.querySelector("link[rel=icon]");
      if (!link) return resolve("no link");
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth);
      image.onerror = () => resolve(-1);
      image.src = link.href;
    })""")
    print(f"site writer: {len(failures)} failures; the page's icon is {icon} wide")
    if not isinstance(icon, int) or icon <= 0:
        failures.append(f"site writer: the page has no icon that loads ({icon})")
    return failures


LIST_NAMES = ["WELCOME.ANS", "PLASMA.PCX", "LOGO.PCX", "KEYS.ANS", "SCROLL.ANS", "HELLO", "ABOUT.ANS"]


def check_text_mirror(browser, server):
    """The text screen is mirrored, in Unicode, for screen readers that want
    its rows: the list with its names, then the help after ?; what changed is
    said in a live region of its own (web_visitor_test.py)."""
    browser.navigate(page_url(server, START))
    wait_for_start(browser)
    browser.wait_for("velmora.idleMs() > 300", 30)
    failures = []
    for step, words in (("list", "PLASMA.PCX"), ("help", "This Screen")):
        if step == "help":
            press(browser, "Slash", "?")
        mirrored = browser.wait_for(f"(t => t.includes({words!r}) && t)"
                                    "((document.getElementById('text-screen') || {}).textContent || '')", 10) or ""
        live = browser.evaluate("document.getElementById('said')?.getAttribute('aria-live')")
        screen = ascii_rows(browser.evaluate("velmora.text()").replace("\x00", " ").replace("\xff", " "))
        got = ascii_rows(mirrored) + [""] * (25 - len(mirrored.split("\n")))
        same = [a.rstrip() for a in screen] == got
        print(f"text mirror ({step}): {'the same text as the screen' if same else 'not the screen'}, "
              f"announcements aria-live {live}")
        if not same or live != "polite" or "\u2551" not in mirrored:
            failures.append(f"text mirror ({step}): {mirrored!r} is not the screen:\n" + "\n".join(screen))
        missing = [n for n in LIST_NAMES if n not in mirrored] if step == "list" else []
        if missing:
            failures.append(f"text mirror: the list's names {missing} are not in it")
    return failures


def tap(browser, x, y):
    browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def tap_cell(browser, col, row):
    """Taps the middle of a text cell of the shown screen."""
    r = browser.evaluate("(() => { const r = document.getElementById('view').getBoundingClientRect();"
                         " return [r.left, r.top, r.width, r.height]; })()")
    tap(browser, r[0] + (col + 0.5) * r[2] / 80, r[1] + (row + 0.5) * r[3] / 25)


def tap_text(browser, words):
    lines = browser.evaluate("velmora.text()").split("\n")
    row = next(i for i, line in enumerate(lines) if words in line)
    tap_cell(browser, lines[row].index(words) + 1, row)


PHONE_LAYOUT = """(() => {
  const v = document.getElementById("view").getBoundingClientRect();
  const k = document.getElementById("keybar");
  const b = k.getBoundingClientRect();
  const buttons = document.getElementById("bar").getBoundingClientRect();
  return {view: [v.left, v.top, v.right, v.bottom], bar: k.hidden ? null : [b.top, b.bottom],
          buttons: [buttons.top, buttons.bottom],
          width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth};
})()"""


VIEW_BOX = ("(() => { const r = document.getElementById('view').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()")


def open_tall_page(browser, server):
    browser.navigate(page_url(server, TALL))
    wait_for_start(browser)
    return browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes(' The end. ')", 30)


def wheel_to_top(browser):
    left, top, width, height = browser.evaluate(VIEW_BOX)
    for _ in range(10):
        browser.call("Input.dispatchMouseEvent", type="mouseWheel", x=left + width / 2, y=top + height / 2,
                     deltaX=0, deltaY=-100)


def swipe_up(browser):
    left, top, width, height = browser.evaluate(VIEW_BOX)
    x = left + width / 2
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    try:
        browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": top + height * 0.75}])
        browser.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x, "y": top + height * 0.25}])
        browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    finally:
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)


def check_look_back(browser, server):
    """A tall page that waits: the wheel looks back to its top, a swipe up
    half a screen forth, with the mark; the next key goes to the program."""
    if not open_tall_page(browser, server):
        return ["look back: the tall page was not drawn:\n" + browser.evaluate("velmora.text()")]
    failures = []
    mirror = "document.getElementById('text-screen').textContent"
    wheel_to_top(browser)
    if not browser.wait_for(f"velmora.text().startsWith(' A long page') && velmora.text().includes('line 1-25 of 123')"
                            f" && {mirror}.includes('line 1-25 of 123')", 5):
        failures.append("look back: the wheel did not show the page's top:\n" + browser.evaluate("velmora.text()"))
    swipe_up(browser)
    if not browser.wait_for("velmora.text().includes('line 13-37 of 123')", 5):
        failures.append("look back: a swipe up did not come half a screen forth:\n" + browser.evaluate("velmora.text()"))
    press(browser, "KeyX", "x")
    if not browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('Catalogue')"
                            " && !velmora.text().includes(' of 123')", 10):
        failures.append("look back: a key did not go to the program:\n" + browser.evaluate("velmora.text()"))
    # On the list a swipe up moves on as before: from SCROLL.ANS to HELLO.
    swipe_up(browser)
    browser.wait_for("velmora.idleMs() > 300", 5)
    press(browser, "Enter", "\r")
    if not browser.wait_for("document.getElementById('notice').textContent.startsWith('HELLO is a program')", 10):
        failures.append("look back: a swipe on the list did not move it:\n" + browser.evaluate("velmora.text()"))
    print(f"look back: {len(failures)} failures")
    return failures


def check_whole_piece(browser, server):
    """The Whole piece button: a tall page that waits shows as one picture of
    all its rows, whose top is what looking back to the top shows; PgDn
    scrolls it, another key goes to the program and the live screen comes back."""
    if not open_tall_page(browser, server):
        return ["whole piece: the tall page was not drawn:\n" + browser.evaluate("velmora.text()")]
    failures = []
    button = "document.getElementById('whole').click()"
    browser.evaluate(button)
    rows = browser.wait_for("velmora.whole()", 5)
    piece = decode_png(base64.b64decode(browser.evaluate(
        "document.getElementById('piece').toDataURL('image/png')").split(",", 1)[1]))
    browser.evaluate(button)
    browser.wait_for("velmora.whole() === 0", 5)
    wheel_to_top(browser)
    browser.wait_for("velmora.text().includes('line 1-25 of 123')", 5)
    top = decode_png(base64.b64decode(browser.evaluate("velmora.snapshot()").split(",", 1)[1]))
    row_bytes = 720 * 3
    # Below the mark's row the look back and the whole piece are the same pixels.
    same = piece[2][16 * row_bytes:400 * row_bytes] == top[2][16 * row_bytes:400 * row_bytes]
    print(f"whole piece: {rows} rows, {piece[0]}x{piece[1]}, {'the top as looked back' if same else 'not the top'}")
    if rows != 123 or piece[:2] != (720, 123 * 16) or not same:
        failures.append(f"whole piece: {rows} rows in {piece[0]}x{piece[1]}, top as looked back: {same}")
    browser.evaluate(button)
    if not browser.wait_for("velmora.whole() === 123", 5):
        failures.append("whole piece: the button did not show it again")
    # PgDn scrolls the piece; the program does not see it.
    press(browser, "PageDown", "PageDown")
    if not browser.wait_for("document.getElementById('gallery').scrollTop > 0", 5) or \
            browser.evaluate("velmora.whole()") != 123:
        failures.append("whole piece: PgDn did not scroll it, or went to the program")
    press(browser, "KeyX", "x")
    if not browser.wait_for("velmora.whole() === 0 && velmora.text().includes('Catalogue')", 10):
        failures.append("whole piece: a key did not go to the program:\n" + browser.evaluate("velmora.text()"))
    return failures


def check_long_piece(browser, scratch):
    """A piece of the whole history (2,000 lines and the screen) is painted in
    bands into canvases of at most 16,384 pixels: their heights add up to
    the piece, and the last one ends with the live screen."""
    folder, site = os.path.join(scratch, "tall"), os.path.join(scratch, "tall-site")
    sites.tall_folder(os.path.join(browser.site, "collection"), folder, 2100)
    sites.make_site(os.path.join(os.path.dirname(browser.site), "velmora-web"), folder, site)
    server = cdp.StaticServer(site)
    try:
        browser.navigate(page_url(server, START + ",ENTER"))
        wait_for_start(browser)
        if not browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('line 2100 of 2100')", 60):
            return ["long piece: the page was not drawn:\n" + browser.evaluate("velmora.text()")]
        live = decode_png(base64.b64decode(browser.evaluate("velmora.snapshot()").split(",", 1)[1]))
        browser.evaluate("document.getElementById('whole').click()")
        rows = browser.wait_for("velmora.whole()", 10)
        heights = browser.evaluate("[...document.getElementById('gallery').children].map(c => c.height)")
        last = decode_png(base64.b64decode(browser.evaluate(
            "document.getElementById('gallery').lastElementChild.toDataURL('image/png')").split(",", 1)[1]))
        browser.evaluate("document.getElementById('whole').click()")
    finally:
        server.close()
    row_bytes = 720 * 3
    # The cursor blinks on the live screen's last row: compare the rows above it.
    ends_live = last[2][-400 * row_bytes:-16 * row_bytes] == live[2][:384 * row_bytes]
    print(f"long piece: {rows} rows in canvases of {heights} pixels; ends with the live screen: {ends_live}")
    if rows != 2025 or sum(heights) != 16 * rows or max(heights) > 16384 or not ends_live:
        return [f"long piece: {rows} rows in canvases {heights}, ends with the live screen: {ends_live}"]
    return []


def check_fit(browser, server):
    """A 1536x730 laptop at 125 %: the text screen and a picture fill the
    same 4:3 box, as large as the window allows between the page's strip of
    buttons above and its line of notes below."""
    browser.call("Emulation.setDeviceMetricsOverride", width=1229, height=584, deviceScaleFactor=1.25, mobile=False)
    boxes = {}
    try:
        for name, keys, width in (("list", START, 720), ("picture", START + ",DOWN,ENTER", 320)):
            browser.navigate(page_url(server, keys))
            wait_for_start(browser)
            browser.wait_for(f"velmora.idleMs() > 300 && document.getElementById('screen').width === {width}", 30)
            time.sleep(0.2)
            boxes[name] = browser.evaluate(PHONE_LAYOUT)["view"]
            strips = browser.evaluate("document.getElementById('bar').getBoundingClientRect().bottom + "
                                      "document.getElementById('foot').getBoundingClientRect().height + 4")
    finally:
        browser.call("Emulation.clearDeviceMetricsOverride")
    largest = min(1536, (730 - strips * 1.25) * 4 // 3) / 1.25
    print(f"fit at 1536x730, 125 %: list {boxes['list']}, picture {boxes['picture']} ({largest:.1f} wide at most)")
    width = boxes["list"][2] - boxes["list"][0]
    if boxes["list"] != boxes["picture"] or not largest - 2 <= width <= largest + 1:
        return [f"fit: the list's box {boxes['list']} and the picture's {boxes['picture']} are not one box "
                f"{largest:.1f} wide"]
    return []


def check_phone(browser, server):
    """A portrait phone (390x844, touch): the whole screen shows, under the
    buttons and above the key bar; taps alone go from the device menu into the list and open an
    entry."""
    browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3, mobile=True)
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    failures = []
    try:
        browser.navigate(page_url(server, ""))
        wait_for_start(browser)
        browser.wait_for("velmora.idleMs() > 300", 30)
        shape = browser.evaluate(PHONE_LAYOUT)
        left, top, right, bottom = shape["view"]
        print(f"phone: screen at {shape['view']}, key bar {shape['bar']}, page {shape['width']}x{shape['height']}"
              f" ({shape['scrollWidth']} wide)")
        if left < 0 or top < 0 or right > shape["width"] + 0.5 or bottom > shape["height"] or \
                right - left < shape["width"] - 1 or shape["scrollWidth"] > shape["width"]:
            failures.append(f"phone: the screen is not whole and as wide as the page: {shape}")
        if not shape["bar"] or shape["bar"][0] < bottom - 0.5 or shape["bar"][1] > shape["height"]:
            failures.append(f"phone: no key bar below the screen: {shape}")
        if shape["buttons"][1] > top + 0.5:
            failures.append(f"phone: the buttons cover the screen's top lines: {shape}")
        steps = [("[S]", "Sound Blaster", "10,000 Hz"), ("[ENTER]", "10,000 Hz", None)]
        for words, before, after in steps:
            tap_text(browser, words)
            if after and not browser.wait_for(f"velmora.text().includes({after!r})", 10):
                failures.append(f"phone: a tap on {words} did not go on from the {before} screen")
                return failures
        # The logo has no keys to tap: a tap anywhere ends it.
        time.sleep(0.5)
        tap_cell(browser, 40, 12)
        if not browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('Catalogue')", 15):
            return failures + ["phone: taps did not reach the list:\n" + browser.evaluate("velmora.text()")]
        # The second entry (PLASMA.PCX): one tap chooses it, the next opens it.
        lines = browser.evaluate("velmora.text()").split("\n")
        row = next(i for i, line in enumerate(lines) if "PLASMA" in line)
        tap_cell(browser, 20, row)
        browser.wait_for("velmora.idleMs() > 200", 5)
        tap_cell(browser, 20, row)
        if not browser.wait_for("document.getElementById('screen').width === 320", 10):
            failures.append("phone: two taps on PLASMA.PCX did not open it:\n" + browser.evaluate("velmora.text()"))
    finally:
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
        browser.call("Emulation.clearDeviceMetricsOverride")
    print(f"phone: {len(failures)} failures")
    return failures


def check_audio(browser, server, modrender, demo, scratch):
    rate_hz, row, rate = 10027, 7, 10000  # Sound Blaster at 10,000 Hz: one channel
    wav = os.path.join(scratch, "render.wav")
    subprocess.run([modrender, "--device", str(row), "--rate", str(rate), "--end-mode", "4", "--seconds", "2",
                    "--wav", wav, "VELMORA.MOD"], cwd=demo, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    render = open(wav, "rb").read()[44:44 + rate_hz]
    failures = []
    # The AudioWorklet, and the ScriptProcessorNode that stands in for it where
    # the browser has none (a page over plain http from another machine):
    # both play what the same renderer gives.
    no_worklet = "Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', {get: () => undefined}) && true"
    for path, prepare in (("worklet", ""), ("script-processor", no_worklet)):
        # The keys wait until the capture is set up and the sound runs.
        browser.navigate(page_url(server, "wait:1500,S,ENTER"))
        wait_for_start(browser)
        if prepare:
            browser.evaluate(prepare)
        browser.evaluate(f"velmora.captureBegin({rate_hz})")
        browser.evaluate("velmora.startAudio()")
        state = browser.wait_for("velmora.audioState() === 'running' && velmora.audioState()", 10)
        if not state:
            failures.append(f"{path}: the page's AudioContext does not run: {browser.evaluate('velmora.audioState()')}")
            continue
        if not browser.wait_for(f"velmora.captured().bytes >= {rate_hz}", 30):
            failures.append(f"{path}: the page's sound gave only {browser.evaluate('velmora.captured().bytes')} bytes "
                            "in 30 s")
            continue
        captured = browser.evaluate("velmora.captured()")
        page = base64.b64decode(captured["data"])
        if (captured["rate"], captured["channels"]) != (rate_hz, 1):
            failures.append(f"{path}: the page played at {captured['rate']} Hz, {captured['channels']} channels")
        if captured["fromPull"] != captured["bytes"]:
            failures.append(f"{path}: only {captured['fromPull']} of {captured['bytes']} bytes came through the "
                            "audio callback")
        # The node asks for what it plays: by now it has played part of it.
        browser.wait_for("velmora.sound().played > 0", 10)
        sound = browser.evaluate("velmora.sound()")
        if sound["path"] != path:
            failures.append(f"the page's sound plays through {sound['path']!r}, not {path!r}")
        if sound["rendered"] <= 0 or sound["played"] <= 0:
            failures.append(f"{path}: the page played nothing: {sound}")
        same = next((i for i in range(min(len(page), len(render))) if page[i] != render[i]),
                    min(len(page), len(render)))
        print(f"audio: {len(page)} bytes at {captured['rate']} Hz through the {sound['path']} "
              f"({sound['rendered']} frames rendered, {sound['played']} played, {sound['starved']} silent "
              f"for want of frames), {same} equal to modrender's from the start")
        if len(page) != rate_hz or same != rate_hz:
            failures.append(f"{path}: the page's first second differs from modrender --device from byte {same}")
    return failures


def main(argv):
    if len(argv) != 7 or argv[1] not in ("screens", "audio"):
        print(__doc__, file=sys.stderr)
        return 2
    mode = argv[1]
    site, screenshot, modrender, velmora, demo = (os.path.abspath(a) for a in argv[2:])
    chromium = cdp.find_chromium()
    if not chromium:
        print("SKIPPED: no Chromium (scripts/install-deps.sh installs it)")
        return SKIP
    if not os.path.isfile(os.path.join(site, "velmora.wasm")):
        print(f"SKIPPED: no web site in {site} (built by scripts/web.sh, which needs emscripten)")
        return SKIP
    server = cdp.StaticServer(site)
    browser = cdp.Browser(chromium)
    browser.site = site
    try:
        with tempfile.TemporaryDirectory() as scratch:
            if mode == "screens":
                failures = check_screens(browser, server, screenshot, demo, scratch)
                failures += check_program_entry(browser, server, screenshot, demo, scratch)
                failures += check_end(browser, server)
                failures += check_quiet_and_blink(browser, server)
                failures += check_made_collection(browser, velmora, scratch)
                failures += check_pictures(browser, screenshot, scratch)
                failures += check_big_site(browser, screenshot, scratch)
                failures += check_browser_keys(browser, server)
                failures += check_start_failures(browser, site)
                failures += check_missing_file(browser, site, velmora, demo, scratch)
                failures += check_card_fonts(browser, site)
                failures += check_fit(browser, server)
                failures += check_phone(browser, server)
                failures += check_site_writer(browser, server, scratch)
                failures += check_text_mirror(browser, server)
                failures += check_look_back(browser, server)
                failures += check_whole_piece(browser, server)
                failures += check_long_piece(browser, scratch)
            else:
                failures = check_audio(browser, server, modrender, demo, scratch)
    finally:
        browser.close()
        server.close()
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
