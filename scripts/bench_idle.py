#!/usr/bin/env python3
"""What the front ends cost while the screen sits still: the CPU share of one
core over SECONDS (default 20) on the demo collection, with the music playing.

  bench_idle.py BUILD [--site WEB_SITE] [--seconds S] [--json FILE] [--only window,terminal,web]

- window: `velmora` with the window front end on a private Xvfb (software
  OpenGL through Mesa, as on a laptop without a working GPU driver; SDL's dummy
  audio driver), keys through the XTEST extension: the Sound Blaster at
  10,000 Hz, past the logo, then the main list, then M for the track bars.
  Reported: the viewer's process (all its threads) and the X server.
- terminal: the same with the terminal front end in a pseudo-terminal of 80x25
  (its output read and thrown away), for comparison.
- web: the demo page (scripts/web.sh) in headless Chromium: the sum of its
  renderer processes at the device menu, then on the main list with the sound
  started.
Goals (docs/benchmarks.md): window main list at most 2 %, track bars at most
5 %, the page idle at most 2 % of a core. Exit status 0 when measured (goals
met or not), 2 when something could not run.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of a process and all its threads, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def share(pids, seconds):
    """Percent of one core the processes use over `seconds` of wall time."""
    before = sum(cpu_seconds(p) for p in pids)
    start = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - start
    return 100.0 * (sum(cpu_seconds(p) for p in pids) - before) / wall


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "+extension", "GLX"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


class XKeys:
    """Key presses through XTEST, to whatever window is under the pointer."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        self.xtst.XTestFakeMotionEvent(self.dpy, 0, 640, 512, 0)  # the window opens centred
        self.x.XFlush(self.dpy)

    def press(self, keysym):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(keysym.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)
        time.sleep(0.3)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def bench_window(velmora, demo, seconds):
    server = Xvfb()
    env = dict(os.environ, DISPLAY=server.display, VELMORA_FRONTEND="window", SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("WAYLAND_DISPLAY", None)
    viewer = None
    keys = None
    try:
        viewer = subprocess.Popen([velmora], cwd=demo, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)  # the window maps and shows the device menu
        if viewer.poll() is not None:
            raise RuntimeError("the window front end ended at once")
        keys = XKeys(server.display)
        menu = share([viewer.pid], seconds / 2)
        for k in ("s", "Return", "space"):
            keys.press(k)
        time.sleep(3)
        listed = share([viewer.pid, server.process.pid], 0)  # warm the reads
        start_x = cpu_seconds(server.process.pid)
        t0 = time.monotonic()
        listed = share([viewer.pid], seconds)
        x_list = 100.0 * (cpu_seconds(server.process.pid) - start_x) / (time.monotonic() - t0)
        keys.press("m")
        time.sleep(2)
        start_x = cpu_seconds(server.process.pid)
        t0 = time.monotonic()
        bars = share([viewer.pid], seconds)
        x_bars = 100.0 * (cpu_seconds(server.process.pid) - start_x) / (time.monotonic() - t0)
        if viewer.poll() is not None:
            raise RuntimeError("the viewer ended during the measurement")
        return {"device_menu": menu, "main_list": listed, "track_bars": bars, "xvfb_main_list": x_list,
                "xvfb_track_bars": x_bars}
    finally:
        if keys:
            keys.close()
        if viewer:
            stop(viewer)
        server.close()


def bench_terminal(velmora, demo, seconds):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(demo)
        env = dict(os.environ, VELMORA_FRONTEND="terminal", SDL_AUDIODRIVER="dummy", TERM="xterm-256color",
                   COLUMNS="80", LINES="25")
        env.pop("DISPLAY", None)
        try:
            os.execve(velmora, [velmora], env)
        finally:
            os._exit(127)
    import fcntl
    import struct
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    done = threading.Event()

    def drain():
        while not done.is_set():
            try:
                if not os.read(fd, 65536):
                    break
            except OSError:
                break

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        time.sleep(1.5)
        if os.waitpid(pid, os.WNOHANG)[0] != 0:
            raise RuntimeError("the terminal front end ended at once")
        for k in (b"s", b"\r", b" "):
            os.write(fd, k)
            time.sleep(0.3)
        time.sleep(3)
        listed = share([pid], seconds)
        os.write(fd, b"m")
        time.sleep(2)
        bars = share([pid], seconds)
        return {"main_list": listed, "track_bars": bars}
    finally:
        done.set()
        try:
            os.kill(pid, 15)
            os.waitpid(pid, 0)
        except OSError:
            pass
        os.close(fd)


def renderers(browser, kind=b"--type=renderer"):
    """Process ids of the browser's renderer processes (its descendants)."""
    children = {}
    commands = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                commands[int(entry)] = f.read()  # Chromium rewrites it into one string
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [browser.process.pid]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            todo.append(child)
            if kind in commands.get(child, b""):
                found.append(child)
    if not found:
        raise RuntimeError("no process " + kind.decode() + " found")
    return found


def bench_web(site, seconds):
    import cdp
    chromium = cdp.find_chromium()
    if not chromium or not os.path.isfile(os.path.join(site, "velmora.wasm")):
        raise RuntimeError("needs chromium and the site from scripts/web.sh")
    server = cdp.StaticServer(site)
    browser = cdp.Browser(chromium)
    try:
        base = f"http://127.0.0.1:{server.port}/index.html"
        browser.navigate(base)
        if not browser.wait_for("window.velmora && velmora.running() && velmora.text().includes('Sound Device')", 20):
            raise RuntimeError("the device menu did not show")
        time.sleep(2)
        gpu = renderers(browser, b"--type=gpu-process")
        gpu_before = sum(cpu_seconds(p) for p in gpu)
        t0 = time.monotonic()
        menu = share(renderers(browser), seconds)
        gpu_menu = 100.0 * (sum(cpu_seconds(p) for p in gpu) - gpu_before) / (time.monotonic() - t0)
        browser.navigate(base + "#keys=S,ENTER,SPACE")
        if not browser.wait_for("window.velmora && velmora.idleMs() > 500", 30):
            raise RuntimeError("the main list did not show")
        browser.evaluate("velmora.startAudio()")
        time.sleep(2)
        gpu_before = sum(cpu_seconds(p) for p in gpu)
        t0 = time.monotonic()
        listed = share(renderers(browser), seconds)
        gpu_list = 100.0 * (sum(cpu_seconds(p) for p in gpu) - gpu_before) / (time.monotonic() - t0)
        return {"device_menu": menu, "main_list": listed, "gpu_process_device_menu": gpu_menu,
                "gpu_process_main_list": gpu_list, "audio": browser.evaluate("velmora.audioState()")}
    finally:
        browser.close()
        server.close()


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--site")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--json")
    parser.add_argument("--only", default="window,terminal,web")
    args = parser.parse_args(argv[1:])
    velmora = os.path.abspath(os.path.join(args.build, "host", "velmora"))
    demo = os.path.abspath(os.path.join(args.build, "demo"))
    if not os.access(velmora, os.X_OK) or not os.path.isdir(demo):
        print(f"bench_idle: needs {velmora} and the demo collection {demo}")
        return 2
    wanted = args.only.split(",")
    results = {"seconds": args.seconds, "when": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
               "load": os.getloadavg()[0]}
    status = 0
    for name, run in (("window", lambda: bench_window(velmora, demo, args.seconds)),
                      ("terminal", lambda: bench_terminal(velmora, demo, args.seconds)),
                      ("web", lambda: bench_web(args.site, args.seconds))):
        if name not in wanted or (name == "web" and not args.site):
            continue
        if name == "window" and not shutil.which("Xvfb"):
            print("window: needs Xvfb")
            status = 2
            continue
        try:
            results[name] = run()
        except (RuntimeError, OSError) as e:
            print(f"{name}: {e}")
            status = 2
            continue
        print(name + ": " + ", ".join(f"{k} {v:.2f} %" if isinstance(v, float) else f"{k} {v}"
                                      for k, v in results[name].items()))
    goals = []
    if "window" in results:
        goals += [results["window"]["main_list"] <= 2, results["window"]["track_bars"] <= 5]
    if "web" in results:
        goals += [results["web"]["device_menu"] <= 2]
    results["goals_met"] = all(goals) if goals else None
    print(f"goals (window list <= 2 %, bars <= 5 %, page idle <= 2 %): "
          f"{'met' if results['goals_met'] else 'NOT met' if goals else 'not measured'}; load average {results['load']:.1f}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
