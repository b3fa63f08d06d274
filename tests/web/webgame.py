"""Plays the browser build in headless Chromium, the way a person would, and reads what it shows.

The page is served from a folder on 127.0.0.1 as a static host serves it (tools/web_server.py),
in a thread of the test process. Chromium runs headless with a fresh profile and is driven over
its DevTools protocol (Debian's python3-websocket): real mouse events go through
Input.dispatchMouseEvent, which returns once the page has handled them, and the canvas is read
back exactly, as a PNG of its pixels (canvas.toDataURL), never as a screenshot. The frames to expect come from the X11
suite's module (tests/e2e/xgame.py): the same Art, moves and click regions.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platforms", "web"))
import web_server  # noqa: E402
import web_site  # noqa: E402
import xgame  # noqa: E402
from pagebase import FRAME_TIMEOUT, GamePage  # noqa: E402

WIDTH, HEIGHT = xgame.WIDTH, xgame.HEIGHT
VIEW_W, VIEW_H = 1024, 768


def site(build):
    """The folder of a browser build that a server serves: the page's files only."""
    return os.path.join(build, "site")


# Devices the page is tried on, as Emulation.setDeviceMetricsOverride takes them (CSS pixels).
DESKTOP = dict(width=VIEW_W, height=VIEW_H, deviceScaleFactor=1, mobile=False)
PHONE_UPRIGHT = dict(width=390, height=844, deviceScaleFactor=3, mobile=True)
PHONE_ON_ITS_SIDE = dict(width=844, height=390, deviceScaleFactor=3, mobile=True)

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


# The server a static host is: the site's compressed copies sent to a browser that takes them
# (tools/web_server.py, which `make serve-web` runs), in a thread of the test process, on
# 127.0.0.1, on a port of its own unless told; the same port again is the same site to a browser.
Server = web_server.Server


class Chromium:
    """One headless Chromium with a fresh profile, and a DevTools session on its one page."""

    def __init__(self, timeout=30.0, profile=None):
        # A profile of the caller's is kept, with what the page stored in it (its offline
        # files); the port file of an earlier run in it would name a closed port.
        self.keep_profile = profile is not None
        self.profile = profile or tempfile.mkdtemp(prefix="kelvra-chromium-")
        os.makedirs(self.profile, exist_ok=True)
        if self.keep_profile and os.path.exists(os.path.join(self.profile, "DevToolsActivePort")):
            os.remove(os.path.join(self.profile, "DevToolsActivePort"))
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
        if not self.keep_profile:
            shutil.rmtree(self.profile, ignore_errors=True)


# How long a tap's finger stays down, in seconds, each in turn: a person's quick taps, and one
# that lifts at once. The finger comes up on time whatever the game has drawn meanwhile.
TAP_HOLDS = (0, 0.02, 0.05)
HOLD = "new Promise(done => setTimeout(done, %d))"


# In the page: the time stamps of the last touch's start and end, taken before the page's own
# listeners see them.
TOUCH_TIMES = """(() => {
  if (!window.kelvraTouch) {
    window.kelvraTouch = {};
    for (const kind of ['touchstart', 'touchend']) {
      window.addEventListener(kind, (event) => { kelvraTouch[kind] = event.timeStamp; }, true);
    }
  }
})()"""


class Page(GamePage):
    """The game's page in one Chromium: its canvas, its state and a mouse over it."""

    def __init__(self, url, failures_dir=None, device=None, languages="en-US,en"):
        self.failures_dir = failures_dir
        self.chromium = Chromium()
        self.url = url
        self.holds = []  # how long each tap's finger stayed down, in seconds
        self.tapped = []  # each tap's (hold asked for, hold the page saw), in seconds
        try:
            for domain in ("Runtime", "Log", "Page"):
                self.chromium.call(domain + ".enable")
            if device is None:
                # A viewport of whole, even sizes, so that the centred canvas sits on whole pixels.
                self.chromium.call("Emulation.setDeviceMetricsOverride", **DESKTOP)
            else:
                # A touch screen: the page gets touch events, and no mouse.
                self.chromium.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
                self.chromium.call("Emulation.setDeviceMetricsOverride", **device)
            # The browser's languages, as a player sets them: navigator.languages and the
            # Accept-Language header, e.g. "ro-RO,ro"; English unless told, whatever the
            # machine's own locale, which headless Chromium would take.
            if languages is not None:
                agent = self.chromium.call("Browser.getVersion")["userAgent"]
                self.chromium.call("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=languages)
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

    def press_and_release(self, x, y, button="left"):
        self.press(x, y, button)
        self.release()

    # --- a finger -----------------------------------------------------------------------------

    def turn(self, device):
        """The same page on other screen metrics, as when a phone is turned."""
        self.chromium.call("Emulation.setDeviceMetricsOverride", **device)

    def finger_point(self, x, y):
        """Where a finger goes for canvas pixel (x, y), and the pixel the game gets there.

        The page shows the canvas scaled; the browser hands a touch to SDL in whole CSS pixels
        from the canvas's corner, and SDL scales that to the canvas's pixels, rounding down. Not
        every canvas pixel can be touched, so the nearest one that can is taken.
        """
        left, top, width, height = self.origin
        def axis(pixel, size, extent):
            best = None
            for css in range(max(0, int(pixel * extent / size) - 2), int(pixel * extent / size) + 3):
                got = int(css / extent * size)
                if best is None or abs(got - pixel) < abs(best[1] - pixel):
                    best = (css, got)
            return best
        (cx, gx), (cy, gy) = axis(x, WIDTH, width), axis(y, HEIGHT, height)
        # Half a CSS pixel in: the browser rounds the place inside the canvas down.
        return (left + cx + 0.5, top + cy + 0.5), (gx, gy)

    def finger_down(self, x, y):
        (px, py), got = self.finger_point(x, y)
        # How long a finger is down is what the page sees: the time stamps of its touch's
        # start and end, as the browser made them.
        self.evaluate(TOUCH_TIMES)
        self.chromium.call("Input.dispatchTouchEvent", type="touchStart",
                           touchPoints=[{"x": px, "y": py, "id": 0, "radiusX": 4, "radiusY": 4, "force": 1}])
        return got

    def finger_up(self):
        self.chromium.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        start, end = self.evaluate("[kelvraTouch.touchstart, kelvraTouch.touchend]")
        self.holds.append((end - start) / 1000)

    def tap(self, x, y, then=None, what=None):
        """A tap at canvas pixel (x, y), its finger down for each of TAP_HOLDS in turn.

        With `then`, waits until that frame is on the canvas. Without it the tap must change
        nothing, once the game has run on after the finger came up. Returns the canvas pixel
        the game got.
        """
        before = None if then is not None else self.grab()
        hold = TAP_HOLDS[len(self.tapped) % len(TAP_HOLDS)]
        got = self.finger_down(x, y)
        if hold:
            self.evaluate(HOLD % (hold * 1000), await_promise=True)
        self.finger_up()
        self.tapped.append((hold, self.holds[-1]))
        if then is not None:
            self.wait_frame(then, what or "after a tap at (%d, %d)" % got)
        else:
            self.settle()
            self.assert_frame(before, what or "unchanged after a tap at (%d, %d)" % got)
        return got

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
