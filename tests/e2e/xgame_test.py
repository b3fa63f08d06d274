#!/usr/bin/python3
"""How the suites find the game's window among the others on its X display, follow it when it
is made anew, and wait for it to be made the active window: against stand-in X programs whose
windows are known, not the game.

    /usr/bin/python3 xgame_test.py [TestCase ...]

The stand-in does what SDL does on X: SDL 3 makes an unmapped 1 x 1 InputOnly window beside the
game's own, and SDL's OpenGL-backed surface replaces the game's window with a new one, which a
busy machine shows only a while after the old one went. Wine shows a window well before it
makes it the active one.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xgame  # noqa: E402
from PIL import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# A program with the game's title, size and place: a helper window, then its first window in
# one colour; a press there replaces it, slowly, with a second window in another colour. It
# ends on the window manager's close request.
STAND_IN = r"""
import sys, time
from Xlib import X, display
TITLE, FIRST, SECOND = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3], 16)
d = display.Display()
root = d.screen().root
root.create_window(-10, -10, 1, 1, 0, 0, window_class=X.InputOnly)
delete = d.intern_atom("WM_DELETE_WINDOW")

def window(colour):
    w = root.create_window(10, 84, 800, 600, 0, d.screen().root_depth, background_pixel=colour,
                           event_mask=X.ButtonPressMask)
    w.set_wm_name(TITLE)
    w.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8, TITLE.encode())
    w.set_wm_protocols([delete])
    return w

shown = window(FIRST)
shown.map()
d.sync()
while True:
    ev = d.next_event()
    if ev.type == X.ButtonPress and ev.window == shown:
        shown.unmap()
        d.sync()
        time.sleep(0.3)  # the old window hidden but not gone yet
        new = window(SECOND)
        shown.destroy()
        d.sync()
        time.sleep(0.3)  # no window shown at all
        shown = new
        shown.map()
        d.sync()
    elif ev.type == X.ClientMessage and ev.data[1][0] == delete:
        sys.exit(0)
"""

# A program shown at once but made the active window only later, as Wine makes its windows:
# once told to (a property set on its window, as the window system would activate it), and
# then only after a while. It swallows every press that comes before, as SDL swallows the press
# that activates a window unless told otherwise, says that it is active on stderr in the words
# of SDL's event log, and from then on changes colour on a press.
SLOW_TO_ACTIVATE = r"""
import select, sys, time
from Xlib import X, display
TITLE, FIRST, SECOND, DELAY = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3], 16), float(sys.argv[4])
d = display.Display()
root = d.screen().root
w = root.create_window(10, 84, 800, 600, 0, d.screen().root_depth, background_pixel=FIRST,
                       event_mask=X.ButtonPressMask | X.PropertyChangeMask)
w.set_wm_name(TITLE)
w.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8, TITLE.encode())
activate = d.intern_atom("KELVRA_TEST_ACTIVATE")
w.map()
d.sync()
active_at = None
active = False
while True:
    if not active and active_at is not None and time.monotonic() >= active_at:
        active = True
        sys.stderr.write("INFO: SDL EVENT: SDL_WINDOWEVENT_FOCUS_GAINED\n")
        sys.stderr.flush()
    while d.pending_events():
        ev = d.next_event()
        if ev.type == X.PropertyNotify and ev.atom == activate and active_at is None:
            active_at = time.monotonic() + DELAY
        elif ev.type == X.ButtonPress and active:
            w.change_attributes(background_pixel=SECOND)
            w.clear_area()
            d.sync()
    select.select([d.fileno()], [], [], 0.01)
"""

# A program that makes its window anew when told (a property set on its window), slowly: the
# old window goes, and the new one is shown only a while later. It ends on the window
# manager's close request to its window.
REPLACED_WHEN_TOLD = r"""
import sys, time
from Xlib import X, display
TITLE, FIRST, DELAY = sys.argv[1], int(sys.argv[2], 16), float(sys.argv[3])
d = display.Display()
root = d.screen().root
delete = d.intern_atom("WM_DELETE_WINDOW")
replace = d.intern_atom("KELVRA_TEST_REPLACE")

def window():
    w = root.create_window(10, 84, 800, 600, 0, d.screen().root_depth, background_pixel=FIRST,
                           event_mask=X.PropertyChangeMask)
    w.set_wm_name(TITLE)
    w.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8, TITLE.encode())
    w.set_wm_protocols([delete])
    w.map()
    d.sync()
    return w

shown = window()
while True:
    ev = d.next_event()
    if ev.type == X.PropertyNotify and ev.atom == replace:
        shown.destroy()
        d.sync()
        time.sleep(DELAY)  # no window shown at all
        shown = window()
    elif ev.type == X.ClientMessage and ev.data[1][0] == delete:
        sys.exit(0)
"""

FIRST, SECOND = (0x20, 0x40, 0x60), (0xC0, 0x80, 0x10)


def frame(colour):
    return Image.new("RGB", (xgame.WIDTH, xgame.HEIGHT), colour)


class WindowTrackingTest(unittest.TestCase):
    def setUp(self):
        self.game = xgame.Game([sys.executable, "-c", STAND_IN, xgame.TITLE, "%02x%02x%02x" % FIRST,
                                "%02x%02x%02x" % SECOND], None, cwd=HERE)

    def tearDown(self):
        self.game.close()

    def test_the_titled_window_beside_a_helper_window_and_across_its_replacement(self):
        game = self.game
        game.wait_frame(frame(FIRST), "the first window")
        game.d.sync()
        game._note_events()
        self.assertEqual(game.created, [game.window.id], "the InputOnly helper counted as a window")
        first = game.window.id
        game.click(400, 300, then=frame(SECOND), what="the second window, after the first went")
        self.assertEqual(game.created, [first, game.window.id])
        self.assertNotEqual(game.window.id, first)
        self.assertEqual(game.geometry(), (10, 84, xgame.WIDTH, xgame.HEIGHT))
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)


class ActivationWaitTest(unittest.TestCase):
    """A press on a window shown but not yet active is swallowed; one sent once the program's
    log says it is active acts, however long the activation took."""

    def setUp(self):
        self.game = xgame.Game([sys.executable, "-c", SLOW_TO_ACTIVATE, xgame.TITLE,
                                "%02x%02x%02x" % FIRST, "%02x%02x%02x" % SECOND, "0.5"], None, cwd=HERE)
        self.game.wait_frame(frame(FIRST), "the window")

    def tearDown(self):
        self.game.close()

    def activate(self):
        window = self.game.window
        window.change_property(self.game.d.intern_atom("KELVRA_TEST_ACTIVATE"), xgame.Xatom.CARDINAL, 32, [1])
        self.game.d.sync()

    def test_a_press_as_soon_as_the_frame_shows_is_lost(self):
        game = self.game
        game.press(400, 300)
        with self.assertRaises(xgame.FrameTimeout):
            game.wait_frame(frame(SECOND), "the window after a press", timeout=0.5)
        game.release()

    def test_a_press_once_the_log_says_active_acts(self):
        game = self.game
        self.activate()
        game.wait_stderr("SDL_WINDOWEVENT_FOCUS_GAINED", 0, "the window made active")
        game.click(400, 300, then=frame(SECOND), what="the window after a press")


class CloseRequestTest(unittest.TestCase):
    def test_a_close_request_to_a_window_just_gone_goes_to_the_one_shown_after_it(self):
        game = xgame.Game([sys.executable, "-c", REPLACED_WHEN_TOLD, xgame.TITLE,
                           "%02x%02x%02x" % FIRST, "1.0"], None, cwd=HERE)
        try:
            game.wait_frame(frame(FIRST), "the window")
            old = game.window
            old.change_property(game.d.intern_atom("KELVRA_TEST_REPLACE"), xgame.Xatom.CARDINAL, 32, [1])
            game.d.sync()
            # The old window gone, and no other shown yet, before the request is sent to it.
            while old.id in game.shown:
                game.d.sync()
                game._note_events()
            game.close_request()
            self.assertEqual(game.wait_exit(), 0)
        finally:
            game.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
