#!/usr/bin/python3
"""The browser build on a phone, played with a finger, and played again with the network gone.

    /usr/bin/python3 tests/web/touch_test.py build-web [TestCase ...]

Chromium's touch emulation on the metrics of a phone, held upright and on its side; real touch
events (Input.dispatchTouchEvent), each finger down for 0, 20 or 50 ms in turn. The canvas is
shown scaled, so its own pixels are read (toDataURL) and compared with frames composed from the
committed pictures.
"""

import os
import shutil
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import web_test  # noqa: E402
import webgame  # noqa: E402
from webgame import PHONE_ON_ITS_SIDE, PHONE_UPRIGHT, web_site  # noqa: E402
from xgame import BACK, EXIT, HELP, PEGS, PLAY, inside, optimal_moves, start_position  # noqa: E402

GAME_DIR = ""  # what Emscripten built, before the site was put together


class TouchCase(web_test.PageCase):
    def start_on(self, device, folder=None):
        page = self.open_page(folder, device=device)
        page.wait_state("running")
        self.assert_fits(page, device)
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu at start")
        return page

    def wait_fit(self, page, device):
        """After a turn the page re-fits on the browser's resize event; waits for it."""
        deadline = time.monotonic() + webgame.FRAME_TIMEOUT
        while True:
            try:
                self.assert_fits(page, device)
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
            page.settle(resumes=1)
        page.locate_canvas()

    def assert_fits(self, page, device):
        """The whole canvas in the visible viewport, at the largest 4:3 size it holds but never
        above 800 x 600, centred, with nothing to scroll and no zoom."""
        view_w, view_h = device["width"], device["height"]
        seen = page.evaluate("[visualViewport.width, visualViewport.height, visualViewport.scale,"
                             " document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
        self.assertEqual(seen, [view_w, view_h, 1, view_w, view_h], "viewport, zoom and page size")
        width = min(webgame.WIDTH, view_w, view_h * 4 / 3)
        height = width * 3 / 4
        left, top, shown_w, shown_h = page.canvas_box()
        for got, want, what in ((shown_w, width, "width"), (shown_h, height, "height"),
                                (left, (view_w - width) / 2, "left"), (top, (view_h - height) / 2, "top")):
            self.assertAlmostEqual(got, want, delta=0.5, msg="the canvas's %s on %dx%d" % (what, view_w, view_h))
        self.assertGreaterEqual(left, 0)
        self.assertGreaterEqual(top, 0)
        self.assertLessEqual(left + shown_w, view_w)
        self.assertLessEqual(top + shown_h, view_h)
        self.assertEqual(page.evaluate("(c => [c.width, c.height])(document.getElementById('canvas'))"),
                         [webgame.WIDTH, webgame.HEIGHT], "the canvas's own pixels")

    def assert_readable(self, page, element_id, device):
        """A text block of the page lies inside the viewport's width, in a phone-sized font."""
        left, right, size = page.evaluate(
            "(e => { const r = e.getBoundingClientRect(); return [r.left, r.right,"
            " parseFloat(getComputedStyle(e).fontSize)]; })(document.getElementById('%s'))" % element_id)
        self.assertGreaterEqual(left, 0, element_id)
        self.assertLessEqual(right, device["width"], element_id)
        self.assertGreaterEqual(size, 16, element_id)
        self.assertLessEqual(page.evaluate("document.documentElement.scrollWidth"), device["width"])

    def print_holds(self, page):
        for asked in webgame.TAP_HOLDS:
            holds = sorted(seen for wanted, seen in page.tapped if wanted == asked)
            print("%d taps held %.0f ms: finger down for median %.0f ms, longest %.0f ms"
                  % (len(holds), asked * 1000, holds[len(holds) // 2] * 1000, holds[-1] * 1000))


class PhoneUprightTest(TouchCase):
    def test_a_whole_game_by_taps(self):
        page = self.start_on(PHONE_UPRIGHT)

        # Over the canvas a finger only plays: the page cancels what the browser would do with
        # a touch, and lets no scrolling, zooming, selection or callout start there.
        self.assertEqual(page.evaluate(
            "(c => { const s = getComputedStyle(c); return [s.touchAction, s.userSelect,"
            " s.webkitTouchCallout || 'none']; })(document.getElementById('canvas'))"),
            ["none", "none", "none"])
        self.assertEqual(page.evaluate(
            "(c => ['contextmenu', 'touchstart', 'touchmove', 'touchend'].map(kind => {"
            " const event = kind === 'contextmenu' ? new MouseEvent(kind, {cancelable: true, bubbles: true})"
            " : new TouchEvent(kind, {cancelable: true, bubbles: true});"
            " c.dispatchEvent(event); return event.defaultPrevented; }))(document.getElementById('canvas'))"),
            [True, True, True, True])

        start = self.art.board(start_position())
        # Play lies over peg 1's region too: the tap starts the game and lifts no ring.
        page.tap(270, 300, then=start, what="the start board")
        page.tap(*inside(PEGS[2]), what="the start board after a tap on empty peg 2")

        pegs = start_position()
        moves = optimal_moves()
        for number, (source, target) in enumerate(moves, start=1):
            ring = pegs[source].pop()
            page.tap(*inside(PEGS[source]), then=self.art.board(pegs, lifted=(ring, source)),
                     what="move %d: ring %d lifted over peg %d" % (number, ring, source))
            for other in (1, 2, 3):
                if other != source and pegs[other] and pegs[other][-1] > ring:
                    page.tap(*inside(PEGS[other]), what="move %d: ring %d refused by peg %d" % (number, ring, other))
            pegs[target].append(ring)
            page.tap(*inside(PEGS[target]), then=self.art.board(pegs),
                     what="move %d: ring %d dropped on peg %d" % (number, ring, target))
            if number == len(moves):
                break
        page.wait_frame(self.art.game_over, "the game over after the winning tap")
        page.wait_frame(self.art.menu, "the menu after the game over")
        page.tap(*inside(PLAY), then=start, what="the start board of the second game")
        self.print_holds(page)
        self.assertEqual(page.state(), "running")
        self.assert_quiet_console(page)

    def test_exit_and_the_end_of_the_game_on_a_phone(self):
        page = self.start_on(PHONE_UPRIGHT)
        got = page.finger_down(*inside(EXIT))
        page.wait_state("ended")
        page.finger_up()
        self.assertTrue(EXIT[0] < got[0] < EXIT[2] and EXIT[1] < got[1] < EXIT[3], got)
        self.assertEqual(page.visible_text().split("\n")[0].strip(), "The game has ended.")
        self.assert_readable(page, "ended", PHONE_UPRIGHT)
        self.assert_readable(page, "again", PHONE_UPRIGHT)
        self.assert_quiet_console(page)

    def test_a_load_failure_is_readable_on_a_phone(self):
        folder = tempfile.mkdtemp(prefix="kelvra-web-")
        self.scratch.append(folder)
        shutil.copytree(web_test.BUILD, folder, dirs_exist_ok=True)
        os.remove(os.path.join(folder, "kelvra.wasm"))
        page = self.open_page(folder, device=PHONE_UPRIGHT)
        page.wait_state("failed")
        self.assertIn("The game could not be loaded", page.visible_text())
        self.assert_readable(page, "message", PHONE_UPRIGHT)


class PhoneOnItsSideTest(TouchCase):
    def test_menu_help_a_move_and_turning_the_phone(self):
        page = self.start_on(PHONE_ON_ITS_SIDE)
        page.tap(*inside(HELP), then=self.art.help, what="the help screen")
        page.tap(*inside(PLAY), what="the help screen after a tap where Play is on the menu")
        page.tap(*inside(BACK), then=self.art.menu, what="the menu after Back")
        page.tap(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
        page.tap(*inside(PEGS[1]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                 what="ring 5 lifted")
        page.tap(*inside(PEGS[3]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: [5]}),
                 what="ring 5 dropped on peg 3")

        # Turned upright with a ring in the air: the board stays as it was, and a tap drops it.
        lifted = self.art.board({1: [1, 2, 3], 2: [], 3: [5]}, lifted=(4, 1))
        page.tap(*inside(PEGS[1]), then=lifted, what="ring 4 lifted")
        page.turn(PHONE_UPRIGHT)
        self.wait_fit(page, PHONE_UPRIGHT)
        page.settle()
        page.assert_frame(lifted, "ring 4 still lifted after the phone was turned upright")
        page.tap(*inside(PEGS[2]), then=self.art.board({1: [1, 2, 3], 2: [4], 3: [5]}),
                 what="ring 4 dropped on peg 2 after the turn")

        # And back on its side, at rest.
        page.turn(PHONE_ON_ITS_SIDE)
        self.wait_fit(page, PHONE_ON_ITS_SIDE)
        page.settle()
        page.assert_frame(self.art.board({1: [1, 2, 3], 2: [4], 3: [5]}), "the board after turning back")
        page.tap(*inside(PEGS[3]), then=self.art.board({1: [1, 2, 3], 2: [4], 3: []}, lifted=(5, 3)),
                 what="ring 5 lifted after turning back")
        self.print_holds(page)
        self.assert_quiet_console(page)


class OfflineTest(TouchCase):
    def wait_kept(self, page, build, timeout=150.0):
        """Waits until the page is in the hands of the worker of `build`, with all its files
        kept, English's pictures among them, and no other build's cache left."""
        files = web_site.site_files() + [name for name in web_site.language_packs(web_test.BUILD)
                                         if name == "kelvra-en.data"]
        script = ("(async () => [navigator.serviceWorker.controller !== null, await caches.keys(),"
                  " (await (await caches.open('kelvra-%s')).keys()).length])()" % build)
        deadline = time.monotonic() + timeout
        while True:
            seen = page.evaluate(script, await_promise=True)
            if seen == [True, ["kelvra-" + build], len(files)]:
                return
            if time.monotonic() > deadline:
                raise AssertionError("the worker of build %s never kept the page: %r" % (build, seen))
            page.settle(resumes=2)

    def start_game(self, page, what):
        page.tap(*inside(PLAY), then=self.art.board(start_position()), what="the start board " + what)
        page.tap(*inside(PEGS[1]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                 what="ring 5 lifted " + what)
        page.tap(*inside(PEGS[2]), then=self.art.board({1: [1, 2, 3, 4], 2: [5], 3: []}),
                 what="ring 5 dropped on peg 2 " + what)

    def test_plays_offline_and_takes_a_new_build_once_back_online(self):
        folder = tempfile.mkdtemp(prefix="kelvra-site-")
        self.scratch.append(folder)
        shutil.copytree(web_test.BUILD, folder, dirs_exist_ok=True)
        first = web_site.build_hash(folder)
        page = self.start_on(PHONE_UPRIGHT, folder)
        self.wait_kept(page, first)

        # The network gone: nothing answers on the page's address any more.
        server = self.servers.pop()
        port = server.httpd.server_address[1]
        server.close()
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(page.url, timeout=5)
        page.chromium.call("Page.navigate", url=page.url)
        page.wait_state("running")
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu, offline")
        self.assertEqual(page.evaluate("fetch('nothing-here.txt').then(() => 'answered', () => 'offline')",
                                       await_promise=True), "offline")
        self.start_game(page, "offline")

        # A changed build on the same address: its worker takes over and replaces the old files.
        game = tempfile.mkdtemp(prefix="kelvra-game-")
        changed = tempfile.mkdtemp(prefix="kelvra-site-")
        self.scratch += [game, changed]
        for name in list(web_site.GAME_FILES) + web_site.language_files(GAME_DIR):
            shutil.copy(os.path.join(GAME_DIR, name), game)
        with open(os.path.join(game, "kelvra.html")) as f:
            html = f.read()
        with open(os.path.join(game, "kelvra.html"), "w") as f:
            f.write(html.replace("<head>", '<head>\n<meta name="kelvra-build" content="changed">', 1))
        second = web_site.assemble(game, changed)
        self.assertNotEqual(second, first)
        self.servers.append(webgame.Server(changed, port=port))
        page.chromium.call("Page.navigate", url=page.url)
        page.wait_state("running")
        # The player leaves by Exit. While the game runs, Chromium puts the new worker's
        # install off for about a minute (it does so for any page that keeps a zero-delay timer
        # going); once the game has ended it takes a few seconds.
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu of the kept build, back online")
        page.finger_down(*inside(EXIT))
        page.wait_state("ended")
        page.finger_up()
        asked = time.monotonic()
        self.wait_kept(page, second)
        print("the new build was kept %.1f s after the page loaded" % (time.monotonic() - asked))
        page.chromium.call("Page.navigate", url=page.url)
        page.wait_state("running")
        self.assertEqual(page.evaluate("(m => m && m.content)(document.querySelector('meta[name=kelvra-build]'))"),
                         "changed")
        page.locate_canvas()
        page.wait_frame(self.art.menu, "the menu of the new build")
        self.start_game(page, "in the new build")


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: touch_test.py BUILD_DIR [TestCase ...]")
    build = os.path.abspath(sys.argv.pop(1))
    web_test.BUILD = webgame.site(build)
    web_test.FAILURES = os.path.join(build, "web-failures")
    GAME_DIR = os.path.join(build, "game")
    unittest.main(verbosity=2)
