#!/usr/bin/env python3
"""How soon a page shows the device menu in headless Chromium: from the start
of navigation to the first frame with the menu, over several fresh loads, for
the demo site and a 500-file site (made beside it with velmora-web), served
from 127.0.0.1 as it is and through a link of 20 Mbit/s and 100 ms round trip
(Network.emulateNetworkConditions). Target: within 1 second.
With --slow: the demo site only, from a server that compresses (as static
hosts do) through a link of 1.5 Mbit/s and 300 ms round trip, the median of 5
cold loads. Target: within 1.8 seconds.
  bench_web.py [--slow] SITE [RESULTS.json]"""
import gzip
import json
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "host", "web"))
import cdp  # noqa: E402
import sites  # noqa: E402

LOADS = 7
MENU = "Sound Device"
NETWORKS = [("localhost", None, 0), ("20 Mbit/s, 100 ms", 20, 100)]


def menu_times(browser, site, loads=LOADS, compress=False):
    """Milliseconds to the device menu, one a load; None when it did not show."""
    server = cdp.StaticServer(site, compress=compress)
    times = []
    try:
        for _ in range(loads):
            browser.navigate(f"http://127.0.0.1:{server.port}/index.html")
            shown = browser.wait_for(
                f"window.velmora && velmora.running() && velmora.text().includes('{MENU}') && performance.now()", 20)
            if not shown:
                return None
            times.append(shown)
    finally:
        server.close()
    return times


SLOW_LOADS, SLOW_TARGET_MS = 5, 1800


def slow_link(browser, site):
    """The demo site through 1.5 Mbit/s and 300 ms from a compressing server."""
    browser.throttle(1.5, 300)
    times = menu_times(browser, site, SLOW_LOADS, compress=True)
    if not times:
        print("bench_web: the device menu did not show within 20 s at 1.5 Mbit/s")
        return None
    median = statistics.median(times)
    load = os.getloadavg()[0]
    print(f"demo, 1.5 Mbit/s, 300 ms, compressed: device menu after {median:.0f} ms (median of {SLOW_LOADS} cold "
          f"loads; {min(times):.0f}..{max(times):.0f}; load average {load:.1f}); target {SLOW_TARGET_MS} ms: "
          f"{'met' if median < SLOW_TARGET_MS else 'MISSED'}")
    sizes = {}
    for name in ("velmora.wasm", "velmora.js"):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        sizes[name] = {"bytes": len(data), "gzip_6": len(gzip.compress(data, 6))}
        print(f"{name}: {len(data):,} bytes, {sizes[name]['gzip_6']:,} as the server sends it (gzip -6)")
    return {"device_menu_ms": times, "median_ms": median, "load_average": load, "sizes": sizes}


def main(argv):
    slow = argv[1:2] == ["--slow"]
    if slow:
        argv = argv[:1] + argv[2:]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    site = argv[1]
    chromium = cdp.find_chromium()
    if not chromium or not os.path.isfile(os.path.join(site, "velmora.wasm")):
        print("bench_web: needs chromium and the site from scripts/web.sh")
        return 2
    browser = cdp.Browser(chromium)
    results = {}
    if slow:
        try:
            results["demo, 1.5 Mbit/s, 300 ms, compressed"] = slow_link(browser, site)
        finally:
            browser.close()
        if len(argv) > 2:
            with open(argv[2], "w") as f:
                json.dump(results, f, indent=1)
        return 0 if results["demo, 1.5 Mbit/s, 300 ms, compressed"] else 1
    try:
        with tempfile.TemporaryDirectory() as scratch:
            big, big_site = os.path.join(scratch, "big"), os.path.join(scratch, "big-site")
            sites.big_folder(os.path.join(site, "collection"), big)
            sites.make_site(os.path.join(os.path.dirname(site), "velmora-web"), big, big_site)
            for name, folder in (("demo", site), ("500 files", big_site)):
                for network, mbit, latency in NETWORKS:
                    browser.throttle(mbit, latency)
                    browser.call("Network.setCacheDisabled", cacheDisabled=True)  # each load a cold one
                    times = menu_times(browser, folder)
                    if not times:
                        print(f"bench_web: {name}, {network}: the device menu did not show within 20 s")
                        return 1
                    median = statistics.median(times)
                    results[f"{name}, {network}"] = {"device_menu_ms": times, "median_ms": median}
                    print(f"{name}, {network}: device menu after {median:.0f} ms (median of {LOADS} loads; "
                          f"{min(times):.0f}..{max(times):.0f}); target 1000 ms: {'met' if median < 1000 else 'MISSED'}")
    finally:
        browser.close()
    wasm = os.path.getsize(os.path.join(site, "velmora.wasm"))
    results["wasm_bytes"] = wasm
    print(f"velmora.wasm {wasm} bytes; target 2 MiB: {'met' if wasm < 2 * 1024 * 1024 else 'MISSED'}")
    if len(argv) > 2:
        with open(argv[2], "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
