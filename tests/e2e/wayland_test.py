#!/usr/bin/python3
"""The built game on Wayland: Weston nested on Xvfb, the game with SDL's Wayland video driver.

    KELVRA_GAME=build/kelvra KELVRA_ASSETS=assets /usr/bin/python3 wayland_test.py [TestCase ...]

Weston runs with its X11 backend, which gives it an input seat (the pointer and keyboard of the
Xvfb server it draws into), and with --debug, which lets weston-screenshooter read its output.
The pointer is moved and pressed through XTEST on the Xvfb server; Weston passes it on to the
game as Wayland input. What the game shows is read from Weston's screenshots, the window found
by its pixels wherever Weston placed it.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
from Xlib import X, display as xdisplay, error as xerror
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xgame  # noqa: E402
from xgame import APP_ID, BACK, HEIGHT, HELP, PLAY, WIDTH, Art, inside, start_position  # noqa: E402

GAME = os.environ.get("KELVRA_GAME", "")
ASSETS = os.environ.get("KELVRA_ASSETS", "")
FAILURES = os.path.join(os.getcwd(), "wayland-failures")
TIMEOUT = 20.0
# Weston's desktop shell keeps a 32-pixel panel along the top and places windows below it: the
# pointer rests there while a screenshot is taken, so that it covers nothing of the game's.
POINTER_PARKED = (1000, 12)
PANEL_HEIGHT = 32
# The pointer's picture around its hot spot, left out of a frame compared while it is over it.
POINTER_BOX = (-8, -8, 40, 40)
# The title bar that libdecor's cairo plugin draws for the game above its 800 x 600 pixels
# (Weston draws no decorations of its own): 24 pixels high, with the close button in its right
# end; this point is the button's middle, relative to the game's top-left pixel.
CLOSE_BUTTON = (WIDTH - 16, -12)


def find_frame(shot, frame):
    """Where in the screenshot `frame` appears whole, pixel for pixel, as (x, y); or None."""
    shot_bytes, width = shot.tobytes(), shot.width
    first_row = frame.tobytes()[:3 * frame.width]
    want = frame.tobytes()
    for y in range(shot.height - frame.height + 1):
        row = shot_bytes[3 * width * y:3 * width * (y + 1)]
        x = row.find(first_row)
        while x >= 0:
            if x % 3 == 0 and shot.crop((x // 3, y, x // 3 + frame.width, y + frame.height)).tobytes() == want:
                return x // 3, y
            x = row.find(first_row, x + 1)
    return None


class Weston:
    """Weston on an Xvfb of its own, with a socket of its own in XDG_RUNTIME_DIR."""

    def __init__(self, runtime_dir, scratch):
        self.runtime_dir = runtime_dir
        self.scratch = scratch
        self.socket = "kelvra-weston-%d" % os.getpid()
        self.process = None
        self.xvfb = xgame.Xvfb()
        try:
            env = dict(os.environ, DISPLAY=self.xvfb.name, XDG_RUNTIME_DIR=runtime_dir)
            env.pop("WAYLAND_DISPLAY", None)
            self.log = os.path.join(scratch, "weston.log")
            self.process = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", "--use-pixman", "--no-config", "--debug",
                 "--idle-time=0", "--width=%d" % xgame.SCREEN_W, "--height=%d" % xgame.SCREEN_H,
                 "--socket=" + self.socket, "--log=" + self.log],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True, preexec_fn=xgame._end_with_parent)
            self.d = xdisplay.Display(self.xvfb.name)
            # Its socket comes before its X window: the pointer's moves reach Weston only once
            # that window is shown and takes them, and a move made sooner is lost for good.
            deadline = time.monotonic() + TIMEOUT
            while not (os.path.exists(os.path.join(runtime_dir, self.socket)) and self.takes_the_pointer()):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("Weston did not start: %s" % self.read_log())
                time.sleep(0.02)
        except BaseException:
            self.close()
            raise

    def wait_for_the_panel(self):
        """Weston's shell client draws the panel a while after Weston starts, and until then
        Weston places a new window anywhere, under where the panel will cover its top: the game
        starts once the panel is on screen, drawn unlike the desktop below it."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            shot = self.screenshot()
            if shot.getpixel((xgame.SCREEN_W // 2, 4)) != shot.getpixel((xgame.SCREEN_W // 2, PANEL_HEIGHT + 8)):
                return
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("Weston's panel was not drawn: %s" % self.read_log())
            time.sleep(0.02)

    def takes_the_pointer(self):
        for window in self.d.screen().root.query_tree().children:
            try:
                attributes = window.get_attributes()
            except xerror.BadWindow:
                continue
            if attributes.map_state == X.IsViewable and attributes.all_event_masks & X.PointerMotionMask:
                return True
        return False

    def read_log(self):
        try:
            with open(self.log) as log:
                return log.read()
        except OSError:
            return "(no log)"

    def screenshot(self):
        folder = tempfile.mkdtemp(dir=self.scratch)
        subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=TIMEOUT,
                       env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.socket),
                       stdout=subprocess.DEVNULL)
        [path] = glob.glob(os.path.join(folder, "*.png"))
        with Image.open(path) as shot:
            shot = shot.convert("RGB")
        shutil.rmtree(folder)
        return shot

    def move(self, x, y):
        # Weston's own X window sits at the root's origin: no window manager runs on this Xvfb.
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()

    def sync_pointer(self):
        """Weston's X11 backend moves its pointer by the X pointer's steps, not to its place, and
        its pointer starts out wherever: two moves to opposite corners pin both pointers in the
        far one, and from there on they agree, as neither leaves the screen."""
        self.move(0, 0)
        self.move(xgame.SCREEN_W - 1, xgame.SCREEN_H - 1)

    def button(self, down):
        xtest.fake_input(self.d, X.ButtonPress if down else X.ButtonRelease, 1)
        self.d.sync()

    def press_and_release(self, x, y):
        """The move, the press and the release in one request batch: Weston reads the two
        button events together and passes them on without a pause."""
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def close(self):
        if self.process is not None:
            xgame.stop(self.process)
        self.xvfb.close()


class WaylandCase(unittest.TestCase):
    settings = {}  # variables the player set, on top of the test's environment

    def setUp(self):
        self.assertTrue(os.access(GAME, os.X_OK), "KELVRA_GAME must name the built game: %r" % GAME)
        self.art = Art(ASSETS)
        self.scratch = tempfile.mkdtemp(prefix="kelvra-wayland-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        # Weston puts its socket in XDG_RUNTIME_DIR, which a desktop session gives every program.
        runtime_dir = os.environ.get("XDG_RUNTIME_DIR") or tempfile.mkdtemp(dir=self.scratch)
        self.weston = Weston(runtime_dir, self.scratch)
        self.addCleanup(self.weston.close)
        self.weston.wait_for_the_panel()
        self.weston.sync_pointer()
        self.weston.move(*POINTER_PARKED)
        workdir = os.path.join(self.scratch, "assets")
        shutil.copytree(ASSETS, workdir)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, WAYLAND_DISPLAY=self.weston.socket,
                   SDL_VIDEODRIVER="wayland", SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)  # nothing to fall back on: the game is on Wayland or nowhere
        env.pop("SDL_FRAMEBUFFER_ACCELERATION", None)
        env.update(self.settings)
        self.stderr_path = os.path.join(self.scratch, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.game = subprocess.Popen([GAME], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=stderr,
                                         start_new_session=True, preexec_fn=xgame._end_with_parent)
        self.addCleanup(self.end_game)

    def end_game(self):
        if self.game.poll() is None:
            self.game.kill()
            self.game.wait()

    def stderr(self):
        with open(self.stderr_path, "rb") as stderr:
            return stderr.read().decode(errors="replace")

    def wait_for(self, frame, what, ignore=None):
        """Polls screenshots until `frame` is on screen whole; returns its top-left corner. With
        `ignore` (a box in screen pixels), that box of the screen is taken as matching."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            shot = self.weston.screenshot()
            if ignore is not None:
                shot.paste(frame.crop((ignore[0] - self.where[0], ignore[1] - self.where[1],
                                       ignore[2] - self.where[0], ignore[3] - self.where[1])),
                           ignore[:2])
            where = find_frame(shot, frame)
            if where is not None:
                return where
            if self.game.poll() is not None or time.monotonic() > deadline:
                os.makedirs(FAILURES, exist_ok=True)
                name = os.path.join(FAILURES, "".join(c if c.isalnum() else "_" for c in what) + ".png")
                shot.save(name)
                self.fail("%s: not on screen (game status %s; screenshot %s; stderr %r)"
                          % (what, self.game.poll(), name, self.stderr()))


class MenuTest(WaylandCase):
    def test_menu_and_a_press(self):
        self.where = self.wait_for(self.art.menu, "the menu")
        xgame.check_sdl_runtime(self.game.pid)
        # A press on Play, through Weston: the board, the pointer's picture over Play aside.
        x, y = self.where[0] + inside(PLAY)[0], self.where[1] + inside(PLAY)[1]
        self.weston.move(x, y)
        self.weston.button(True)
        box = (x + POINTER_BOX[0], y + POINTER_BOX[1], x + POINTER_BOX[2], y + POINTER_BOX[3])
        board = self.art.board(start_position())
        self.assertEqual(self.wait_for(board, "the start board, the pointer on Play", ignore=box), self.where)
        self.weston.button(False)
        self.weston.move(*POINTER_PARKED)
        self.assertEqual(self.wait_for(board, "the start board"), self.where)
        self.assertIsNone(self.game.poll())
        self.assertEqual(self.stderr(), "")


class QuickClickTest(WaylandCase):
    def test_quick_clicks_on_the_menu_and_help(self):
        self.where = self.wait_for(self.art.menu, "the menu")
        for button, frame, what in ((HELP, self.art.help, "the help screen"),
                                    (BACK, self.art.menu, "the menu after Back"),
                                    (PLAY, self.art.board(start_position()), "the start board")):
            x, y = self.where[0] + inside(button)[0], self.where[1] + inside(button)[1]
            self.weston.press_and_release(x, y)
            box = (x + POINTER_BOX[0], y + POINTER_BOX[1], x + POINTER_BOX[2], y + POINTER_BOX[3])
            self.assertEqual(self.wait_for(frame, what + " after a quick click", ignore=box), self.where)
        self.weston.move(*POINTER_PARKED)
        self.assertIsNone(self.game.poll())
        self.assertEqual(self.stderr(), "")


class CloseButtonTest(WaylandCase):
    def test_close_button_ends_the_game(self):
        # Weston sends no close request of its own (its one binding that ends a window, Super+K,
        # kills the client); the player closes the window with the title bar's close button.
        self.where = self.wait_for(self.art.menu, "the menu")
        xgame.check_sdl_runtime(self.game.pid)
        self.weston.move(self.where[0] + CLOSE_BUTTON[0], self.where[1] + CLOSE_BUTTON[1])
        self.weston.button(True)
        time.sleep(xgame.PRESS_GAP)
        self.weston.button(False)
        try:
            status = self.game.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the game did not end after its close button was pressed")
        self.assertEqual(status, 0)
        self.assertEqual(self.stderr(), "")


class AppIdCase(WaylandCase):
    """The app_id the game gives its window, from the requests libwayland prints for it."""
    settings = {"WAYLAND_DEBUG": "client"}

    def app_ids(self):
        """Polls the game's stderr until it has set its window's app_id; returns every one set."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            # Debian 12's libwayland names an object "xdg_toplevel@23", testing's "xdg_toplevel#23".
            ids = re.findall(r"xdg_toplevel[@#]\d+\.set_app_id\(\"([^\"]*)\"\)", self.stderr())
            if ids:
                return ids
            if self.game.poll() is not None or time.monotonic() > deadline:
                self.fail("the game set no app_id (status %s): %s" % (self.game.poll(), self.stderr()[-2000:]))
            time.sleep(0.02)


class AppIdTest(AppIdCase):
    def test_app_id_is_the_desktop_files_id(self):
        self.assertEqual(self.app_ids(), [APP_ID])


class PlayersOwnAppIdTest(AppIdCase):
    settings = dict(AppIdCase.settings, SDL_VIDEO_WAYLAND_WMCLASS="players-own")

    def test_players_own_app_id_wins_over_the_games(self):
        self.assertEqual(self.app_ids(), ["players-own"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
