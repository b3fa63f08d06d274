#!/usr/bin/python3
"""The browser build in WebKit (WebKitGTK's MiniBrowser under WebDriver): the browser suite's
own cases, and many whole games in a row on one page.

    /usr/bin/python3 tests/web/webkit_test.py build-web [TestCase ...]

The cases are web_test.py's, each played through webkit.Page instead of headless Chromium.
"""

import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import web_test  # noqa: E402
import webkit  # noqa: E402
from xgame import BACK, HELP, PEGS, PLAY, inside, optimal_moves, start_position  # noqa: E402

# Whole games in a row on one page: more than the page has ever needed to crash in WebKit.
SOAK_GAMES = int(os.environ.get("KELVRA_SOAK_GAMES", "20"))


class WebKitCase:
    PAGE = webkit.Page


class WebKitPageAndMenuTest(WebKitCase, web_test.PageAndMenuTest):
    pass


class WebKitFullGameTest(WebKitCase, web_test.FullGameTest):
    pass


class WebKitQuickClickTest(WebKitCase, web_test.QuickClickTest):
    pass


class TapTest(WebKitCase, web_test.PageCase):
    def test_taps_of_0_20_and_50_ms_on_the_menu_and_the_board(self):
        page = self.start()
        art = self.art
        steps = [(HELP, art.help), (BACK, art.menu), (PLAY, art.board(start_position())),
                 (PEGS[1], art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1))),
                 (PEGS[3], art.board({1: [1, 2, 3, 4], 2: [], 3: [5]})),
                 (PEGS[1], art.board({1: [1, 2, 3], 2: [], 3: [5]}, lifted=(4, 1))),
                 (PEGS[2], art.board({1: [1, 2, 3], 2: [4], 3: [5]})),
                 (PEGS[3], art.board({1: [1, 2, 3], 2: [4], 3: []}, lifted=(5, 3))),
                 (PEGS[2], art.board({1: [1, 2, 3], 2: [4, 5], 3: []}))]
        for number, (region, frame) in enumerate(steps):
            hold = (0, 20, 50)[number % 3]
            page.touch_tap(*inside(region), hold)
            page.wait_frame(frame, "tap %d, held %d ms" % (number + 1, hold))
        self.assert_quiet_console(page)


class WebKitLoadFailureTest(WebKitCase, web_test.LoadFailureTest):
    pass


class SoakTest(WebKitCase, web_test.PageCase):
    def test_twenty_whole_games_in_a_row(self):
        page = self.start()
        start = self.art.board(start_position())
        # Every game shows the same frames: composed once, for the lift and the drop of each move.
        pegs, frames = start_position(), []
        for source, target in optimal_moves():
            ring = pegs[source].pop()
            frames.append(inside(PEGS[source]) + (self.art.board(pegs, lifted=(ring, source)),))
            pegs[target].append(ring)
            frames.append(inside(PEGS[target]) + (self.art.board(pegs),))
        frames.pop()  # the winning drop shows the game-over sequence instead
        memory = []
        for game in range(1, SOAK_GAMES + 1):
            began = time.monotonic()
            # Each press is held until its frame is on the canvas, and let go with the next
            # press: one WebDriver call a press.
            for number, (x, y, frame) in enumerate([inside(PLAY) + (start,)] + frames):
                page.press(x, y)
                page.wait_frame_in_page(frame, "game %d, press %d" % (game, number))
            page.press(*inside(PEGS[3]))
            page.wait_frame_in_page(self.art.game_over, "game %d: the game-over picture" % game)
            page.release()
            page.wait_frame_in_page(self.art.menu, "game %d: the menu after the win" % game)
            memory.append(page.evaluate("HEAP8.length"))
            print("game %d: %.1f s, memory %d bytes" % (game, time.monotonic() - began, memory[-1]))
        page.assert_frame(self.art.menu, "the menu after %d games" % SOAK_GAMES)
        self.assertEqual(page.state(), "running")
        # The game holds what it loaded at start and nothing more: a game leaves nothing behind.
        self.assertEqual(memory, memory[:1] * len(memory), "the game's memory grew from game to game")
        self.assert_quiet_console(page)


class DriverPortTest(unittest.TestCase):
    """A port another program listens on is not the driver's: an answer there would be that
    program's (another run's driver, say), so the driver's own listening socket is looked for."""

    def test_a_port_is_a_process_own_only_while_that_process_listens_on_it(self):
        holder = subprocess.Popen(
            [sys.executable, "-c", "import socket, sys\ns = socket.socket()\ns.bind(('127.0.0.1', 0))\n"
             "s.listen()\nprint(s.getsockname()[1], flush=True)\nsys.stdin.read()"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            port = int(holder.stdout.readline())
            self.assertTrue(webkit.listens_on(holder.pid, port))
            self.assertFalse(webkit.listens_on(os.getpid(), port), "another program's port")
            self.assertFalse(webkit.listens_on(holder.pid, webkit.free_port()), "a port nobody holds")
        finally:
            holder.stdin.close()
            holder.wait()
        self.assertFalse(webkit.listens_on(holder.pid, port), "a process that has ended")


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: webkit_test.py BUILD_DIR [TestCase ...]")
    build = os.path.abspath(sys.argv.pop(1))
    web_test.BUILD = web_test.webgame.site(build)
    web_test.FAILURES = os.path.join(build, "webkit-failures")
    unittest.main(verbosity=2)
