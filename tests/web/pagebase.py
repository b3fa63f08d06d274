"""What the tests ask of the game's page, whichever browser shows it and however it is driven.

A browser's page class gives `evaluate` (a JavaScript expression's value, a promise's with
`await_promise`), `press` and `release` (a hand's mouse, at canvas pixels from `origin`) and
`close`; everything the tests read and do on top of those lives here once: the page's state,
the canvas read back exactly as a PNG of its pixels (canvas.toDataURL), waits for a frame, and
a press as a hand makes it.
"""

import base64
import io
import os
import sys
import time
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xgame  # noqa: E402

WIDTH, HEIGHT = xgame.WIDTH, xgame.HEIGHT
FRAME_TIMEOUT = 15.0

# After a press, proof that the game has run on: the game hands the page back with zero-delay
# timers (a browser clamps them to a few milliseconds), and the browser runs timers in the order
# they fall due. A chain of timers of 25 ms each, started after the press was handled, therefore
# ends only after the game has resumed at least once per link, whatever the machine's speed.
SETTLE = """new Promise(done => {
  let left = %d;
  const step = () => (left-- > 0 ? setTimeout(step, 25) : done(true));
  step();
})"""


# Until the canvas shows a frame of a given CRC-32 (over its RGB bytes, as zlib computes it), or
# the time is up: the frame is read and checked in the page, and only the answer comes back.
FRAME_IN_PAGE = """new Promise(done => {
  const want = %d, until = performance.now() + %d;
  const table = window.kelvraCrcTable || (window.kelvraCrcTable = Array.from({length: 256}, (_, n) => {
    for (let k = 0; k < 8; k++) n = n & 1 ? 0xedb88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  }));
  const canvas = document.getElementById('canvas');
  const look = () => {
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let crc = 0xffffffff;
    for (let i = 0; i < rgba.length; i++) {
      if ((i & 3) !== 3) crc = table[(crc ^ rgba[i]) & 255] ^ (crc >>> 8);
    }
    if ((crc ^ 0xffffffff) >>> 0 === want) done(true);
    else if (performance.now() > until || document.body.dataset.state !== 'running') done(false);
    else setTimeout(look, 4);
  };
  look();
})"""


# The body's text as the browser lays it out (innerText), element by element, leaving out each
# element shown for screen readers alone and each that is not shown at all (an element's own
# innerText would then be its bare text).
VISIBLE_TEXT = """(() => {
  const parts = [];
  const walk = element => {
    for (const child of element.children) {
      if (child.classList.contains('visually-hidden') || !child.getClientRects().length) continue;
      if (child.querySelector('.visually-hidden')) walk(child);
      else parts.push(child.innerText);
    }
  };
  if (document.body) walk(document.body);
  return parts.join('\\n');
})()"""


class GamePage:
    """The game's page in some browser: its canvas, its state and a mouse over it."""

    failures_dir = None
    origin = (0, 0, 0, 0)

    def evaluate(self, expression, timeout=FRAME_TIMEOUT, await_promise=False):
        raise NotImplementedError

    def press(self, x, y, button="left"):
        raise NotImplementedError

    def release(self):
        raise NotImplementedError

    def press_and_release(self, x, y, button="left"):
        """A press at canvas pixel (x, y) and its release right after it, with no pause."""
        raise NotImplementedError

    # --- what the page shows ----------------------------------------------------------------

    def state(self):
        """The page's own word: loading, running, ended or failed (None before its script)."""
        return self.evaluate("document.body ? document.body.dataset.state || null : null")

    def wait_state(self, wanted, timeout=FRAME_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            seen = self.state()
            if seen == wanted:
                return
            if time.monotonic() > deadline:
                raise AssertionError("the page is %r, not %r, after %.0f s; it says: %r"
                                     % (seen, wanted, timeout, self.visible_text()))
            time.sleep(0.01)  # polling interval only

    def visible_text(self):
        """The words the page shows: its text as laid out, less what stands there for screen
        readers alone (.visually-hidden, the page's heading)."""
        return self.evaluate(VISIBLE_TEXT)

    def canvas_box(self):
        box = self.evaluate("(() => { const r = document.getElementById('canvas')"
                            ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        return tuple(box)

    def grab(self):
        url = self.evaluate("document.getElementById('canvas').toDataURL('image/png')")
        prefix = "data:image/png;base64,"
        assert url.startswith(prefix), url[:40]
        with Image.open(io.BytesIO(base64.b64decode(url[len(prefix):]))) as picture:
            assert picture.size == (WIDTH, HEIGHT), picture.size
            rgba = picture.convert("RGBA")
        assert rgba.getextrema()[3] == (255, 255), "the canvas has see-through pixels"
        return rgba.convert("RGB")

    def wait_frame(self, expected, what, timeout=FRAME_TIMEOUT):
        """Polls the canvas until it shows exactly `expected`; returns when it was first seen.
        Each look is a call to the page, which is the polling interval."""
        def ended():
            state = self.state()
            return None if state == "running" else "the page is %r" % state
        return xgame.wait_for_frame(self, expected, what, timeout, ended)

    def wait_frame_in_page(self, expected, what, timeout=FRAME_TIMEOUT):
        """wait_frame for many frames in a row: one call to the page a frame, not one a look.

        The page compares a checksum; a frame that does not come is read back and compared
        exactly, so that a failure shows the two frames.
        """
        want = zlib.crc32(expected.tobytes())
        if not self.evaluate(FRAME_IN_PAGE % (want, timeout * 1000), timeout=timeout + 5, await_promise=True):
            self.assert_frame(expected, what)

    def assert_frame(self, expected, what):
        frame = self.grab()
        if frame.tobytes() != expected.tobytes():
            self.fail(frame, expected, what, "is not on the canvas")

    def fail(self, frame, expected, what, why):
        xgame.frame_mismatch(frame, expected, what, why, self.failures_dir, "canvas")

    def settle(self, resumes=4):
        """Returns once the game has resumed `resumes` times since the last event was handled."""
        self.evaluate(SETTLE % resumes, await_promise=True)

    # --- the mouse ----------------------------------------------------------------------------

    def locate_canvas(self):
        self.origin = self.canvas_box()

    def click(self, x, y, then=None, what=None, button="left"):
        """Press and release at canvas pixel (x, y), as a hand does.

        With `then`, the release waits until that frame is on the canvas. Without it the press
        must change nothing: once the game has run on after the press, and again after the
        release, the canvas must show what it showed before.
        """
        if then is None:
            before = self.grab()
            self.press(x, y, button)
            self.settle()
            self.assert_frame(before, what or "unchanged after a press at (%d, %d)" % (x, y))
            self.release()
            self.settle()
            self.assert_frame(before, what or "unchanged after a release at (%d, %d)" % (x, y))
            return None
        self.press(x, y, button)
        seen = self.wait_frame(then, what or "after a press at (%d, %d)" % (x, y))
        self.release()
        return seen

    def quick_click(self, x, y, then=None, what=None, button="left"):
        """A press and its release with no pause between them, as assistive tools, a touchpad's
        tap and remote desktops send them. With `then`, waits until that frame is on the
        canvas; without it, once the game has run on, the canvas must show what it showed."""
        before = self.grab() if then is None else None
        self.press_and_release(x, y, button)
        if then is not None:
            return self.wait_frame(then, what or "after a quick click at (%d, %d)" % (x, y))
        self.settle()
        self.assert_frame(before, what or "unchanged after a quick click at (%d, %d)" % (x, y))
        return None
