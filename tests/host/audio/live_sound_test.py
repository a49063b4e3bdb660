#!/usr/bin/env python3
"""Live sound through a private PulseAudio server with a null sink, checked
without timing: the viewer's stream opens, an underrun makes the viewer
reopen it with a larger buffer (and --verbose says so), and frames keep
coming after that. The underrun is made sure of by stopping the viewer for a
second, longer than any buffer it may ask for. How many underruns a busy
machine causes is a benchmark's figure (scripts/pulse_underruns.py).

    live_sound_test.py VELMORA COLLECTION

Exit status 0 when all holds, 1 when not, 77 when pulseaudio cannot start
here (ctest reports that as skipped).
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from pulse_underruns import SKIP, Server, Viewer, sink_inputs, usec, wait_for  # noqa: E402

# Long enough for a machine busy twice over; an idle one passes in seconds.
PATIENCE = 90


def plain(viewer):
    """What the viewer drew so far, without its escape sequences."""
    viewer.drain()
    return re.sub(rb"\x1b(\[[0-9;?]*[A-Za-z]|_[^\x1b]*\x1b\\)", b"", viewer.output)


def buffer_latencies(server):
    """The Buffer Latency of each playing stream, in microseconds."""
    return [b for b in (usec(s.get("Buffer Latency")) for s in sink_inputs(server)) if b]


def heard_frames(server, frames):
    """`frames` frames recorded from the null sink's monitor; None when the
    recording ends early."""
    recorder = subprocess.Popen(["parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--channels=2",
                                 "--rate=48000", "--latency-msec=100"],
                                env=server.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        data = b""
        while len(data) < frames * 4:
            piece = recorder.stdout.read(frames * 4 - len(data))
            if not piece:
                return None
            data += piece
        return data
    finally:
        recorder.kill()
        recorder.wait()


def check(velmora, collection, server):
    failures = []
    viewer = Viewer(os.path.abspath(velmora), collection, server.env, ["--verbose"])
    try:
        if not wait_for(lambda: b"Sound Device" in plain(viewer), PATIENCE):
            return ["the device menu did not show: " + plain(viewer)[-300:].decode(errors="replace")]
        viewer.keys("C")  # the DAC on LPT1
        if not wait_for(lambda: b"Hz" in plain(viewer), PATIENCE):
            return ["the rate menu did not show: " + plain(viewer)[-300:].decode(errors="replace")]
        viewer.keys("5")  # 20,000 Hz
        first = wait_for(lambda: buffer_latencies(server), PATIENCE)
        if not first:
            return ["the viewer opened no stream on the server (did SDL pick its pulseaudio driver?)"]
        viewer.keys(" ")  # past the logo to the list, where ESC quits
        print(f"stream open, buffer latency {first[0] / 1000} ms")

        os.kill(viewer.pid, signal.SIGSTOP)
        time.sleep(1)  # longer than any buffer: the device surely runs dry
        os.kill(viewer.pid, signal.SIGCONT)
        grown = wait_for(lambda: [b for b in buffer_latencies(server) if b > first[0]], PATIENCE)
        if grown:
            print(f"after the underrun: buffer latency {grown[0] / 1000} ms")
        else:
            failures.append(f"the stream's buffer latency stayed at {first[0] / 1000} ms after an underrun")

        # A second of the null sink's output, after the reopening: the music plays on.
        heard = heard_frames(server, 48000)
        samples = [int.from_bytes(heard[i:i + 2], "little", signed=True) for i in range(0, len(heard), 2)] \
            if heard else []
        if not any(samples):
            failures.append("no sound reached the sink after the buffer grew")
        if os.waitpid(viewer.pid, os.WNOHANG)[0]:
            return failures + ["the viewer ended by itself"]
    finally:
        viewer.stop(PATIENCE)
    said = viewer.output.decode(errors="replace")
    if not re.search(r"the sound device ran dry, so its buffer grew from 50 ms to \d+ ms", said):
        failures.append("--verbose did not say that the buffer grew: " + said[-300:])
    return failures


def main():
    velmora, collection = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="velmora-pulse-") as folder:
        server = Server(folder)
        try:
            problem = server.start()
            if problem:
                print("SKIP: " + problem, file=sys.stderr)
                return SKIP
            server.env.pop("VELMORA_AUDIO_MS", None)  # the default buffer, which the note names
            failures = check(velmora, collection, server)
        finally:
            server.stop()
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
