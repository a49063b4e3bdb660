#!/usr/bin/env python3
"""The demo page on a portrait phone (390x844, touch, twice the pixels) at
the main list, as a PNG for the README (docs/screenshots/web-phone.png).
  web_phone_shot.py SITE OUT.png   (SITE: build/web/demo of scripts/web.sh)"""
import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

KEYS = "S,ENTER,SPACE,wait:3000"


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    site, out = argv[1], argv[2]
    chromium = cdp.find_chromium()
    if not chromium or not os.path.isfile(os.path.join(site, "velmora.wasm")):
        print("web_phone_shot: needs chromium and the site from scripts/web.sh", file=sys.stderr)
        return 2
    server = cdp.StaticServer(site)
    browser = cdp.Browser(chromium)
    try:
        browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=2, mobile=True)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.navigate(f"http://127.0.0.1:{server.port}/index.html#keys={KEYS}")
        if not browser.wait_for("window.velmora && velmora.idleMs() > 500 && "
                                "document.getElementById('loading').hidden", 30):
            print("web_phone_shot: the page did not reach the list", file=sys.stderr)
            return 1
        shot = browser.call("Page.captureScreenshot", format="png")["data"]
    finally:
        browser.close()
        server.close()
    with open(out, "wb") as f:
        f.write(base64.b64decode(shot))
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
