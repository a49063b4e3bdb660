#!/usr/bin/env python3
"""How soon the demo page shows the device menu in headless Chromium: from
the start of navigation to the first frame with the menu, over several fresh
loads, served from 127.0.0.1. Target: within 1 second.
  bench_web.py SITE [RESULTS.json]"""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

LOADS = 7
MENU = "Sound Device"


def main(argv):
    site = argv[1]
    chromium = cdp.find_chromium()
    if not chromium or not os.path.isfile(os.path.join(site, "velmora.wasm")):
        print("bench_web: needs chromium and the site from scripts/web.sh")
        return 2
    server = cdp.StaticServer(site)
    browser = cdp.Browser(chromium)
    times = []
    try:
        for _ in range(LOADS):
            browser.navigate(f"http://127.0.0.1:{server.port}/index.html")
            shown = browser.wait_for(
                f"window.velmora && velmora.running() && velmora.text().includes('{MENU}') && performance.now()", 10)
            if not shown:
                print("bench_web: the device menu did not show within 10 s")
                return 1
            times.append(shown)
    finally:
        browser.close()
        server.close()
    wasm = os.path.getsize(os.path.join(site, "velmora.wasm"))
    result = {"device_menu_ms": times, "median_ms": statistics.median(times), "wasm_bytes": wasm,
              "within_target": statistics.median(times) < 1000 and wasm < 2 * 1024 * 1024}
    print(f"device menu shown after {statistics.median(times):.0f} ms (median of {LOADS} loads; "
          f"{min(times):.0f}..{max(times):.0f}), velmora.wasm {wasm} bytes; targets 1000 ms and 2 MiB: "
          f"{'met' if result['within_target'] else 'MISSED'}")
    if len(argv) > 2:
        with open(argv[2], "w") as f:
            json.dump(result, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
