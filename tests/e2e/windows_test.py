#!/usr/bin/python3
"""The Windows build under Wine, in Xvfb: every end-to-end case of e2e_test.py played on
kelvra.exe, the zip unpacked into a scratch folder and started from there, and the installer
run silently, its game started as its Start-menu shortcut starts it, then its uninstaller.

    KELVRA_BUILD_DIR=build-windows KELVRA_ASSETS=assets /usr/bin/python3 windows_test.py [TestCase ...]

The whole run shares one Wine prefix, made first in a scratch folder (a new prefix takes
10 to 30 s), and removed at the end.
"""

import glob
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402
import xgame  # noqa: E402
from xgame import PLAY, Art, Game, Xvfb, inside, start_position  # noqa: E402

BUILD = os.path.abspath(os.environ.get("KELVRA_BUILD_DIR", "build-windows"))
ASSETS = os.path.abspath(os.environ.get("KELVRA_ASSETS", "assets"))
FAILURES = os.path.join(os.getcwd(), "e2e-failures")
OBJDUMP = "x86_64-w64-mingw32-objdump"
DATA = ["lungimi.in"] + list(xgame.PICTURES)
SHIPPED = sorted(["kelvra.exe", "SDL2.dll", "SDL2_image.dll", "README.txt"] + DATA)
# Every DLL the game and its SDLs may import: Windows' own, and nothing of MinGW's runtime.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "shell32.dll",
               "advapi32.dll", "imm32.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll",
               "version.dll", "winmm.dll"}


def one(pattern):
    found = glob.glob(os.path.join(BUILD, pattern))
    assert len(found) == 1, "expected one %s in %s, found %s (run `make windows`)" % (pattern, BUILD, found)
    return found[0]


def imports(path):
    """The DLLs a Windows program or DLL imports, in lower case."""
    out = subprocess.run([OBJDUMP, "-p", path], stdout=subprocess.PIPE, check=True).stdout.decode()
    return {line.split(":", 1)[1].strip().lower() for line in out.splitlines()
            if line.strip().startswith("DLL Name:")}


def sections(path):
    out = subprocess.run([OBJDUMP, "-h", path], stdout=subprocess.PIPE, check=True).stdout.decode()
    return [line.split()[1] for line in out.splitlines() if line.split()[:1] and line.split()[0].isdigit()]


def read_shortcut(path):
    """The target and the working folder of a Windows shortcut (.lnk, the shell link format)."""
    with open(path, "rb") as link:
        data = link.read()
    assert struct.unpack_from("<I", data, 0)[0] == 0x4C, "not a shell link: %s" % path
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x1:  # an item list of the target
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # the target's location, with its local path
        size, _, info_flags, _, base = struct.unpack_from("<IIIII", data, at)
        if info_flags & 0x1:
            target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    strings = {}
    wide = bool(flags & 0x80)
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if wide else 1
            text = data[at + 2:at + 2 + count * width].decode("utf-16-le" if wide else "latin-1")
            strings[name] = text.rstrip("\0")
            at += 2 + count * width
    return target, strings.get("working_dir")


def tree(root):
    """Every file and folder under root, as relative paths."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class PackageCase(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kelvra-windows-")
        self.art = Art(ASSETS)
        self.game = None
        # A display of its own for the installer, the uninstaller and reg; the game gets another.
        self.xvfb = Xvfb()
        self.env = dict(os.environ, DISPLAY=self.xvfb.name)

    def tearDown(self):
        if self.game is not None:
            self.game.close()
        wine.end_session(self.env)
        self.xvfb.close()
        subprocess.run(["rm", "-rf", self.scratch])

    def check_folder(self, folder, extra=()):
        """A folder of the game as a player gets it: the exe, the two DLLs, the data, README."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(SHIPPED + list(extra)))
        for name in DATA:
            with open(os.path.join(folder, name), "rb") as a, open(os.path.join(ASSETS, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        exe = os.path.join(folder, "kelvra.exe")
        self.assertEqual(imports(exe) - SYSTEM_DLLS, {"sdl2.dll", "sdl2_image.dll"})
        self.assertEqual(imports(os.path.join(folder, "SDL2_image.dll")) - SYSTEM_DLLS, {"sdl2.dll"})
        self.assertEqual(imports(os.path.join(folder, "SDL2.dll")) - SYSTEM_DLLS, set())
        for name in ("kelvra.exe", "SDL2.dll", "SDL2_image.dll"):
            debug = [s for s in sections(os.path.join(folder, name)) if s.startswith(".debug")]
            self.assertEqual(debug, [], "%s is not stripped" % name)
        out = subprocess.run([OBJDUMP, "-p", exe], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.assertIn("(Windows GUI)", out, "kelvra.exe must be a GUI program, without a console")

    def play(self, command, cwd, what):
        """Starts the game in cwd, sees its menu, starts a game and closes the window."""
        self.game = Game(command, ASSETS, cwd=cwd, env=self.env, failures_dir=FAILURES,
                         video_driver="windows")
        self.game.wait_frame(self.art.menu, "the menu of %s" % what)
        self.game.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board of %s" % what)
        self.game.close_request()
        self.assertEqual(self.game.wait_exit(), 0)
        self.assertEqual(self.game.stderr(), "")


class ZipTest(PackageCase):
    def test_zip_unpacked_and_started_from_its_folder(self):
        archive = one("kelvra-*-windows-x86_64.zip")
        top = os.path.basename(archive)[:-len(".zip")]
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(sorted(z.namelist()), sorted(top + "/" + name for name in SHIPPED))
            z.extractall(os.path.join(self.scratch, "Desktop"))
        folder = os.path.join(self.scratch, "Desktop", top)
        self.check_folder(folder)
        before = tree(folder)
        self.play(["wine", os.path.join(folder, "kelvra.exe")], folder, "the unpacked zip")
        self.assertEqual(tree(folder), before, "the game wrote into its folder")


class InstallerTest(PackageCase):
    def test_silent_install_shortcut_and_uninstall(self):
        setup = one("kelvra-*-windows-x86_64-setup.exe")
        drive = os.path.join(self.env["WINEPREFIX"], "drive_c")
        wine.end_session(self.env)
        before = tree(drive)

        # /S: no questions; it returns once everything is in place.
        wine.run(self.env, "wine", setup, "/S")
        folder = wine.unix_path(self.env, r"C:\Program Files\Kelvra")
        self.check_folder(folder, extra=["Uninstall.exe"])
        uninstall_key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvra"
        entry = wine.run(self.env, "wine", "reg", "query", uninstall_key)
        self.assertIn(r'"C:\Program Files\Kelvra\Uninstall.exe"', entry)

        shortcuts = [path for path in tree(drive) - before if path.endswith(".lnk")]
        self.assertEqual(sorted(os.path.basename(path) for path in shortcuts), ["Kelvra.lnk", "Uninstall.lnk"])
        game_link = [path for path in shortcuts if path.endswith("Kelvra.lnk")][0]
        self.assertIn(os.path.join("Start Menu", "Programs"), game_link)
        target, working_dir = read_shortcut(os.path.join(drive, game_link))
        self.assertEqual(target, r"C:\Program Files\Kelvra\kelvra.exe")
        self.assertEqual(working_dir, r"C:\Program Files\Kelvra")

        # What the shortcut starts, in the folder it starts it in.
        wine.end_session(self.env)
        self.play(["wine", target], wine.unix_path(self.env, working_dir), "the installed game")
        wine.end_session(self.env)

        self.assertTrue(wine.key_exists(self.env, r"HKLM\Software\Kelvra developers\Kelvra"))
        # The uninstaller runs from a copy of itself in the temp folder and returns at once;
        # the wineserver ends only when that copy has finished too.
        wine.run(self.env, "wine", r"C:\Program Files\Kelvra\Uninstall.exe", "/S")
        wine.run(self.env, "wineserver", "--wait")
        left = tree(drive) - before
        # That copy cannot delete itself: it leaves itself and its folder to be deleted at the
        # next restart, as Windows does. Anything else left behind is a fault.
        with open(os.path.join(self.env["WINEPREFIX"], "system.reg"), encoding="utf-8",
                  errors="replace") as registry:
            pending = "".join(line for line in registry if "PendingFileRenameOperations" in line)
        for path in sorted(left):
            windows_path = "C:\\\\" + path.replace(os.sep, "\\\\")
            self.assertIn(windows_path, pending, "the uninstaller left %s behind" % path)
            self.assertIn(os.sep + "Temp" + os.sep, os.sep + path, "the uninstaller left %s behind" % path)
        self.assertFalse(os.path.exists(folder))
        for key in (uninstall_key, r"HKLM\Software\Kelvra developers", r"HKCU\Software\Kelvra developers"):
            self.assertFalse(wine.key_exists(self.env, key), "the uninstaller left %s behind" % key)


def main():
    scratch = tempfile.mkdtemp(prefix="kelvra-wine-")
    prefix = os.path.join(scratch, "prefix")
    os.environ.update(wine.environment(prefix))
    os.environ.update(KELVRA_GAME=os.path.join(BUILD, "kelvra.exe"), KELVRA_ASSETS=ASSETS,
                      KELVRA_LAUNCHER="wine")
    try:
        xvfb = Xvfb()
        try:
            wine.make_prefix(prefix, xvfb.name)
        finally:
            xvfb.close()
        import e2e_test  # reads KELVRA_GAME and KELVRA_LAUNCHER as it loads
        loader = unittest.TestLoader()
        names = sys.argv[1:]
        suite = unittest.TestSuite()
        for module in (e2e_test, sys.modules[__name__]):
            if names:
                suite.addTests(loader.loadTestsFromNames([n for n in names if hasattr(module, n.split(".")[0])], module))
            else:
                suite.addTests(loader.loadTestsFromModule(module))
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() and result.testsRun > 0 else 1
    finally:
        wine.remove_prefix(prefix)
        subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    sys.exit(main())
