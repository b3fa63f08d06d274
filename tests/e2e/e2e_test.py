#!/usr/bin/python3
"""The built game in a real X window: what a player sees after each press.

    KELVRA_GAME=build/kelvra KELVRA_ASSETS=assets /usr/bin/python3 e2e_test.py [TestCase ...]

Every test case starts its own Xvfb and its own game, in a scratch copy of the data folder.
"""

import os
import shlex
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The Windows build plays these cases too (tests/windows/windows_test.py), under its Wine.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import wine  # noqa: E402
import xgame  # noqa: E402
from xgame import APP_ID, BACK, EXIT, HELP, PEGS, PLAY, Art, Game, edges, inside, optimal_moves, start_position  # noqa: E402

GAME = os.environ.get("KELVRA_GAME", "")
ASSETS = os.environ.get("KELVRA_ASSETS", "")
SANITIZED = os.environ.get("KELVRA_SANITIZED") == "1"
# What starts the game's program, if anything does: "wine" for the Windows build, whose tests
# (windows_test.py) also give every run a Wine prefix of its own.
LAUNCHER = shlex.split(os.environ.get("KELVRA_LAUNCHER", ""))
WINDOWS = GAME.lower().endswith(".exe")
FAILURES = os.path.join(os.getcwd(), "e2e-failures")
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platforms", "debian", "kelvra.png")
# The same picture at every size Windows asks for, in the exe's resources.
WINDOWS_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platforms", "windows", "kelvra.ico")


def peg_points(peg):
    """Where on a peg the presses go, in turn: the middle and the innermost corners."""
    left, top, right, bottom = PEGS[peg]
    return [inside(PEGS[peg]), (left + 1, top + 1), (right - 1, bottom - 1), (left + 1, bottom - 1)]


class GameCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(GAME, os.X_OK), "KELVRA_GAME must name the built game: %r" % GAME)
        self.art = Art(ASSETS)
        self.games = []

    def tearDown(self):
        for game in self.games:
            game.close()
        if WINDOWS:
            wine.end_session(os.environ)  # the next case's game starts Wine on its own display

    def start(self, remove=(), framebuffer_acceleration=None, settings=None, video_driver="x11"):
        """settings: variables the player set, on top of the test's environment (None: unset);
        video_driver: the SDL_VIDEODRIVER the player set, or None."""
        env = None
        if settings:
            env = {k: v for k, v in dict(os.environ, **settings).items() if v is not None}
        game = Game(LAUNCHER + [GAME], ASSETS, remove=remove, failures_dir=FAILURES, env=env,
                    framebuffer_acceleration=framebuffer_acceleration,
                    video_driver="windows" if WINDOWS else video_driver)
        self.games.append(game)
        return game

    def play_on_from_ring_five_lifted(self, game, start, lifted_five):
        """From the start board with ring 5 lifted: it goes back, presses on the empty pegs and on
        peg 1's edges change nothing, 31 moves win, and Play starts a second game that plays."""
        game.click(*inside(PEGS[1]), then=start, what="ring 5 put back on peg 1")
        # Empty pegs with nothing lifted, and the pegs' edges.
        game.click(*inside(PEGS[2]), what="the start board after a press on empty peg 2")
        game.click(*inside(PEGS[3]), what="the start board after a press on empty peg 3")
        for x, y in edges(PEGS[1]):
            game.click(x, y, what="the start board after a press on peg 1's edge (%d, %d)" % (x, y))

        lifted, target, _ = self.play_to_the_last_drop(game, checks=True)
        self.check_win_sequence(game, lifted, target)

        # Play again: five rings back on peg 1, and the game plays on as before.
        game.click(*inside(PLAY), then=start, what="the start board of the second game")
        game.click(*peg_points(1)[1], then=lifted_five, what="ring 5 lifted in the second game")

    def check_win_sequence(self, game, lifted, target):
        """The winning drop, then: the winning board, the game-over picture, the menu, in this
        order and nothing else, each for as long as the game waits on it."""
        won = self.art.board({1: [], 2: [], 3: [1, 2, 3, 4, 5]})
        wanted = [("lifted", lifted.tobytes()), ("won", won.tobytes()),
                  ("game over", self.art.game_over.tobytes()), ("menu", self.art.menu.tobytes())]
        # For each frame: when the last grab that did not show it yet began (or the press, for
        # none can come before it), and when the first grab that showed it ended. A frame
        # appeared between the two, however long the machine kept this test from looking.
        pressed = time.monotonic()
        not_yet, first_seen, order, released = {n: pressed for n, _ in wanted}, {}, [], False
        game.press(*inside(PEGS[target]))
        deadline = time.monotonic() + 20
        while "menu" not in first_seen:
            began = time.monotonic()
            grabbed = game.grab()
            ended = time.monotonic()
            name = next((n for n, f in wanted if f == grabbed.tobytes()), None)
            if name is None:
                game.fail(grabbed, self.art.game_over, "win sequence", "was interrupted by an unknown frame")
            if name not in first_seen:
                first_seen[name] = ended
                order.append(name)
            for other, _ in wanted:
                if other not in first_seen:
                    not_yet[other] = began
            if name == "won" and not released:
                game.release()
                released = True
            self.assertLess(ended, deadline, "the win sequence did not reach the menu; seen %s" % order)
            time.sleep(0.003)  # polling interval only; the result is decided by the pixels
        if order[0] == "lifted":
            order.pop(0)
        self.assertEqual(order, ["won", "game over", "menu"])
        # The game waits 500 ms on the winning board and 2000 ms on the game-over picture: the
        # later frame cannot have come sooner. The upper bounds only catch a wait that hangs.
        won_at_most = first_seen["game over"] - not_yet["won"]
        over_at_most = first_seen["menu"] - not_yet["game over"]
        print("win sequence: the winning board for at most %.0f ms, game over for at most %.0f ms"
              % (won_at_most * 1000, over_at_most * 1000))
        self.assertGreaterEqual(won_at_most, 0.5)
        self.assertGreaterEqual(over_at_most, 2.0)
        self.assertLess(not_yet["game over"] - first_seen["won"], 5.0)
        self.assertLess(not_yet["menu"] - first_seen["game over"], 8.0)

    def win_with_clicks_during_the_waits(self, game, target):
        """The winning drop by a quick click, then Exit clicked quickly while the winning board
        waits and again during the game over: had either been heard, the game would end on the
        menu. Ends on the help screen, opened by a quick click once the menu is back."""
        game.quick_click(*inside(PEGS[target]), then=self.art.board({1: [], 2: [], 3: [1, 2, 3, 4, 5]}),
                         what="the winning board")
        game.press_and_release(*inside(EXIT))
        game.wait_frame(self.art.game_over, "the game-over picture")
        game.press_and_release(*inside(EXIT))
        game.wait_frame(self.art.menu, "the menu after the game over")
        game.quick_click(*inside(PEGS[1]), what="the menu after a quick click off its buttons")
        game.quick_click(*inside(HELP), then=self.art.help, what="the help screen after a game")

    def play_to_the_last_drop(self, game, checks=False, quick=False):
        """Plays the 31 moves of the shortest game from peg 1 to peg 3, all but the last drop.

        Every lift and every drop is followed by the frame it must give. With `checks`, each
        lifted ring is also offered to every peg that must refuse it (a narrower top ring), and
        now and then to the edges of the peg it is about to go to; none of those presses may
        change the frame. With `quick`, every press comes with its release in one batch.
        Returns the frame with the last ring lifted, and its target peg.
        """
        click = game.quick_click if quick else game.click
        pegs = start_position()
        moves = optimal_moves()
        self.assertEqual(len(moves), 31)
        turn = {1: 0, 2: 0, 3: 0}

        def point(peg):
            turn[peg] += 1
            return peg_points(peg)[turn[peg] % 4]

        for number, (source, target) in enumerate(moves, start=1):
            ring = pegs[source].pop()
            lifted = self.art.board(pegs, lifted=(ring, source))
            click(*point(source), then=lifted, what="move %d: ring %d lifted over peg %d" % (number, ring, source))
            if checks:
                for other in (1, 2, 3):
                    if other != source and pegs[other] and pegs[other][-1] > ring:
                        click(*point(other), what="move %d: ring %d refused by peg %d" % (number, ring, other))
                if number % 5 == 1:
                    for x, y in edges(PEGS[target]):
                        click(x, y, what="move %d: press on peg %d's edge (%d, %d)" % (number, target, x, y))
            if number == len(moves):
                return lifted, target, pegs
            pegs[target].append(ring)
            click(*point(target), then=self.art.board(pegs),
                  what="move %d: ring %d dropped on peg %d" % (number, ring, target))


class WindowAndMenuTest(GameCase):
    def test_window_menu_buttons_and_exit(self):
        game = self.start()
        game.wait_frame(self.art.menu, "the menu at start")
        game.check_visual()

        # The window as the player gets it.
        self.assertEqual(game.title_of(game.window), xgame.TITLE)
        self.assertEqual(game.wm_name(), xgame.TITLE)
        self.assertEqual(game.geometry(),
                         (10, (xgame.SCREEN_H - xgame.HEIGHT) // 2, xgame.WIDTH, xgame.HEIGHT))
        hints = game.window.get_wm_normal_hints()
        self.assertEqual((hints.min_width, hints.min_height, hints.max_width, hints.max_height),
                         (800, 600, 800, 600), "the window must not be resizable")
        # Its name and icon, as a task bar reads them.
        icons = game.wm_icons()
        from PIL import Image
        if WINDOWS:
            # Wine names the window by the exe, and shows the icon SDL took from the exe's icon
            # resource: its 32 x 32 picture, pixel for pixel (Wine makes the 16 x 16 one anew).
            with Image.open(WINDOWS_ICON) as resource:
                resource.size = (32, 32)
                resource.load()
                expected = resource.convert("RGBA").tobytes()
            self.assertIn(expected, [icon.tobytes() for icon in icons], "the window's icon is not the exe's")
        else:
            self.assertEqual(game.wm_class(), APP_ID)
            with Image.open(ICON) as picture:
                self.assertEqual([icon.tobytes() for icon in icons], [picture.convert("RGBA").tobytes()])

        # One window, created and mapped once, and drawn without OpenGL (of the windows that can
        # show something: SDL 3's InputOnly helper window is not the game's).
        game.d.sync()
        game._note_events()
        created, mapped = game.created, game.mapped
        if WINDOWS:
            # Wine makes X windows of its own beside the game's (its desktop process's, a 1x1
            # input-method window): of the windows titled as the game's, there must be one.
            def titled(ids):
                return [wid for wid in ids
                        if game.title_of(game.d.create_resource_object("window", wid)) == xgame.TITLE]
            created, mapped = titled(created), titled(mapped)
        self.assertEqual(created, [game.window.id])
        self.assertEqual(mapped, [game.window.id])
        self.assertEqual(game.opengl_libraries(), [], "the game loaded OpenGL libraries")

        for x, y, right, then, what in xgame.button_edge_walk(self.art):
            game.click(x, y, then=then, what=what, button=3 if right else 1)

        # Light, with the menu and help pictures drawn: some 25 MB, where SDL's OpenGL-backed
        # surface alone would add about 90 MB. Built with the sanitizers, their shadow memory
        # and allocator count too and grow with each toolchain (66 MB with Debian testing's):
        # there the check for OpenGL libraries above is the one that finds that surface.
        if not SANITIZED:
            self.assertLess(game.resident_kb(), 64 * 1024, "the game's resident memory")

        game.press(EXIT[2] - 1, EXIT[3] - 1)
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(game.stderr(), "")


@unittest.skipIf(WINDOWS, "Wine draws through its own driver")
class DriverOfSdlsChoiceTest(GameCase):
    def test_x_display_alone_gives_the_window_and_not_a_word(self):
        # A player on X who never set SDL_VIDEODRIVER: SDL 3 tries Wayland first, and without a
        # runtime folder (a bare X login) libwayland would complain of it.
        for runtime_folder in (True, False):
            with self.subTest(runtime_folder=runtime_folder):
                folder = tempfile.mkdtemp(prefix="kelvra-runtime-") if runtime_folder else None
                game = self.start(video_driver=None,
                                  settings={"XDG_RUNTIME_DIR": folder, "WAYLAND_DISPLAY": None})
                game.wait_frame(self.art.menu, "the menu on the driver SDL chose")
                game.close_request()
                self.assertEqual(game.wait_exit(), 0)
                self.assertEqual(game.stderr(), "")
                if folder:
                    os.rmdir(folder)


class PlayersOwnSettingTest(GameCase):
    def test_players_framebuffer_setting_wins_over_the_games(self):
        # The game asks for X's own framebuffer only as a default: a player who sets SDL's
        # variable gets SDL's OpenGL-backed window surface, with the same pixels.
        game = self.start(framebuffer_acceleration="1")
        game.wait_frame(self.art.menu, "the menu with SDL's OpenGL-backed surface")
        # Nothing to see in a Windows build: SDL's windows driver draws through GDI whatever the
        # variable says (SDL 2.26 tests the driver after the variable), and the game sets the
        # variable on X11 only. The frames must be the same with it set all the same.
        if not WINDOWS:
            self.assertNotEqual(game.opengl_libraries(), [],
                                "the player's SDL_FRAMEBUFFER_ACCELERATION=1 was overridden")
            # SDL makes that window anew for its surface: the icon is on the window shown.
            self.assertEqual([icon.size for icon in game.wm_icons()], [(256, 256)])
        game.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)

    @unittest.skipIf(WINDOWS, "Wine names a Windows program's windows itself")
    def test_players_own_window_class_wins_over_the_games(self):
        game = self.start(settings={"SDL_VIDEO_X11_WMCLASS": "players-own"})
        game.wait_frame(self.art.menu, "the menu with the player's own window class")
        self.assertEqual(game.wm_class(), "players-own")
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)


class FullGameTest(GameCase):
    def test_thirty_one_moves_win_and_play_again(self):
        game = self.start()
        game.wait_frame(self.art.menu, "the menu at start")
        # Play at (270, 300) lies in peg 1's region too: the press starts the game and must
        # not also lift a ring.
        start = self.art.board(start_position())
        game.click(270, 300, then=start, what="the start board")
        lifted_five = self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1))
        game.click(270, 300, then=lifted_five, what="ring 5 lifted by a second press on peg 1")
        self.play_on_from_ring_five_lifted(game, start, lifted_five)
        # Closed by the player with a ring in the air.
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)


class QuickClickTest(GameCase):
    """Presses whose release comes in the same batch act as held ones, and none of them made
    while the game waits after a win acts on the menu that follows."""

    def test_quick_clicks_on_the_menu_and_help(self):
        game = self.start()
        game.wait_frame(self.art.menu, "the menu at start")
        for x, y in edges(PLAY) + [(300, 354), (300, 470)]:
            game.quick_click(x, y, what="the menu after a quick click at (%d, %d)" % (x, y))
        game.quick_click(*inside(HELP), button=3, what="the menu after a quick right click on Help")
        game.quick_click(*inside(HELP), then=self.art.help, what="the help screen")
        game.quick_click(*inside(PLAY), what="the help screen after a quick click off Back")
        game.quick_click(*inside(BACK), then=self.art.menu, what="the menu after Back")
        game.quick_click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")

    def test_a_whole_game_by_quick_clicks_and_clicks_during_the_waits(self):
        game = self.start()
        game.wait_frame(self.art.menu, "the menu at start")
        game.quick_click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
        _, target, _ = self.play_to_the_last_drop(game, checks=True, quick=True)
        self.win_with_clicks_during_the_waits(game, target)
        self.assertIsNone(game.process.poll(), "a click made during a wait ended the game")
        game.quick_click(*inside(BACK), then=self.art.menu, what="the menu again")
        game.press_and_release(*inside(EXIT))
        self.assertEqual(game.wait_exit(), 0)


class CloseDuringGameOverTest(GameCase):
    def test_close_request_during_game_over_ends_the_game_after_it(self):
        game = self.start()
        game.wait_frame(self.art.menu, "the menu at start")
        game.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
        _, target, _ = self.play_to_the_last_drop(game)
        pressed = time.monotonic()
        game.press(*inside(PEGS[target]))
        game.wait_frame(self.art.board({1: [], 2: [], 3: [1, 2, 3, 4, 5]}), "the winning board")
        game.release()
        game.wait_frame(self.art.game_over, "the game-over picture")
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)
        # The request waits in the queue while the game-over picture is up: the game cannot
        # end sooner than its 500 ms and 2000 ms waits after the winning press.
        self.assertGreaterEqual(time.monotonic() - pressed, 2.5)


class MissingPictureTest(GameCase):
    def test_game_runs_without_its_help_picture_and_names_it(self):
        game = self.start(remove=["help.png"])
        game.wait_frame(self.art.menu, "the menu at start")
        deadline = time.monotonic() + xgame.FRAME_TIMEOUT
        while "help.png" not in game.stderr() and time.monotonic() < deadline:
            time.sleep(0.01)
        lines = game.stderr().splitlines()
        self.assertEqual(len([line for line in lines if "help.png" in line]), 1, lines)
        for name in xgame.PICTURES:
            if name != "help.png":
                self.assertFalse(any(name in line for line in lines), lines)
        # The help screen has nothing to draw, so the menu stays in view; but it is the help
        # screen now: Play does nothing there, and Back leads to the real menu.
        game.click(*inside(HELP), what="the menu still in view on the help screen")
        game.click(*inside(PLAY), what="the menu still in view: Play does nothing on the help screen")
        game.click(*inside(BACK), what="the menu after Back")
        game.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
        self.assertIsNone(game.process.poll())
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)


class OpenGLLibraryNamesTest(unittest.TestCase):
    """What counts as OpenGL in a process's memory map: the libraries by name, nothing that
    only looks like one (the dynamically linked qemu maps GLib, for one)."""

    OPENGL = ["/usr/lib/x86_64-linux-gnu/libGL.so.1.7.0", "/usr/lib/x86_64-linux-gnu/libGLX.so.0.0.0",
              "/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0.0.0", "/usr/lib/aarch64-linux-gnu/libEGL.so.1.1.0",
              "/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0.0.0", "/usr/lib/x86_64-linux-gnu/libOpenGL.so.0.0.0",
              "/usr/lib/x86_64-linux-gnu/libGLESv2.so.2.1.0", "/usr/lib/x86_64-linux-gnu/libGLESv1_CM.so.1",
              "/usr/lib/x86_64-linux-gnu/libGLdispatch.so.0.0.0", "/usr/lib/x86_64-linux-gnu/libglapi.so.0.0.0",
              "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/libgallium-24.2.8-1.so",
              "/usr/lib/libGL.so"]
    NOT_OPENGL = ["/usr/lib/x86_64-linux-gnu/libglib-2.0.so.0.7400.6", "/usr/lib/x86_64-linux-gnu/libgl.so.1",
                  "/usr/lib/x86_64-linux-gnu/libGLEW.so.2.2", "/usr/lib/x86_64-linux-gnu/libEGLfoo.so.1",
                  "/opt/libGL.so.1/libSDL2-2.0.so.0", "/usr/lib/x86_64-linux-gnu/libxcb-glx.so.0.0.0",
                  "/usr/lib/x86_64-linux-gnu/libGL.so.1.7.0.bak", "/usr/share/mesa/drirc.d/00-mesa-defaults.conf",
                  "[heap]"]

    @staticmethod
    def maps(paths):
        return "".join("7f%04x000-7f%04x000 r-xp 00000000 fe:01 %d    %s\n" % (i, i + 1, 100 + i, path)
                       for i, path in enumerate(paths))

    def test_each_name_alone(self):
        for path in self.OPENGL:
            with self.subTest(path=path):
                self.assertEqual(xgame.opengl_libraries(self.maps([path])), [path])
        for path in self.NOT_OPENGL:
            with self.subTest(path=path):
                self.assertEqual(xgame.opengl_libraries(self.maps([path])), [])

    def test_a_map_gives_each_library_once_and_skips_anonymous_mappings(self):
        gl = "/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0.0.0"
        text = self.maps([gl, gl, "/usr/lib/x86_64-linux-gnu/libglib-2.0.so.0.7400.6"])
        text += "7ffd1000-7ffd2000 rw-p 00000000 00:00 0 \n"
        self.assertEqual(xgame.opengl_libraries(text), [gl])


if __name__ == "__main__":
    unittest.main(verbosity=2)
