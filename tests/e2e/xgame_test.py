#!/usr/bin/python3
"""How the suites find the game's window among the others on its X display, and follow it when
it is made anew: against a stand-in X program whose windows are known, not the game.

    /usr/bin/python3 xgame_test.py [TestCase ...]

The stand-in does what SDL does on X: SDL 3 makes an unmapped 1 x 1 InputOnly window beside the
game's own, and SDL's OpenGL-backed surface replaces the game's window with a new one, which a
busy machine shows only a while after the old one went.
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
