"""A small client of Chromium's DevTools protocol over a WebSocket, with the
standard library only, and a static file server on 127.0.0.1."""
import base64
import functools
import gzip
import http.server
import io
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--remote-debugging-port=0",
]
# Sound without a user gesture first; a visitor's browser has no such flag.
AUTOPLAY_FLAG = "--autoplay-policy=no-user-gesture-required"


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files as a web server on Linux does: an escaped byte that is
    not UTF-8 is that byte of the file's name; paths in `missing` answer 404,
    paths in `slow` only after that many seconds; with `compress`, gzip'd to
    a client that takes it, as static hosts do."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}
    packed = {}  # (path, mtime): the gzip'd bytes, made once

    def __init__(self, *args, missing=(), slow=None, compress=False, **kwargs):
        self.missing = missing
        self.slow = slow or {}
        self.compress = compress
        super().__init__(*args, **kwargs)

    def translate_path(self, path):
        raw = urllib.parse.unquote_to_bytes(path.split("?", 1)[0].split("#", 1)[0])
        return super().translate_path(urllib.parse.quote(raw.decode("utf-8", "surrogateescape"), errors="surrogatepass"))

    def send_head(self):
        path = urllib.parse.unquote(self.path.split("?", 1)[0]).lstrip("/")
        time.sleep(self.slow.get(path, 0))
        if path in self.missing:
            self.send_error(404)
            return None
        local = self.translate_path(self.path)
        if self.compress and "gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(local):
            key = (local, os.stat(local).st_mtime_ns)
            if key not in self.packed:
                self.packed[key] = gzip.compress(open(local, "rb").read(), 6)
            body = self.packed[key]
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(local))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return io.BytesIO(body)
        return super().send_head()

    def log_message(self, *args):
        pass


class StaticServer:
    """Serves `folder` on 127.0.0.1 at a free port, from a thread."""

    def __init__(self, folder, missing=(), slow=None, compress=False):
        handler = functools.partial(QuietHandler, directory=folder, missing=missing, slow=slow, compress=compress)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class WebSocket:
    def __init__(self, url):
        assert url.startswith("ws://")
        host_port, path = url[5:].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the WebSocket handshake was cut off")
            response += chunk
        if b" 101 " not in response.split(b"\r\n")[0]:
            raise ConnectionError("WebSocket handshake refused: " + response.split(b"\r\n")[0].decode())
        self.buffer = response.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        payload = text.encode()
        header = bytes([0x81])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise ConnectionError("the browser closed the WebSocket")
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()


class Browser:
    """Headless Chromium with one page, driven through DevTools; with
    `autoplay` False sound starts only on a user activation, as for visitors."""

    def __init__(self, chromium, autoplay=True):
        self.profile = tempfile.mkdtemp(prefix="velmora-chromium-")
        flags = CHROMIUM_FLAGS + ([AUTOPLAY_FLAG] if autoplay else [])
        self.process = subprocess.Popen([chromium, *flags, f"--user-data-dir={self.profile}", "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.time() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("Chromium did not start its DevTools server")
            time.sleep(0.1)
        port = open(port_file).read().split()[0]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self.ws = WebSocket(page["webSocketDebuggerUrl"])
        self.next_id = 0
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url="about:blank")
        self.call("Page.navigate", url=url)

    def throttle(self, mbit, latency_ms):
        """The network as a link of `mbit` Mbit/s each way and `latency_ms` of
        round trip, each load a cold one; throttle(None, 0) lifts it."""
        rate = mbit * 1e6 / 8 if mbit else -1
        self.call("Network.enable")
        self.call("Network.setCacheDisabled", cacheDisabled=bool(mbit))
        self.call("Network.emulateNetworkConditions", offline=False, latency=latency_ms,
                  downloadThroughput=rate, uploadThroughput=rate)

    def wait_for(self, expression, timeout):
        # Waits end when the page is there; the floor leaves room for a busy machine.
        deadline = time.time() + max(timeout, 30)
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        return None

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
