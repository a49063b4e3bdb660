#!/usr/bin/env python3
"""Live sound through a private PulseAudio server with a null sink: counts the
stream's underruns and reads the latency the server reports.

    pulse_underruns.py VELMORA COLLECTION SECONDS [--stress N] [--json FILE]

Starts `pulseaudio` under its own XDG_RUNTIME_DIR, runs the viewer with the
terminal front end in a pseudo-terminal in COLLECTION, picks the DAC on LPT1
at 20,000 Hz in the start-up menus, and watches the stream for SECONDS (with
`stress-ng --cpu N` running meanwhile when asked). Underruns are the server's
"Implicit underrun" lines at debug level during that time; the buffer the
viewer ended with is what its --verbose note says it grew to after underruns
(else the one asked for). Exit status 0 when there were no underruns, 1 when
there were, 77 when pulseaudio cannot start here, 2 on any other failure.
"""
import argparse
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    return None


class Server:
    """A private pulseaudio with a null sink, stopped by its process id."""

    def __init__(self, folder):
        self.folder = folder
        self.log_path = os.path.join(folder, "pulseaudio.log")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder, PULSE_SERVER="unix:" +
                        os.path.join(folder, "pulse", "native"))
        self.env.pop("PULSE_SINK", None)
        self.process = None

    def start(self):
        program = shutil.which("pulseaudio")
        if not program:
            return "pulseaudio is not installed (Debian package pulseaudio)"
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [program, "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-level=debug", "--log-target=stderr",
             "--load=module-null-sink", "--load=module-native-protocol-unix"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        if not wait_for(lambda: self.process.poll() is not None or self.pactl("info").returncode == 0, 10) \
                or self.process.poll() is not None:
            return "pulseaudio did not start:\n" + self.log_text()[-2000:]
        return None

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True)

    def log_text(self):
        self.log.flush()
        with open(self.log_path, "r", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Viewer:
    """The viewer with the terminal front end in a pseudo-terminal of 80x25;
    what it writes there is kept in `output` (the latest 64 KiB)."""

    def __init__(self, program, collection, env, args=()):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(collection)
            os.execve(program, [program, *args], dict(env, VELMORA_FRONTEND="terminal", SDL_AUDIODRIVER="pulseaudio",
                                                      TERM="xterm-256color", COLUMNS="80", LINES="25"))
        subprocess.run(["stty", "-F", os.ttyname(self.fd), "rows", "25", "cols", "80"], check=False)

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.output = (self.output + data)[-65536:]

    def keys(self, text):
        self.drain()
        os.write(self.fd, text.encode())

    def stop(self, seconds=5):
        self.keys("\x1b")
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.drain()
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.drain()
                return
            time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)


def sink_inputs(server):
    """Each playing stream's properties as a dict of 'Name: value' lines."""
    streams = []
    for block in server.pactl("list", "sink-inputs").stdout.split("Sink Input #")[1:]:
        fields = {}
        for line in block.splitlines():
            m = re.match(r"\s*([\w. ]+?)(?::| =) \"?(.*?)\"?$", line)
            if m:
                fields[m.group(1)] = m.group(2)
        streams.append(fields)
    return streams


def usec(text):
    m = re.match(r"(\d+) usec", text or "")
    return int(m.group(1)) if m else None


def measure(args, server):
    viewer = Viewer(os.path.abspath(args.velmora), args.collection, server.env, ["--verbose"])
    try:
        time.sleep(1)
        viewer.keys("C")  # the DAC on LPT1
        time.sleep(0.5)
        viewer.keys("5")  # 20,000 Hz
        time.sleep(0.5)
        viewer.keys(" ")  # past the logo to the list, where ESC quits (and --verbose speaks)
        streams = wait_for(lambda: sink_inputs(server), 10)
        if not streams:
            raise SystemExit("the viewer opened no stream on the server (did SDL pick its pulseaudio driver?)")
        time.sleep(1)  # past the stream's start
        start = len(server.log_text())
        stress = None
        if args.stress:
            stress = subprocess.Popen(["stress-ng", "--cpu", str(args.stress), "--timeout", f"{args.seconds + 5}s",
                                       "--quiet"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        buffer, sink = [], []
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            viewer.drain()
            for s in sink_inputs(server):
                buffer.append(usec(s.get("Buffer Latency")))
                sink.append(usec(s.get("Sink Latency")))
            time.sleep(min(3, max(0, end - time.monotonic())))  # pactl itself takes CPU time
        if stress:
            stress.send_signal(signal.SIGINT)
            stress.wait()
        log = server.log_text()[start:]
        if os.waitpid(viewer.pid, os.WNOHANG)[0]:
            raise SystemExit("the viewer ended during the measurement")
    finally:
        viewer.stop()
    grew = re.search(r"its buffer grew from (\d+) ms to (\d+) ms", viewer.output.decode(errors="replace"))
    buffer = [b for b in buffer if b is not None]
    sink = [s for s in sink if s is not None]
    return {
        "seconds": args.seconds,
        "stress_cpus": args.stress,
        "underruns": len(re.findall(r"Implicit underrun", log)),
        "driver": streams[0].get("application.process.binary", "") + " via " + streams[0].get("Driver", ""),
        "sample_spec": streams[0].get("Sample Specification", ""),
        "buffer_latency_ms": max(buffer) / 1000 if buffer else None,
        "sink_latency_ms": max(sink) / 1000 if sink else None,
        "audio_ms": os.environ.get("VELMORA_AUDIO_MS", ""),
        "grown_to_ms": int(grew.group(2)) if grew else None,
        "load_average": round(os.getloadavg()[0], 1),  # the machine's load at the end, stress included
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmora")
    parser.add_argument("collection")
    parser.add_argument("seconds", type=float)
    parser.add_argument("--stress", type=int, default=0)
    parser.add_argument("--json")
    parser.add_argument("--log", help="keep the server's log in this file")
    args = parser.parse_args()
    if args.stress and not shutil.which("stress-ng"):
        print("stress-ng is not installed (Debian package stress-ng)", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="velmora-pulse-") as folder:
        server = Server(folder)
        try:
            problem = server.start()
            if problem:
                print("SKIP: " + problem, file=sys.stderr)
                return SKIP
            result = measure(args, server)
        finally:
            server.stop()
            if args.log and os.path.exists(server.log_path):
                shutil.copy(server.log_path, args.log)
    print(json.dumps(result))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f)
    return 0 if result["underruns"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
