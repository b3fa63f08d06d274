#!/usr/bin/python3
"""The browser build in headless Chromium: what a player sees after each press.

    /usr/bin/python3 tests/web/web_test.py build-web [TestCase ...]

Every test case serves the built page from its own server and opens it in its own Chromium.
The expected frames, the moves and the click regions are the X11 suite's (tests/e2e).
"""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import webgame  # noqa: E402
import web_site  # noqa: E402
import xgame  # noqa: E402
from e2e_test import GameCase, peg_points  # noqa: E402
from xgame import BACK, EXIT, HELP, PLAY, Art, edges, inside, start_position  # noqa: E402

ASSETS = os.path.join(HERE, "..", "..", "assets")
BUILD = ""  # the site folder of the build, which the servers serve
FAILURES = ""  # BUILD_DIR/web-failures: the frames seen and expected when one differs
# How long a script call may take to be answered while a ring is lifted: a bound on a page that
# answers at all, far above what it takes, not a speed goal.
LIVENESS_BOUND = 10.0


class PageCase(GameCase):
    """A test case with the page served and opened; GameCase brings the 31 moves.

    PAGE is the browser that opens it (pagebase.py); this suite's is headless Chromium.
    """

    PAGE = webgame.Page

    def setUp(self):
        for name in web_site.GAME_FILES:
            self.assertTrue(os.path.isfile(os.path.join(BUILD, name)), "no %s in %r" % (name, BUILD))
        self.art = Art(ASSETS)
        self.pages, self.servers, self.scratch = [], [], []

    def tearDown(self):
        for page in self.pages:
            page.close()
        for server in self.servers:
            server.close()
        for folder in self.scratch:
            shutil.rmtree(folder, ignore_errors=True)

    def open_page(self, folder=None, device=None):
        server = webgame.Server(folder or BUILD)
        self.servers.append(server)
        options = {} if device is None else {"device": device}  # a touch screen, in Chromium
        page = self.PAGE(server.base + "kelvra.html", failures_dir=FAILURES, **options)
        self.pages.append(page)
        return page

    def start(self):
        page = self.open_page()
        page.wait_state("running")
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu at start")
        return page

    def assert_quiet_console(self, page):
        self.assertEqual(page.console_problems(), [])
        self.assertEqual(page.console_lines("warning"), [], "the game said something")


class PageAndMenuTest(PageCase):
    def test_page_menu_buttons_exit_and_start_again(self):
        page = self.start()

        # The page as the player gets it: its title, the canvas centred at its own size, no
        # scroll bars, and nothing else in view while the game runs.
        self.assertEqual(page.evaluate("document.title"), xgame.TITLE)
        self.assertEqual(page.evaluate("(c => [c.width, c.height])(document.getElementById('canvas'))"),
                         [xgame.WIDTH, xgame.HEIGHT])
        self.assertEqual(page.canvas_box(), ((webgame.VIEW_W - xgame.WIDTH) // 2,
                                             (webgame.VIEW_H - xgame.HEIGHT) // 2,
                                             xgame.WIDTH, xgame.HEIGHT))
        self.assertEqual(page.evaluate(
            "[document.documentElement.scrollWidth, document.documentElement.scrollHeight,"
            " getComputedStyle(document.documentElement).overflow, getComputedStyle(document.body).overflow]"),
            [webgame.VIEW_W, webgame.VIEW_H, "hidden", "hidden"])
        left, top, _, _ = page.canvas_box()
        points = [(x, y) for x in (0, 1, 400, 798, 799) for y in (0, 1, 300, 598, 599)]
        over = page.evaluate("%s.map(([x, y]) => document.elementFromPoint(%d + x + 0.5, %d + y + 0.5).id)"
                             % (json.dumps(points), left, top))
        self.assertEqual(over, ["canvas"] * len(points), "something lies over the canvas")
        self.assertEqual(page.visible_text().strip(), "", "the page shows words beside the game")
        # To a screen reader, the page is its main part under a heading with the game's name,
        # which takes no room on the screen.
        self.assertEqual(page.evaluate("[document.querySelectorAll('main').length,"
                                       " document.querySelector('main > h1').textContent]"),
                         [1, xgame.TITLE])
        self.assertEqual(page.evaluate("(r => [r.width, r.height])(document.querySelector('main > h1')"
                                       ".getBoundingClientRect())"), [1, 1])
        self.assertEqual(page.evaluate("document.querySelector('main #canvas') !== null"), True)
        # Chromium also shows what it hands a screen reader; WebKit's driver has no such view.
        if hasattr(page, "chromium"):
            page.chromium.call("Accessibility.enable")
            nodes = [n for n in page.chromium.call("Accessibility.getFullAXTree")["nodes"] if not n.get("ignored")]
            spoken = [(n["role"]["value"], n.get("name", {}).get("value", "")) for n in nodes]
            self.assertEqual([role for role, _ in spoken if role == "main"], ["main"])
            self.assertEqual([(role, name) for role, name in spoken if role == "heading"],
                             [("heading", xgame.TITLE)])

        for x, y, right, then, what in xgame.button_edge_walk(self.art):
            page.click(x, y, then=then, what=what, button="right" if right else "left")

        # Exit: the game ends, and the page says so and offers to start it again.
        page.press(EXIT[2] - 1, EXIT[3] - 1)
        page.wait_state("ended")
        page.release()
        self.assertEqual(page.evaluate("document.getElementById('canvas').hidden"), True)
        self.assertEqual(page.visible_text().split("\n")[0].strip(), "The game has ended.")
        button = page.evaluate("(() => { const b = document.getElementById('again');"
                               " const r = b.getBoundingClientRect();"
                               " return [b.textContent, r.left + r.width / 2, r.top + r.height / 2]; })()")
        self.assertEqual(button[0], "Start it again")
        self.assert_quiet_console(page)

        # Starting again with the page's button, pressed as a hand does, brings a new game up.
        page.origin = (0, 0, 0, 0)  # the button's place is in page coordinates
        page.press(button[1], button[2])
        page.release()
        page.wait_state("running")
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu after starting again")
        page.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board again")
        self.assert_quiet_console(page)


class FullGameTest(PageCase):
    def test_thirty_one_moves_win_and_play_again(self):
        page = self.start()
        # Play at (270, 300) lies in peg 1's region too: the press starts the game and must
        # not also lift a ring.
        start = self.art.board(start_position())
        page.click(270, 300, then=start, what="the start board")
        lifted_five = self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1))
        page.click(270, 300, then=lifted_five, what="ring 5 lifted by a second press on peg 1")

        # While a ring is lifted the game waits in a loop of its own; the page must still
        # answer a script, and the board must stay as it was.
        asked = time.monotonic()
        self.assertEqual(page.evaluate("6 * 7", timeout=LIVENESS_BOUND), 42)
        answered = time.monotonic() - asked
        print("a script call answered %.1f ms after it was sent, with a ring lifted" % (answered * 1000))
        self.assertLess(answered, LIVENESS_BOUND)
        page.settle()
        page.assert_frame(lifted_five, "ring 5 still lifted after the script call")

        self.play_on_from_ring_five_lifted(page, start, lifted_five)
        page.click(*peg_points(2)[2], then=self.art.board({1: [1, 2, 3, 4], 2: [5], 3: []}),
                   what="ring 5 dropped on peg 2 in the second game")
        self.assertEqual(page.state(), "running")
        self.assert_quiet_console(page)


class QuickClickTest(PageCase):
    """Clicks with no pause between the press and the release act as held ones, on the menu and
    through a whole game, and none made while the game waits after a win acts on the menu."""

    def test_quick_clicks_on_the_menu_and_help(self):
        page = self.start()
        for x, y in edges(PLAY) + [(360, 354), (360, 476)]:
            page.quick_click(x, y, what="the menu after a quick click at (%d, %d)" % (x, y))
        page.quick_click(*inside(HELP), button="right", what="the menu after a quick right click on Help")
        page.quick_click(*inside(HELP), then=self.art.help, what="the help screen")
        page.quick_click(*inside(PLAY), what="the help screen after a quick click off Back")
        page.quick_click(*inside(BACK), then=self.art.menu, what="the menu after Back")
        page.press_and_release(*inside(EXIT))
        page.wait_state("ended")
        self.assert_quiet_console(page)

    def test_a_whole_game_by_quick_clicks(self):
        page = self.start()
        page.quick_click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
        _, target, _ = self.play_to_the_last_drop(page, checks=True, quick=True)
        self.win_with_clicks_during_the_waits(page, target)
        self.assertEqual(page.state(), "running")
        self.assert_quiet_console(page)


class RestTest(PageCase):
    """A screen at rest hands the page back until the player does something: its passes come a
    few times a second, not at every frame the display shows, and the next press acts as before,
    on the menu and with a ring lifted."""

    # Passes of the game's loop in REST_SECONDS of rest: it may wake four times a second with
    # nothing heard; at every frame of a 60 Hz display there would be 90.
    REST_SECONDS = 1.5
    MOST_PASSES = 15

    def passes_at_rest(self, page):
        # Each pass that finds nothing to do asks for one display frame.
        return page.evaluate(
            "(async () => { let asked = 0; const ask = window.requestAnimationFrame;"
            " window.requestAnimationFrame = function (f) { asked++; return ask.call(window, f); };"
            " await new Promise(done => setTimeout(done, %d));"
            " window.requestAnimationFrame = ask; return asked; })()" % (self.REST_SECONDS * 1000),
            await_promise=True)

    def test_the_menu_and_a_lifted_ring_at_rest(self):
        page = self.start()
        self.assertLessEqual(self.passes_at_rest(page), self.MOST_PASSES, "the menu at rest")
        page.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board after a rest")
        self.assertLessEqual(self.passes_at_rest(page), self.MOST_PASSES, "the board at rest")
        page.click(*peg_points(1)[1], then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                   what="ring 5 lifted after a rest")
        self.assertLessEqual(self.passes_at_rest(page), self.MOST_PASSES, "a lifted ring at rest")
        page.click(*peg_points(2)[1], then=self.art.board({1: [1, 2, 3, 4], 2: [5], 3: []}),
                   what="ring 5 dropped on peg 2 after a rest")
        self.assert_quiet_console(page)


class LoadingTest(PageCase):
    def test_the_name_and_a_progress_bar_while_the_files_arrive(self):
        # A slow link, so that the files take a few seconds to arrive.
        server = webgame.Server(BUILD, rate=2_000_000)
        self.servers.append(server)
        page = webgame.Page(server.base + "kelvra.html", failures_dir=FAILURES)
        self.pages.append(page)
        # The page in English: the game, the shared pack and English's pictures.
        english = [name for name in web_site.language_packs(BUILD) if name == "kelvra-en.data"]
        total = sum(os.path.getsize(os.path.join(BUILD, name)) for name in list(web_site.DOWNLOADS) + english)
        # The bar and the page's state in one look: the page arrives slowly too, and its bar
        # is there before the script that sets it up and marks the page as loading.
        bar = ("(p => p && !p.closest('[hidden]') && document.body.dataset.state === 'loading'"
               " ? [p.value, p.max, document.body.innerText] : null)(document.getElementById('progress'))")
        seen, deadline = [], time.monotonic() + 60
        while page.state() != "running":
            shown = page.evaluate(bar)
            if shown is not None:
                seen.append(shown)
            self.assertLess(time.monotonic(), deadline, "the game never ran; the bar showed %s" % seen[-3:])
            page.evaluate("new Promise(done => setTimeout(done, 20))", await_promise=True)
        self.assertTrue(seen, "no progress bar while loading")
        values = [value for value, _, _ in seen]
        self.assertEqual(values, sorted(values), "the bar went back")
        self.assertTrue(any(0 < value < total for value in values), "the bar never showed a part: %s" % seen)
        self.assertEqual({maximum for _, maximum, _ in seen}, {total})
        for _, _, text in seen:
            self.assertIn(xgame.TITLE, text)
            self.assertNotIn("Loading the game", text)
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu after the slow load")
        self.assertEqual(page.visible_text().strip(), "", "the page still shows words beside the game")
        self.assertTrue(page.evaluate("document.querySelector('meta[name=description]').content.length > 50"))


class LoadFailureTest(PageCase):
    def test_a_missing_file_is_named_on_the_page(self):
        # Each of the files the page fetches after itself, taken away in turn, and the word
        # that must name it on the page.
        for missing, named in (("kelvra.data", "kelvra.data"), ("kelvra.wasm", "wasm"),
                               ("kelvra.js", "kelvra.js")):
            with self.subTest(missing=missing):
                folder = tempfile.mkdtemp(prefix="kelvra-web-")
                self.scratch.append(folder)
                for name in web_site.GAME_FILES:
                    if name != missing:
                        shutil.copy(os.path.join(BUILD, name), folder)
                page = self.open_page(folder)
                page.wait_state("failed")
                text = page.visible_text()
                self.assertIn("The game could not be loaded", text)
                self.assertIn(named, text)
                self.assertEqual(page.evaluate("document.getElementById('canvas').hidden"), True)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: web_test.py BUILD_DIR [TestCase ...]")
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    BUILD = webgame.site(BUILD_DIR)
    FAILURES = os.path.join(BUILD_DIR, "web-failures")
    unittest.main(verbosity=2)
