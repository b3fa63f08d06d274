"""Plays the built game in a real X window, the way a person would, and looks at what it shows.

An Xvfb server of its own for every test case, the game started in a copy of its data folder,
the pointer moved and the left button pressed and released through XTEST, and the window's
pixels read back with GetImage. The frames it expects are put together here from the PNG
files and the lengths file alone, by the game's drawing rules.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from PIL import Image, ImageChops
from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

def _end_with_parent():
    """In the child before exec: be sent SIGTERM if the test process dies, so that a test
    killed on its timeout leaves no X server or game behind."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


TITLE = "Kelvra - Morsela si Ivu"
WIDTH, HEIGHT = 800, 600
SCREEN_W, SCREEN_H = 1024, 768
BASE_LINE_Y = 540
LIFTED_RING_Y = 100

# Click regions as left, top, right, bottom; the edges themselves do not count.
PLAY = (260, 240, 465, 348)
HELP = (260, 360, 466, 463)
EXIT = (270, 490, 480, 597)
BACK = (20, 510, 190, 580)
PEGS = {1: (20, 150, 280, 540), 2: (300, 150, 500, 540), 3: (520, 150, 720, 540)}

# The desktop file's id, the game's window class and app_id (KELVRA_APP_ID in CMakeLists.txt).
APP_ID = "org.kelvra.kelvra"

# Time between a press and its release, and after a press that should change nothing.
PRESS_GAP = 0.06
QUIET_GAP = 0.12
# How long a frame, a window or the game's exit may take before the test fails: only a limit,
# as every wait polls for what it waits for. An emulated game (platforms/debian/test-under-qemu.sh) sets a
# longer one: Mesa's software OpenGL under qemu can take most of 10 s for its first frame.
FRAME_TIMEOUT = float(os.environ.get("KELVRA_FRAME_TIMEOUT", "10"))

PICTURES = ("background.png", "help.png", "background_joc2.png", "game_over.png",
            "inel_1.png", "inel_2.png", "inel_3.png", "inel_4.png", "inel_5.png")


def inside(region):
    left, top, right, bottom = region
    return ((left + right) // 2, (top + bottom) // 2)


def edges(region):
    """The four edge midpoints and the four corners of a region: none of them counts."""
    left, top, right, bottom = region
    cx, cy = (left + right) // 2, (top + bottom) // 2
    return [(left, cy), (right, cy), (cx, top), (cx, bottom),
            (left, top), (right, top), (left, bottom), (right, bottom)]


def button_edge_walk(art):
    """The walk over the menu's and the help screen's buttons that every suite takes, from the
    menu back to the menu: each step a press and release at (x, y), whether with the right
    button, the picture it must lead to (None: the screen stays as it is) and what that is.
    None of the first presses may leave the menu: button edges, the gaps between buttons, below
    Exit, and a right-button press on Play; then Help, whose Back button's edges and the menu's
    buttons under it do nothing, and Back and Help at their inner corners."""
    steps = [(x, y, False, None, "the menu after a press at (%d, %d)" % (x, y))
             for x, y in edges(PLAY) + edges(HELP) + edges(EXIT) + [(360, 354), (360, 476), (360, 598), (5, 5)]]
    steps.append(inside(PLAY) + (True, None, "the menu after a right press on Play"))
    # (465, 400): the Play button's right edge, but still inside Help.
    steps.append((465, 400, False, art.help, "the help screen"))
    steps += [(x, y, False, None, "the help screen after a press at (%d, %d)" % (x, y))
              for x, y in edges(BACK) + [inside(PLAY), inside(EXIT)]]
    steps += [(BACK[0] + 1, BACK[1] + 1, False, art.menu, "the menu after Back"),
              (HELP[2] - 1, HELP[3] - 1, False, art.help, "the help screen again"),
              (BACK[2] - 1, BACK[3] - 1, False, art.menu, "the menu after Back again")]
    return steps


def c_half(value):
    """value / 2 in C: the quotient truncates toward zero."""
    return int(value / 2) if value >= 0 else -((-value) // 2)


class Art:
    """The game's pictures and lengths, read from a data folder, and the frames they make."""

    def __init__(self, folder):
        self.pictures = {}
        for name in PICTURES:
            with Image.open(os.path.join(folder, name)) as picture:
                self.pictures[name] = picture.convert("RGB")
        with open(os.path.join(folder, "lungimi.in")) as lengths:
            numbers = [int(token) for token in lengths.read().split()]
        assert len(numbers) >= 13, "lungimi.in holds fewer than 13 numbers"
        self.peg_x = {p: numbers[p - 1] for p in (1, 2, 3)}
        self.ring_w = {r: numbers[3 + 2 * (r - 1)] for r in range(1, 6)}
        self.ring_h = {r: numbers[4 + 2 * (r - 1)] for r in range(1, 6)}
        self.menu = self.screen("background.png")
        self.help = self.screen("help.png")
        self.game_over = self.screen("game_over.png")

    def screen(self, name):
        frame = Image.new("RGB", (WIDTH, HEIGHT), (0, 0, 0))
        frame.paste(self.pictures[name], (0, 0))
        return frame

    def ring_left(self, peg, ring):
        return self.peg_x[peg] - c_half(self.ring_w[ring])

    def board(self, pegs, lifted=None):
        """pegs maps 1..3 to their rings, bottom first; lifted is (ring, source peg) or None."""
        frame = self.screen("background_joc2.png")
        for peg in (1, 2, 3):
            bottom = BASE_LINE_Y
            for ring in pegs[peg]:
                bottom -= self.ring_h[ring]
                frame.paste(self.pictures["inel_%d.png" % ring], (self.ring_left(peg, ring), bottom))
        if lifted is not None:
            ring, source = lifted
            frame.paste(self.pictures["inel_%d.png" % ring], (self.ring_left(source, ring), LIFTED_RING_Y))
        return frame


def start_position():
    return {1: [1, 2, 3, 4, 5], 2: [], 3: []}


def optimal_moves(count=5, source=1, target=3, spare=2):
    if count == 0:
        return []
    return (optimal_moves(count - 1, source, spare, target) + [(source, target)] +
            optimal_moves(count - 1, spare, target, source))


# Set when the suite runs against another SDL runtime (tests/e2e/sdl_runtimes.py): the SDL
# library files, colon-separated, that the game must have loaded and no other.
RUNTIME_LIBRARIES = [p for p in os.environ.get("KELVRA_SDL_LIBRARIES", "").split(":") if p]
SDL_CORE_LIBRARY = re.compile(r"/libSDL(2-2\.0|3)\.so[^/]*$")


def check_sdl_runtime(pid, expected=None):
    """The game with this pid has mapped exactly the SDL libraries expected (by real path), and
    no other copy of SDL itself: a run against another runtime fails where it would silently
    test the system's SDL."""
    expected = RUNTIME_LIBRARIES if expected is None else expected
    if not expected:
        return
    with open("/proc/%d/maps" % pid) as maps:
        # The path is the sixth field, spaces and all.
        mapped = {os.path.realpath(line.split(None, 5)[5]) for line in maps.read().splitlines()
                  if SDL_CORE_LIBRARY.search(line) and len(line.split(None, 5)) == 6}
    wanted = {os.path.realpath(path) for path in expected}
    if mapped != wanted:
        raise AssertionError("the game runs on the wrong SDL: it mapped %s, not %s"
                             % (sorted(mapped), sorted(wanted)))


# OpenGL's libraries by their file names: GLVND's dispatchers and the vendors' libraries behind
# them, Mesa's shared GL API, its DRI drivers and, from Mesa 24, its one gallium library. Exact
# names, in their case: libglib, libGLU's neighbours and folders named like them do not count.
OPENGL_LIBRARY = re.compile(
    r"^(libGL|libGLX|libGLX_\w+|libEGL|libEGL_\w+|libOpenGL|libGLESv1_CM|libGLESv2|libGLdispatch"
    r"|libglapi)\.so(\.\d+)*$|^\w+_dri\.so$|^libgallium-[\w.+~-]+\.so$")


def opengl_libraries(maps):
    """The OpenGL libraries a process has mapped, from the text of its /proc/PID/maps."""
    paths = {line.split(None, 5)[5] for line in maps.splitlines() if len(line.split(None, 5)) == 6}
    return sorted(path for path in paths if OPENGL_LIBRARY.search(os.path.basename(path)))


def stop(process, timeout=10):
    """Ends a helper process politely, and for good if it does not listen."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_for_frame(view, expected, what, timeout, ended, pause=0.0):
    """Polls view.grab() until it shows exactly `expected` and returns when it was first seen;
    fails through view.fail() at the timeout, or once ended() names why it can no longer come."""
    want = expected.tobytes()
    deadline = time.monotonic() + timeout
    while True:
        frame = view.grab()
        now = time.monotonic()
        if frame.tobytes() == want:
            return now
        if now > deadline:
            view.fail(frame, expected, what, "did not appear within %.1f s" % timeout)
        why = ended()
        if why:
            view.fail(frame, expected, what, "never came: " + why)
        time.sleep(pause)  # polling interval only; the result is decided by the pixels


def frame_mismatch(frame, expected, what, why, failures_dir, surface):
    """Fails with where `frame` differs from `expected`, both saved in `failures_dir` if given."""
    box = ImageChops.difference(frame, expected).getbbox()
    where = ""
    if failures_dir:
        os.makedirs(failures_dir, exist_ok=True)
        stem = os.path.join(failures_dir, "".join(c if c.isalnum() else "_" for c in what))
        frame.save(stem + "-seen.png")
        expected.save(stem + "-expected.png")
        where = "; saved as %s-{seen,expected}.png" % stem
    raise FrameTimeout("frame '%s' %s; the %s differs inside %s%s" % (what, why, surface, box, where))


class Xvfb:
    """A virtual X server on a display number it picks itself (-displayfd)."""

    def __init__(self, timeout=20.0):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_end_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise RuntimeError("Xvfb did not report a display within %.0f s" % timeout)
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before it reported a display")
                number += chunk
        except BaseException:
            self.close()
            raise
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()

    def close(self):
        stop(self.process)


class FrameTimeout(AssertionError):
    pass


class Game:
    """One run of the game in its own X server, seen and played through X."""

    def __init__(self, command, assets, remove=(), cwd=None, env=None, failures_dir=None,
                 framebuffer_acceleration=None, video_driver="x11"):
        self.failures_dir = failures_dir
        self.scratch = tempfile.mkdtemp(prefix="kelvra-e2e-")
        self.workdir = cwd
        if self.workdir is None:
            self.workdir = os.path.join(self.scratch, "assets")
            shutil.copytree(assets, self.workdir)
            for name in remove:
                os.remove(os.path.join(self.workdir, name))
        self.stderr_path = os.path.join(self.scratch, "stderr.txt")
        self.process = None
        self.window = None
        # The windows that can show something (InputOutput) created and mapped on this display,
        # in order, and those mapped now. SDL 3 also makes an unmapped 1 x 1 InputOnly window
        # of its own (the clipboard's), which shows nothing and is no window of the game's.
        self.created, self.mapped, self.shown = [], [], []
        self.xvfb = Xvfb()
        try:
            self.d = xdisplay.Display(self.xvfb.name)
            self.root = self.d.screen().root
            # Watch the root's children from before the game starts: every window it creates
            # and maps shows up here.
            self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
            self.d.sync()
            game_env = dict(os.environ if env is None else env)
            game_env.pop("SDL_FRAMEBUFFER_ACCELERATION", None)
            if framebuffer_acceleration is not None:  # as a player may set it
                game_env["SDL_FRAMEBUFFER_ACCELERATION"] = framebuffer_acceleration
            # A Windows build under Wine has SDL's "windows" driver, drawing to X through Wine;
            # with none, SDL picks its driver itself, as for a player who never set one.
            game_env.update(DISPLAY=self.xvfb.name, SDL_AUDIODRIVER="dummy")
            for name in ("SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER"):
                game_env.pop(name, None)
            if video_driver is not None:
                game_env["SDL_VIDEODRIVER"] = video_driver
            with open(self.stderr_path, "wb") as stderr:
                self.process = subprocess.Popen(command, cwd=self.workdir, env=game_env,
                                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                stderr=stderr, start_new_session=True,
                                                preexec_fn=_end_with_parent)
            self.started = time.monotonic()
            self._find_window()
            check_sdl_runtime(self.process.pid)
        except BaseException:
            self.close()
            raise

    # --- start-up ---------------------------------------------------------------------------

    def _note_events(self):
        """Takes in the root's structure events that have come. A window already gone when its
        creation is read counts as one that can show something: it may have been the game's."""
        while self.d.pending_events():
            ev = self.d.next_event()
            if ev.type == X.CreateNotify:
                try:
                    input_only = ev.window.get_attributes().win_class == X.InputOnly
                except xerror.BadWindow:
                    input_only = False
                if not input_only:
                    self.created.append(ev.window.id)
            elif ev.type == X.MapNotify and ev.window.id in self.created:
                self.mapped.append(ev.window.id)
                self.shown.append(ev.window.id)
            elif ev.type in (X.UnmapNotify, X.DestroyNotify) and ev.window.id in self.shown:
                self.shown.remove(ev.window.id)

    def _window_shown(self):
        """The newest window shown now with the game's title, or None."""
        self.d.sync()  # every structure event the server has made so far is in
        self._note_events()
        for wid in reversed(self.shown):
            window = self.d.create_resource_object("window", wid)
            if self.title_of(window) == TITLE:
                return window
        return None

    def _wait_for_window(self, timeout=FRAME_TIMEOUT):
        """The game's window: the newest window shown now with the game's title."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self._window_shown()
            if window is not None:
                return window
            if self.process.poll() is not None:
                raise AssertionError("the game ended (status %s) before its window appeared; stderr: %s"
                                     % (self.process.returncode, self.stderr()))
            ready, _, _ = select.select([self.d.fileno()], [], [], 0.05)
        raise AssertionError("no window titled %r was shown within %.0f s" % (TITLE, timeout))

    def _find_window(self):
        self.window = self._wait_for_window()
        self.origin = self._on_window(self._origin)

    def _on_window(self, request):
        """request(window) on the game's window. SDL makes the window anew for its OpenGL-backed
        surface (SDL_FRAMEBUFFER_ACCELERATION=1), and on a busy machine the old one can go
        between any two requests: then the request goes to the window shown now, as a person
        simply sees the window that is there."""
        deadline = time.monotonic() + FRAME_TIMEOUT
        while True:
            try:
                return request(self.window)
            except (xerror.BadWindow, xerror.BadDrawable, xerror.BadMatch):
                if time.monotonic() > deadline:
                    raise FrameTimeout("the game's window went and no other took its place")
                self.window = self._wait_for_window()
                try:  # the pointer goes to the new window's place
                    self.origin = self._origin(self.window)
                except xerror.BadWindow:
                    pass  # gone as well: the next pass finds the one after it

    def title_of(self, window):
        try:
            prop = window.get_full_property(self.d.intern_atom("_NET_WM_NAME"),
                                            self.d.intern_atom("UTF8_STRING"))
            if prop is not None:
                return prop.value.decode("utf-8")
            name = window.get_wm_name()
            return name.decode() if isinstance(name, bytes) else name
        except Exception:
            return None

    def wm_name(self):
        name = self._on_window(lambda window: window.get_wm_name())
        return name.decode() if isinstance(name, bytes) else name

    def wm_class(self):
        """The class part of the window's WM_CLASS, by which desktops tie a window to its menu
        entry. (SDL 2 makes the instance part the same; SDL 3 names it after the program.)"""
        return self._on_window(lambda window: window.get_wm_class())[1]

    def wm_icons(self):
        """The pictures in the window's _NET_WM_ICON, each an RGBA image: the property holds
        width, height and then that many 32-bit ARGB pixels, one picture after another."""
        prop = self._on_window(lambda window: window.get_full_property(
            self.d.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL))
        values = list(prop.value) if prop is not None else []
        icons = []
        while len(values) >= 2:
            width, height = values[0], values[1]
            pixels = values[2:2 + width * height]
            assert len(pixels) == width * height, "_NET_WM_ICON ends inside a picture"
            data = b"".join(struct.pack("<I", argb & 0xFFFFFFFF) for argb in pixels)
            icons.append(Image.frombytes("RGBA", (width, height), data, "raw", "BGRA"))
            values = values[2 + width * height:]
        return icons

    def _origin(self, window):
        where = self.root.translate_coords(window, 0, 0)
        return where.x, where.y

    def geometry(self):
        def where(window):
            g = window.get_geometry()
            return self._origin(window) + (g.width, g.height)
        return self._on_window(where)

    def memory_map(self):
        with open("/proc/%d/maps" % self.process.pid) as maps:
            return maps.read()

    def opengl_libraries(self):
        return opengl_libraries(self.memory_map())

    def resident_kb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))

    def stderr(self):
        with open(self.stderr_path, "rb") as stderr:
            return stderr.read().decode(errors="replace")

    # --- what the window shows --------------------------------------------------------------

    def grab(self):
        reply = self._on_window(lambda window: window.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF))
        return Image.frombytes("RGB", (WIDTH, HEIGHT), reply.data, "raw", "BGRX")

    def check_visual(self):
        """GetImage gives 32-bit pixels with 8-bit red, green and blue, blue in the first byte."""
        assert self.d.display.info.image_byte_order == X.LSBFirst
        reply = self._on_window(lambda window: window.get_image(0, 0, 1, 1, X.ZPixmap, 0xFFFFFFFF))
        assert reply.depth == 24, reply.depth
        visual = [v for d in self.d.screen().allowed_depths if d.depth == 24 for v in d.visuals
                  if v.visual_id == reply.visual]
        assert visual, "the window's visual is not a 24-bit one"
        v = visual[0]
        assert (v.red_mask, v.green_mask, v.blue_mask) == (0xFF0000, 0xFF00, 0xFF), visual

    def wait_frame(self, expected, what, timeout=FRAME_TIMEOUT):
        """Polls the window until it shows exactly `expected`; returns when it was first seen."""
        def ended():
            if self.process.poll() is not None:
                return "the game ended with status %s" % self.process.returncode
            return None
        return wait_for_frame(self, expected, what, timeout, ended, pause=0.005)

    def assert_frame(self, expected, what):
        frame = self.grab()
        if frame.tobytes() != expected.tobytes():
            self.fail(frame, expected, what, "is not on screen")

    def fail(self, frame, expected, what, why):
        frame_mismatch(frame, expected, what, why, self.failures_dir, "window")

    # --- the pointer --------------------------------------------------------------------------

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=self.origin[0] + x, y=self.origin[1] + y)
        self.d.sync()

    def press(self, x, y, button=1):
        # No pause between the move and the press: the X server delivers them in order, and the
        # game counts a press that comes with the focus (SDL on its own drops one that comes
        # within 10 ms of the focus, which the pointer brings in when no window manager runs).
        self.move(x, y)
        xtest.fake_input(self.d, X.ButtonPress, button)
        self.d.sync()

    def release(self, button=1):
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def click(self, x, y, then=None, what=None, button=1):
        """Press and release at window pixel (x, y).

        With `then`, the release waits until that frame is on screen, so the press was taken on
        its own. Without it the press should change nothing: the frame on screen must stay as it
        was, after a gap long enough for the game, which never stops polling, to take it alone.
        """
        if then is None:
            before = self.grab()
            self.press(x, y, button)
            time.sleep(QUIET_GAP)
            self.assert_frame(before, what or "unchanged after a press at (%d, %d)" % (x, y))
            self.release(button)
            time.sleep(PRESS_GAP)
            self.assert_frame(before, what or "unchanged after a release at (%d, %d)" % (x, y))
            return None
        self.press(x, y, button)
        seen = self.wait_frame(then, what or "after a press at (%d, %d)" % (x, y))
        time.sleep(PRESS_GAP)
        self.release(button)
        return seen

    def quick_click(self, x, y, then=None, what=None, button=1):
        """Press and release at window pixel (x, y) in one request batch, as assistive tools,
        a touchpad's tap and remote desktops send them: the game takes the two together.

        With `then`, waits until that frame is on screen; without it the frame on screen must
        stay as it was, after the same gap as in `click`.
        """
        before = self.grab() if then is None else None
        self.press_and_release(x, y, button)
        if then is not None:
            return self.wait_frame(then, what or "after a quick click at (%d, %d)" % (x, y))
        time.sleep(QUIET_GAP)
        self.assert_frame(before, what or "unchanged after a quick click at (%d, %d)" % (x, y))
        return None

    def press_and_release(self, x, y, button=1):
        """The move, the press and the release in one request batch, with nothing awaited."""
        xtest.fake_input(self.d, X.MotionNotify, x=self.origin[0] + x, y=self.origin[1] + y)
        xtest.fake_input(self.d, X.ButtonPress, button)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def close_request(self):
        """What a window manager sends when the player closes the window."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        def send(window):
            message = xevent.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
            # Before the next request, so an error for a window just gone comes from here.
            try:
                window.get_geometry()
            except (xerror.BadWindow, xerror.BadDrawable) as gone:
                # Gone because of the message (a game that took it ends, and its window goes
                # with it, however long the ending takes), or before it, replaced by another
                # window, which then gets it: whichever the game does next tells.
                # The window that went is no longer among those shown, so any window shown with
                # the game's title is another one, even where its id is the old one's again.
                deadline = time.monotonic() + FRAME_TIMEOUT
                while self.process.poll() is None:
                    if self._window_shown() is not None:
                        raise gone from None
                    if time.monotonic() > deadline:
                        raise FrameTimeout("after the close request the game's window went, and the "
                                           "game neither ended nor showed another within %.0f s"
                                           % FRAME_TIMEOUT)
                    select.select([self.d.fileno()], [], [], 0.05)
        self._on_window(send)
        self.d.sync()

    def wait_stderr(self, text, since, what, timeout=FRAME_TIMEOUT):
        """Polls the game's stderr until `text` is in it past offset `since` (as SDL's event log,
        SDL_EVENT_LOGGING=1, names each event it queues); returns the offset just past it."""
        deadline = time.monotonic() + timeout
        while True:
            written = self.stderr()
            at = written.find(text, since)
            if at >= 0:
                return at + len(text)
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("%s: %r did not come within %.0f s (game status %s); stderr "
                                     "since: %s" % (what, text, timeout, self.process.poll(),
                                                    written[since:][-2000:]))
            time.sleep(0.01)  # polling interval only; the result is decided by what is written

    def wait_exit(self, timeout=FRAME_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the game did not end within %.0f s" % timeout)

    def close(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        try:
            self.d.close()
        except Exception:
            pass
        self.xvfb.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
