"""Plays the browser build in WebKit, the engine of every iPhone browser, and reads what it shows.

Debian's WebKitGTK drives its MiniBrowser through WebKitWebDriver, in an Xvfb of its own
(tests/e2e/xgame.py), over the W3C WebDriver HTTP protocol from Python's standard library.
Presses are WebDriver pointer actions of a mouse; the canvas is read back as the Chromium
suite reads it (pagebase.py), so both suites expect the same frames.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import webgame  # noqa: E402
import xgame  # noqa: E402
from pagebase import FRAME_TIMEOUT, GamePage  # noqa: E402

DRIVER = os.environ.get("KELVRA_WEBKIT_DRIVER") or shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
MINIBROWSER = os.environ.get("KELVRA_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
CAPABILITIES = {"browserName": "MiniBrowser",
                "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}
BUTTONS = {"left": 0, "middle": 1, "right": 2}


class PageCrashed(AssertionError):
    """The page's web process died under the driver: WebKit ended the session."""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listens_on(pid, port):
    """Whether the process with this pid holds the socket listening on 127.0.0.1:port, so that
    an answer on that port is its own and not another program's that took the port first."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        inodes = {fields[9] for fields in (line.split() for line in table.readlines()[1:])
                  if fields[1] == wanted and fields[3] == "0A"}  # 0A: LISTEN
    fds = "/proc/%d/fd" % pid
    held = set()
    try:
        names = os.listdir(fds)
    except OSError:
        return False  # the process is gone
    for fd in names:
        try:
            held.add(os.readlink(os.path.join(fds, fd)))
        except OSError:
            pass  # closed since it was listed
    return any("socket:[%s]" % inode in held for inode in inodes)


class WebKit:
    """One WebKitWebDriver with its MiniBrowser in an Xvfb of its own, and one session."""

    def __init__(self, env=None, timeout=30.0):
        if not os.access(DRIVER, os.X_OK) or not os.access(MINIBROWSER, os.X_OK):
            raise RuntimeError("no WebKitWebDriver at %r or MiniBrowser at %r (tools/install-deps.sh webkit)"
                               % (DRIVER, MINIBROWSER))
        self.scratch = tempfile.mkdtemp(prefix="kelvra-webkit-")
        self.xvfb = xgame.Xvfb()
        self.process = None
        self.session = None
        self.log = open(os.path.join(self.scratch, "webkit.log"), "wb")
        try:
            self._start(dict(os.environ, DISPLAY=self.xvfb.name, HOME=self.scratch,
                             XDG_RUNTIME_DIR=self.scratch, **(env or {})), timeout)
        except BaseException:
            self.close()
            raise

    def _start(self, env, timeout):
        # The driver takes a port it is given; another program (another run's driver among
        # them) may take that port first, so the port must be the driver's own before it is
        # asked anything, and a driver that ends at once is started again on another.
        for _ in range(5):
            self.port = free_port()
            self.process = subprocess.Popen(
                [DRIVER, "--host=127.0.0.1", "--port=%d" % self.port], env=env,
                stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                start_new_session=True, preexec_fn=xgame._end_with_parent)
            deadline = time.monotonic() + timeout
            while self.process.poll() is None and time.monotonic() < deadline:
                if listens_on(self.process.pid, self.port):
                    break
                time.sleep(0.02)  # polling interval only
            if self.process.poll() is None:
                if not listens_on(self.process.pid, self.port):
                    raise RuntimeError("WebKitWebDriver did not listen on port %d within %.0f s; its "
                                       "log: %s" % (self.port, timeout, self.driver_log()))
                self._http("GET", "/status", timeout=timeout)
                break
        else:
            raise RuntimeError("WebKitWebDriver did not start; its log: %s" % self.driver_log())
        reply = self._http("POST", "/session", {"capabilities": {"alwaysMatch": CAPABILITIES}},
                           timeout=timeout)
        self.session = reply["sessionId"]
        self.call("POST", "timeouts", {"script": int(FRAME_TIMEOUT * 1000)})

    def driver_log(self):
        self.log.flush()
        with open(os.path.join(self.scratch, "webkit.log"), "rb") as log:
            return log.read().decode(errors="replace")[-3000:]

    def _http(self, method, path, body=None, timeout=FRAME_TIMEOUT):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return json.load(reply)["value"]
        except urllib.error.HTTPError as refused:
            value = json.load(refused).get("value", {})
            message = "%s: %s" % (value.get("error"), value.get("message"))
            log = self.driver_log()
            # WebKit's words when the web process behind the page is gone: the driver's answer,
            # or MiniBrowser's own line in its log when the driver answers only "unknown error".
            if "crash" in message or "CRASHED" in log or value.get("error") == "invalid session id":
                raise PageCrashed("the page crashed: %s; the browser's log: %s" % (message, log))
            raise RuntimeError("WebDriver %s %s failed: %s; the browser's log: %s" % (method, path, message, log))

    def call(self, method, command, body=None, timeout=FRAME_TIMEOUT):
        return self._http(method, "/session/%s/%s" % (self.session, command), body, timeout)

    def close(self):
        if self.session is not None and self.process.poll() is None:
            try:
                self._http("DELETE", "/session/" + self.session, timeout=10)
            except Exception:
                pass
        if self.process is not None:
            xgame.stop(self.process)
        self.xvfb.close()
        self.log.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


# The page's console, the page's errors: WebDriver does not report them, so the page keeps them
# for the test from the moment this runs: from the moment the test first looks for the canvas.
LISTEN = """(() => {
  if (window.kelvraSaid) return;
  const said = window.kelvraSaid = {error: [], warning: []};
  for (const [name, kind] of [["error", "error"], ["assert", "error"], ["warn", "warning"]]) {
    const original = console[name].bind(console);
    console[name] = (...args) => {
      if (name !== "assert" || !args[0]) said[kind].push(args.map(String).join(" "));
      return original(...args);
    };
  }
  window.addEventListener("error", event => said.error.push("exception: " + event.message));
  window.addEventListener("unhandledrejection", event => said.error.push("rejection: " + event.reason));
})()"""


class Page(GamePage):
    """The game's page in one MiniBrowser: its canvas, its state and a mouse over it."""

    def __init__(self, url, failures_dir=None, env=None):
        self.failures_dir = failures_dir
        self.browser = WebKit(env=env)
        self.url = url
        self.held = None
        try:
            self._size_viewport(webgame.VIEW_W, webgame.VIEW_H)
            self.browser.call("POST", "url", {"url": url})
        except BaseException:
            self.browser.close()
            raise

    def _size_viewport(self, width, height):
        """The same viewport as the Chromium suite's: the window grown by MiniBrowser's frame."""
        rect = self.browser.call("GET", "window/rect")
        inner_w, inner_h = self.viewport()
        self.browser.call("POST", "window/rect", {"width": rect["width"] + width - inner_w,
                                                  "height": rect["height"] + height - inner_h})
        # The window takes its new size a moment after the driver has answered.
        deadline = time.monotonic() + FRAME_TIMEOUT
        while self.viewport() != (width, height):
            if time.monotonic() > deadline:
                raise RuntimeError("MiniBrowser's viewport is %s, not %dx%d" % (self.viewport(), width, height))
            time.sleep(0.01)  # polling interval only

    def close(self):
        self.browser.close()

    def evaluate(self, expression, timeout=FRAME_TIMEOUT, await_promise=False):
        if await_promise:
            script = "const done = arguments[0]; Promise.resolve(%s).then(done, e => done({kelvraThrew: String(e)}));"
            value = self.browser.call("POST", "execute/async", {"script": script % expression, "args": []},
                                      timeout=timeout + 5)
            if isinstance(value, dict) and "kelvraThrew" in value:
                raise RuntimeError("%s threw: %s" % (expression, value["kelvraThrew"]))
            return value
        return self.browser.call("POST", "execute/sync", {"script": "return (%s);" % expression, "args": []},
                                 timeout=timeout + 5)

    def locate_canvas(self):
        # Every load of the page starts a console of its own to listen to.
        self.evaluate(LISTEN)
        super().locate_canvas()

    def viewport(self):
        return tuple(self.evaluate("[innerWidth, innerHeight]"))

    # --- the mouse ----------------------------------------------------------------------------

    def _pointer(self, *steps):
        self.browser.call("POST", "actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": list(steps)}]})

    def _press_steps(self, x, y, button):
        """The steps of a press at canvas pixel (x, y); a button still held from the last press
        is let go first, as a hand lets go before it presses again."""
        left, top, _, _ = self.origin
        steps = [{"type": "pointerUp", "button": BUTTONS[self.held]}] if self.held else []
        # WebDriver takes whole CSS pixels only.
        steps.append({"type": "pointerMove", "origin": "viewport",
                      "x": int(round(left + x)), "y": int(round(top + y))})
        steps.append({"type": "pointerDown", "button": BUTTONS[button]})
        return steps

    def press(self, x, y, button="left"):
        """A press at canvas pixel (x, y), in one WebDriver call with the release of the last."""
        self._pointer(*self._press_steps(x, y, button))
        self.held = button

    def release(self):
        self._pointer({"type": "pointerUp", "button": BUTTONS[self.held]})
        self.held = None

    def press_and_release(self, x, y, button="left"):
        """Both in one WebDriver call, with no pause between them."""
        self._pointer(*self._press_steps(x, y, button), {"type": "pointerUp", "button": BUTTONS[button]})
        self.held = None

    def touch_tap(self, x, y, hold):
        """WebDriver's touch pointer at canvas pixel (x, y), down for `hold` milliseconds. This
        WebKitGTK has no touch events: the page gets the tap as a mouse's press and release."""
        left, top, _, _ = self.origin
        self.browser.call("POST", "actions", {"actions": [{
            "type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
            "actions": [{"type": "pointerMove", "origin": "viewport",
                         "x": int(round(left + x)), "y": int(round(top + y))},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pause", "duration": hold},
                        {"type": "pointerUp", "button": 0}]}]})

    # --- what the console said ----------------------------------------------------------------

    def console_problems(self):
        """Errors the page met since it was opened: exceptions and console.error."""
        return self.evaluate("window.kelvraSaid ? kelvraSaid.error : ['the page was loaded again']")

    def console_lines(self, kind):
        return self.evaluate("window.kelvraSaid ? kelvraSaid.%s : []" % kind)
