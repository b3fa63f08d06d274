"""Plays the browser build in headless Chromium, the way a person would, and reads what it shows.

The page is served from a folder on 127.0.0.1 by Python's http.server, in a thread of the test
process. Chromium runs headless with a fresh profile and is driven over its DevTools protocol
(Debian's python3-websocket): real mouse events go through Input.dispatchMouseEvent, which
returns once the page has handled them, and the canvas is read back exactly, as a PNG of its
pixels (canvas.toDataURL), never as a screenshot. The frames to expect come from the X11
suite's module (tests/e2e/xgame.py): the same Art, moves and click regions.
"""

import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xgame  # noqa: E402
from pagebase import FRAME_TIMEOUT, GamePage  # noqa: E402

WIDTH, HEIGHT = xgame.WIDTH, xgame.HEIGHT
VIEW_W, VIEW_H = 1024, 768
PAGE_FILES = ("kelvra.html", "kelvra.js", "kelvra.wasm", "kelvra.data")

# Chromium's flags for a closed network and a throwaway profile; --no-sandbox only as root,
# where Chromium will not start without it.
CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--window-size=%d,%d" % (VIEW_W, VIEW_H)]


def chromium_path():
    path = os.environ.get("KELVRA_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
    if not os.access(path, os.X_OK):
        raise RuntimeError("no Chromium at %r (set KELVRA_CHROMIUM)" % path)
    return path


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *args):
        pass


class Server:
    """http.server on 127.0.0.1, on a port the system picks, serving one folder."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Chromium:
    """One headless Chromium with a fresh profile, and a DevTools session on its one page."""

    def __init__(self, timeout=30.0):
        self.profile = tempfile.mkdtemp(prefix="kelvra-chromium-")
        flags = list(CHROMIUM_FLAGS)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.log = open(os.path.join(self.profile, "chromium.log"), "wb")
        self.process = subprocess.Popen(
            [chromium_path()] + flags + ["--user-data-dir=" + self.profile,
                                         "--remote-debugging-port=0", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True, preexec_fn=xgame._end_with_parent)
        self.ws = None
        self.next_id = 0
        self.events = []
        try:
            port = self._devtools_port(timeout)
            self.ws = websocket.create_connection(self._page_socket(port, timeout),
                                                  timeout=timeout, suppress_origin=True)
        except BaseException:
            self.close()
            raise

    def _devtools_port(self, timeout):
        """Chromium writes the port it listens on into the profile once it is ready."""
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("Chromium ended with status %s; its log: %s"
                                   % (self.process.returncode, self.chromium_log()))
            try:
                with open(path) as active:
                    first = active.readline().strip()
                if first:
                    return int(first)
            except (FileNotFoundError, ValueError):
                pass
            time.sleep(0.02)  # polling interval only
        raise RuntimeError("Chromium opened no DevTools port within %.0f s" % timeout)

    def _page_socket(self, port, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=timeout) as reply:
                pages = [t for t in json.load(reply) if t.get("type") == "page"]
            if pages:
                return pages[0]["webSocketDebuggerUrl"]
            time.sleep(0.02)  # polling interval only
        raise RuntimeError("Chromium showed no page within %.0f s" % timeout)

    def chromium_log(self):
        with open(os.path.join(self.profile, "chromium.log"), "rb") as log:
            return log.read().decode(errors="replace")[-3000:]

    def call(self, method, timeout=FRAME_TIMEOUT, **params):
        """Sends one DevTools command and returns its result; events met on the way are kept."""
        self.next_id += 1
        wanted = self.next_id
        self.ws.settimeout(timeout)
        self.ws.send(json.dumps({"id": wanted, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        while True:
            if time.monotonic() > deadline:
                raise AssertionError("no answer to %s within %.0f s" % (method, timeout))
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                raise AssertionError("no answer to %s within %.0f s: the page does not respond"
                                     % (method, timeout))
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError("%s failed: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression, timeout=FRAME_TIMEOUT, await_promise=False):
        result = self.call("Runtime.evaluate", timeout=timeout, expression=expression,
                           returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError("%s threw: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def close(self):
        if self.ws is not None:
            try:
                self.ws.close()
            except Exception:
                pass
        xgame.stop(self.process)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page(GamePage):
    """The game's page in one Chromium: its canvas, its state and a mouse over it."""

    def __init__(self, url, failures_dir=None):
        self.failures_dir = failures_dir
        self.chromium = Chromium()
        self.url = url
        try:
            for domain in ("Runtime", "Log", "Page"):
                self.chromium.call(domain + ".enable")
            # A viewport of whole, even sizes, so that the centred canvas sits on whole pixels.
            self.chromium.call("Emulation.setDeviceMetricsOverride", width=VIEW_W, height=VIEW_H,
                               deviceScaleFactor=1, mobile=False)
            self.chromium.call("Page.navigate", url=url)
        except BaseException:
            self.chromium.close()
            raise

    def close(self):
        self.chromium.close()

    def evaluate(self, expression, **options):
        return self.chromium.evaluate(expression, **options)

    # --- the mouse ----------------------------------------------------------------------------

    def _mouse(self, kind, x, y, button="none", buttons=0):
        left, top, _, _ = self.origin
        self.chromium.call("Input.dispatchMouseEvent", type=kind, x=left + x, y=top + y,
                           button=button, buttons=buttons, clickCount=0 if button == "none" else 1)

    def press(self, x, y, button="left"):
        self._mouse("mouseMoved", x, y)
        self._mouse("mousePressed", x, y, button, {"left": 1, "right": 2, "middle": 4}[button])
        self.last = (x, y, button)

    def release(self):
        x, y, button = self.last
        self._mouse("mouseReleased", x, y, button, 0)

    # --- what the console said ----------------------------------------------------------------

    def console_problems(self):
        """Errors the page met: exceptions, console.error and the browser's own error entries."""
        self.evaluate("0")  # takes in the events sent so far
        problems = []
        for event in self.chromium.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                problems.append("exception: %s" % params.get("exceptionDetails", {}).get("text"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                problems.append("console.%s: %s" % (params["type"], [a.get("value") for a in params.get("args", [])]))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                problems.append("log: %s" % params["entry"].get("text"))
        return problems

    def console_lines(self, kind):
        self.evaluate("0")
        return [" ".join(str(a.get("value")) for a in e["params"].get("args", []))
                for e in self.chromium.events
                if e["method"] == "Runtime.consoleAPICalled" and e["params"].get("type") == kind]
