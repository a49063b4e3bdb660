#!/usr/bin/env python3
"""The demo collection's web page as visitors meet it, in headless Chromium
started WITHOUT the flag that lets sound play before a user gesture.

  web_visitor_test.py SITE

sound: one tap on a phone-sized page (touch, 390x844) starts the sound: the
AudioContext runs and frames are played, and the hint goes only then.
said: the page's live announcement, as the accessibility tree gives it,
names the chosen entry with its description and place after Down, the
picture that opens, the track bars as numbers, the device menu's choices
without frame glyphs; screen updates that change no meaning say nothing.
keyboard: the screen has the focus at the start; Tab and Shift+Tab reach
each of the page's controls, with a visible focus; Enter on a control acts
on it, not on the viewer.
failures: a bad address names itself and the key; tokens in any case with
blanks around them are keys; the end box is an alert with the focus and
hides the loading bar; Start again starts without the fragment; a missing
collection file is named on the page.
room: at five window sizes no control's box meets the screen's box.
links: #open=NAME opens the entry after the start menus, the address names
the open entry, Back returns to the list; the page's mute and volume set its
gain; a <noscript> sentence; the screen lets a pinch zoom.
progress: on a slow link the loading bar counts the bytes of velmora.wasm
and the files.
Exits 77 (skipped) where Chromium or the built site is missing."""
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
START = "S,ENTER,SPACE,wait:3000"
PLASMA = "PLASMA.PCX, Plasma cloud, 256 colours, 2 of 13"


def url(server, fragment=""):
    return f"http://127.0.0.1:{server.port}/index.html" + fragment


def keys_url(server, keys):
    return url(server, "#keys=" + urllib.parse.quote(keys, safe=",:"))


def start(browser, address, idle=True):
    browser.navigate(address)
    if not browser.wait_for("window.velmora && velmora.running()", 20):
        raise AssertionError(f"the page did not start: {browser.evaluate('window.velmora && velmora.ended()')}")
    if idle and not browser.wait_for("velmora.idleMs() > 300", 30):
        raise AssertionError("the page never waited for a key")


def press(browser, code, key, shift=False):
    for kind in ("keyDown", "keyUp"):
        text = ({"Enter": "\r"}.get(code) or (key if len(key) == 1 else "")) if kind == "keyDown" else ""
        browser.call("Input.dispatchKeyEvent", type=kind, code=code, key=key, text=text,
                     windowsVirtualKeyCode={"Tab": 9, "Enter": 13, "Space": 32}.get(code, 0),
                     modifiers=8 if shift else 0)


def tap(browser, x, y):
    browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def phone(browser, width=390, height=844):
    browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=3, mobile=True)
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)


def desktop(browser):
    browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
    browser.call("Emulation.clearDeviceMetricsOverride")


def check_sound(browser, server):
    """One tap on [S] of the device menu on a phone: the AudioContext runs and
    frames are played; the hint stays until they are."""
    failures = []
    phone(browser)
    try:
        start(browser, url(server))
        hint_before = browser.evaluate("document.getElementById('hint').hidden")
        box = browser.evaluate("(() => { const r = document.getElementById('view').getBoundingClientRect();"
                               " return [r.left, r.top, r.width, r.height]; })()")
        lines = browser.evaluate("velmora.text()").split("\n")
        row = next(i for i, line in enumerate(lines) if "[S]" in line)
        col = lines[row].index("[S]") + 1
        tap(browser, box[0] + (col + 0.5) * box[2] / 80, box[1] + (row + 0.5) * box[3] / 25)
        running = browser.wait_for("velmora.audioState() === 'running' && velmora.sound().played > 0", 10)
        state, sound = browser.evaluate("velmora.audioState()"), browser.evaluate("velmora.sound()")
        hint_after = browser.wait_for("document.getElementById('hint').hidden", 5)
        print(f"sound: after one tap the context is {state}, {sound}; hint hidden before {hint_before}, "
              f"after {hint_after}")
        if not running:
            failures.append(f"sound: one tap left the AudioContext {state} with {sound}")
        if hint_before or not hint_after:
            failures.append(f"sound: the hint was hidden before the sound ({hint_before}) or stayed ({hint_after})")
    finally:
        desktop(browser)
    return failures


def ax_said(browser):
    """What the page's live status regions hold, as the accessibility tree
    gives it to screen readers: each region's text."""
    browser.call("Accessibility.enable")
    nodes = browser.call("Accessibility.getFullAXTree")["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}

    def text(node):
        if node.get("ignored"):
            return ""
        if (node.get("role") or {}).get("value") in ("StaticText", "text"):
            return (node.get("name") or {}).get("value") or ""
        return "".join(text(by_id[c]) for c in node.get("childIds", []) if c in by_id)

    return [text(node) for node in nodes
            if (node.get("role") or {}).get("value") == "status" and not node.get("ignored")]


def wait_ax(browser, words, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = [t for t in ax_said(browser) if words in t]
        if found:
            return found[0]
        time.sleep(0.2)
    return None


BOX_GLYPHS = set(chr(c) for c in range(0x2500, 0x25A0))
COUNT_SAID = """(() => { window.saidChanges = 0;
  new MutationObserver(() => ++window.saidChanges).observe(document.getElementById('said'),
    {childList: true, characterData: true, subtree: true}); return true; })()"""


def check_said(browser, server):
    """The live announcement in the accessibility tree: the device menu's
    choices without frames, the chosen entry after Down, the picture that
    opens, the track bars as numbers; nothing while nothing changes."""
    failures = []
    start(browser, url(server))
    menu = wait_ax(browser, "Sound Blaster")
    print(f"said (device menu): {menu!r}")
    if not menu or BOX_GLYPHS & set(menu):
        failures.append(f"said: the device menu is not said without its frame: {menu!r}")
    start(browser, keys_url(server, START))
    browser.evaluate(COUNT_SAID)
    time.sleep(2)  # the cursor blinks: nothing to say
    quiet = browser.evaluate("window.saidChanges")
    press(browser, "ArrowDown", "ArrowDown")
    chosen = wait_ax(browser, PLASMA)
    print(f"said (Down on the list): {chosen!r}; {quiet} announcements while nothing changed")
    if not chosen:
        failures.append(f"said: Down on the list does not name {PLASMA!r} in the accessibility tree")
    if quiet:
        failures.append(f"said: {quiet} announcements while the screen only blinked")
    press(browser, "Enter", "Enter")
    picture = wait_ax(browser, "PLASMA.PCX, Plasma cloud, 256 colours: a picture")
    print(f"said (picture): {picture!r}")
    if not picture:
        failures.append("said: the opened picture is not named")
    press(browser, "Space", " ")
    browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('Catalogue')", 10)
    press(browser, "KeyM", "m")
    bars = wait_ax(browser, "Track bars, levels 0 to 7: ")
    print(f"said (track bars): {bars!r}")
    levels = bars.split(": ", 1)[1].split(".")[0].split(", ") if bars else []
    if len(levels) != 4 or not all(level.isdigit() and 0 <= int(level) <= 7 for level in levels):
        failures.append(f"said: the track bars are not four numbers: {bars!r}")
    return failures


FOCUS = "(document.activeElement && (document.activeElement.id || document.activeElement.tagName))"
CONTROLS = ["mute", "volume", "whole", "full"]


def check_keyboard(browser, server):
    """The screen has the focus at the start; Tab and Shift+Tab go round the
    controls, visibly; Enter on a control is the control's."""
    failures = []
    start(browser, keys_url(server, START))
    first = browser.evaluate(FOCUS)
    forth = []
    for _ in CONTROLS:
        press(browser, "Tab", "Tab")
        forth.append(browser.evaluate(FOCUS))
        outline = browser.evaluate("getComputedStyle(document.activeElement).outlineStyle")
        if outline == "none":
            failures.append(f"keyboard: no visible focus on {forth[-1]}")
    back = []
    for _ in CONTROLS:
        press(browser, "Tab", "Tab", shift=True)
        back.append(browser.evaluate(FOCUS))
    print(f"keyboard: focus at the start on {first}; Tab: {forth}; Shift+Tab: {back}")
    if first != "view":
        failures.append(f"keyboard: the focus is on {first} at the start, not the screen")
    if forth != CONTROLS or back != CONTROLS[-2::-1] + ["view"]:
        failures.append(f"keyboard: Tab went {forth}, Shift+Tab {back}: not each control in turn and back to the screen")
    # Enter on a focused Mute presses it; the list does not open an entry.
    browser.evaluate("document.getElementById('mute').focus()")
    screen = browser.evaluate("velmora.text()")
    press(browser, "Enter", "Enter")
    time.sleep(0.5)
    pressed = browser.evaluate("document.getElementById('mute').getAttribute('aria-pressed')")
    same = browser.evaluate("velmora.text()") == screen
    if pressed != "true" or not same:
        failures.append(f"keyboard: Enter on Mute: pressed {pressed}, the viewer's screen unchanged {same}")
    # Back on the screen, keys go to the viewer again.
    browser.evaluate("document.getElementById('view').focus()")
    press(browser, "ArrowDown", "ArrowDown")
    if not browser.wait_for(f"document.getElementById('said').textContent === {PLASMA!r}", 5):
        failures.append("keyboard: a key on the focused screen did not reach the viewer")
    return failures


ENDED = """(() => { const box = document.getElementById('ended');
  return {shown: getComputedStyle(box).display !== 'none', role: box.getAttribute('role'),
          focus: box.contains(document.activeElement),
          loading: getComputedStyle(document.getElementById('loading')).display !== 'none' &&
                   !document.getElementById('loading').hidden,
          text: document.getElementById('ended-report').textContent}; })()"""


def check_failures(browser, server, site):
    """A bad address says which and what to do; keys in any case; the end box
    is an alert with the focus; Start again drops the fragment; a missing
    collection file is named."""
    failures = []
    browser.navigate(url(server, "#keys=S,ENTER,FOO"))
    browser.wait_for("window.velmora && velmora.ended()", 20)
    box = browser.evaluate(ENDED)
    print(f"failures: #keys=S,ENTER,FOO: {box}")
    if not box["shown"] or "#keys=S,ENTER,FOO" not in box["text"] or "'FOO'" not in box["text"] or \
            "VELMORA_KEYS" in box["text"]:
        failures.append(f"failures: the bad address is not named with its key: {box['text']!r}")
    if box["role"] != "alert" or not box["focus"] or box["loading"]:
        failures.append(f"failures: the end box is no alert with the focus over a hidden bar: {box}")
    browser.evaluate("document.getElementById('again').click()")
    again = browser.wait_for("window.velmora && velmora.running() && location.hash === '' && "
                             "velmora.text().includes('Sound Blaster')", 20)
    if not again:
        failures.append(f"failures: Start again did not start without the fragment: {browser.evaluate('location.href')}")
    browser.navigate(url(server, "#keys=" + urllib.parse.quote(" s , enter ,Space,WAIT:3000", safe=",:")))
    if not browser.wait_for("window.velmora && velmora.idleMs() > 300 && velmora.text().includes('Catalogue')", 30):
        failures.append(f"failures: keys in any case with blanks did not reach the list: "
                        f"{browser.evaluate('window.velmora && velmora.ended()')}")
    missing = cdp.StaticServer(site, missing=("collection/PLASMA.PCX",))
    try:
        browser.navigate(keys_url(missing, START))
        notice = browser.wait_for("(t => t.includes('PLASMA.PCX') && t)"
                                  "((document.getElementById('notice') || {}).textContent || '')", 30)
        visible = browser.evaluate("document.getElementById('notice')?.getBoundingClientRect().height > 0")
    finally:
        missing.close()
    print(f"failures: a missing file: {notice!r}")
    if not notice or not visible:
        failures.append("failures: the missing collection file is not named on the page")
    return failures


SIZES = [(1280, 800, False), (1366, 768, False), (1920, 1080, False), (844, 390, True), (390, 844, True)]
OVERLAP = """(() => {
  const v = document.getElementById('view').getBoundingClientRect();
  const meets = [];
  for (const el of document.querySelectorAll('#bar > *, #keybar button, #foot > *, #loading')) {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height || getComputedStyle(el).visibility === 'hidden') continue;
    if (r.left < v.right && v.left < r.right && r.top < v.bottom && v.top < r.bottom)
      meets.push((el.id || el.textContent) + ' ' + [r.left, r.top, r.right, r.bottom].map(Math.round));
  }
  return {view: [v.left, v.top, v.right, v.bottom].map(Math.round), meets};
})()"""


def check_room(browser, server):
    """No control's box meets the screen's box at five window sizes."""
    failures = []
    try:
        for width, height, touch in SIZES:
            if touch:
                phone(browser, width, height)
            else:
                browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                             mobile=False)
            start(browser, keys_url(server, START))
            time.sleep(0.3)
            shape = browser.evaluate(OVERLAP)
            print(f"room at {width}x{height}: screen {shape['view']}, meets {shape['meets']}")
            if shape["meets"] or shape["view"][2] - shape["view"][0] < 300:
                failures.append(f"room at {width}x{height}: {shape}")
            desktop(browser)
    finally:
        desktop(browser)
    return failures


def check_links(browser, server):
    """#open=PLASMA.PCX opens the picture after the start menus, the address
    names it, Back returns to the list; the page's own mute and volume; the
    noscript sentence and pinch zoom."""
    failures = []
    browser.navigate(url(server, "#open=PLASMA.PCX"))
    opened = browser.wait_for("window.velmora && document.getElementById('screen').width === 320 && "
                              "location.hash === '#open=PLASMA.PCX'", 30)
    print(f"links: #open=PLASMA.PCX opened {bool(opened)} at {browser.evaluate('location.hash')!r}")
    if not opened:
        failures.append(f"links: #open=PLASMA.PCX did not open it: {browser.evaluate('location.href')}")
    browser.evaluate("history.back()")
    back = browser.wait_for("velmora.idleMs() > 300 && velmora.text().includes('Catalogue') && location.hash === ''", 10)
    if not back:
        failures.append(f"links: Back did not return to the list: {browser.evaluate('location.href')}")
    # Opened from the list, the address names the entry; a key closes it and the address with it.
    press(browser, "Enter", "Enter")
    named = browser.wait_for("document.getElementById('screen').width === 320 && location.hash", 10)
    press(browser, "Space", " ")
    closed = browser.wait_for("velmora.text().includes('Catalogue') && location.hash === ''", 10)
    print(f"links: opened from the list the address is {named!r}; closed by a key: {bool(closed)}")
    if named != "#open=PLASMA.PCX" or not closed:
        failures.append(f"links: the address while open was {named!r}, after a key {browser.evaluate('location.hash')!r}")
    browser.evaluate("document.getElementById('mute').click()")
    muted = browser.evaluate("velmora.gain()")
    browser.evaluate("document.getElementById('mute').click();"
                     "const v = document.getElementById('volume'); v.value = 40;"
                     "v.dispatchEvent(new Event('input'))")
    volume = browser.evaluate("velmora.gain()")
    print(f"links: gain muted {muted}, at 40 % {volume}")
    if muted != 0 or volume is None or abs(volume - 0.4) > 1e-6:
        failures.append(f"links: the page's gain is {muted} muted and {volume} at 40 %")
    noscript = browser.evaluate("[...document.querySelectorAll('noscript')].map(n => n.textContent).join(' ')")
    pinch = browser.evaluate("getComputedStyle(document.getElementById('view')).touchAction")
    if "JavaScript" not in noscript or "pinch-zoom" not in pinch:
        failures.append(f"links: noscript {noscript!r}, the screen's touch-action {pinch!r}")
    return failures


RECORD_BAR = """window.barSeen = [];
new MutationObserver(() => {
  const bar = document.getElementById("loading-bar");
  if (bar) window.barSeen.push([bar.value, bar.max]);
}).observe(document, {subtree: true, childList: true, characterData: true, attributes: true});"""


def check_progress(browser, server, site):
    """At 1.5 Mbit/s and 300 ms the loading bar counts bytes: it moves on
    while velmora.wasm downloads, towards a total that holds it."""
    wasm = os.path.getsize(os.path.join(site, "velmora.wasm"))
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_BAR)["identifier"]
    browser.throttle(1.5, 300)
    try:
        browser.navigate(url(server))
        menu = browser.wait_for("window.velmora && velmora.running() && velmora.text().includes('Sound Device')", 30)
        seen = browser.evaluate("window.barSeen")
    finally:
        browser.throttle(None, 0)
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
    values = sorted({v for v, _ in seen})
    most = max((m for _, m in seen), default=0)
    print(f"progress: {len(values)} bar positions up to {most} before the menu (velmora.wasm {wasm} bytes)")
    if not menu or len(values) < 10 or most < wasm:
        return [f"progress: the bar took {len(values)} positions of at most {most}, not the bytes "
                f"of velmora.wasm ({wasm}) and the files"]
    return []


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    site = os.path.abspath(argv[1])
    chromium = cdp.find_chromium()
    if not chromium:
        print("SKIPPED: no Chromium (scripts/install-deps.sh installs it)")
        return SKIP
    if not os.path.isfile(os.path.join(site, "velmora.wasm")):
        print(f"SKIPPED: no web site in {site} (built by scripts/web.sh, which needs emscripten)")
        return SKIP
    server = cdp.StaticServer(site)
    browser = cdp.Browser(chromium, autoplay=False)
    failures = []
    try:
        for check in (check_sound, check_said, check_keyboard, check_room, check_links):
            try:
                failures += check(browser, server)
            except (AssertionError, RuntimeError) as error:
                failures.append(f"{check.__name__}: {error}")
        try:
            failures += check_progress(browser, server, site)
            failures += check_failures(browser, server, site)
        except (AssertionError, RuntimeError) as error:
            failures.append(f"check_failures: {error}")
    finally:
        browser.close()
        server.close()
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
