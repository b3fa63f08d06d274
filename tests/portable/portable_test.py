#!/usr/bin/python3
"""The portable Linux folder as a player of another distribution gets it, from its tarball.

    /usr/bin/python3 tests/portable/portable_test.py TARBALL [TestCase ...]

FolderTest and SymbolTest read the tarball and its programs (on the build machine: they need
objdump). The others play it, unpacked into a folder whose name has a space in it, on the
system they run on; platforms/portable/test.sh runs them in fresh Debian 11, 12, 13 and testing
chroots that have no SDL of their own, and QemuPlayTest, for the arm64 folder, here under qemu.
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import xgame  # noqa: E402
from xgame import APP_ID, PEGS, PLAY, Art, Game, inside, start_position  # noqa: E402

TARBALL = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
ASSETS = os.path.join(HERE, "..", "..", "assets")
LANGUAGES = sorted(name for name in os.listdir(ASSETS) if os.path.isdir(os.path.join(ASSETS, name)))

# The newest symbol versions the folder's programs may ask of the system: Debian 11's glibc 2.31,
# the floor of Ubuntu 20.04 and of every distribution since, and GCC 10's C++ runtime.
FLOOR = {"GLIBC": (2, 31), "GLIBCXX": (3, 4, 28), "CXXABI": (1, 3, 12), "GCC": (10, 0)}
# What the program and SDL may need of the system besides the folder's own: the C library.
# SDL opens the display's and the sound's libraries itself, when it finds them.
SYSTEM_LIBRARIES = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
                    "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}


def top_folder():
    return os.path.basename(TARBALL)[:-len(".tar.gz")]


def unpack(into):
    with tarfile.open(TARBALL) as archive:
        # Python's own check of what an archive may unpack, where it has one (3.9.17 and on).
        options = {"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}
        archive.extractall(into, **options)
    return os.path.join(into, top_folder())


def objdump_for(path):
    """The objdump that reads path's machine: this machine's own, or binutils' for 64-bit Arm."""
    with open(path, "rb") as f:
        machine = int.from_bytes(f.read(20)[18:20], "little")
    return "aarch64-linux-gnu-objdump" if machine == 0xB7 else "objdump"


def needed_versions(path):
    """Every symbol version path asks of other libraries, as {family: {version tuple}}."""
    out = subprocess.run([objdump_for(path), "-T", path], stdout=subprocess.PIPE, check=True).stdout.decode()
    found = {}
    for family, version in re.findall(r"[\s(](GLIBC|GLIBCXX|CXXABI|GCC)_([0-9.]+)[\s)]", out):
        found.setdefault(family, set()).add(tuple(int(n) for n in version.split(".")))
    return found


def too_new(path):
    """The symbol versions of path above the floor, as strings."""
    return sorted("%s_%s" % (family, ".".join(map(str, version)))
                  for family, versions in needed_versions(path).items() for version in versions
                  if version > FLOOR[family])


def dynamic(path):
    out = subprocess.run(["readelf", "-d", path], stdout=subprocess.PIPE, check=True).stdout.decode()
    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out))
    runpath = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[([^\]]*)\]", out)
    return needed, runpath


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


class FolderCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(TARBALL.endswith(".tar.gz") and os.path.isfile(TARBALL), "no tarball %r" % TARBALL)
        self.scratch = tempfile.mkdtemp(prefix="kelvra-portable-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = unpack(os.path.join(self.scratch, "My Games"))


    def menu_then_a_move(self, game, art):
        """Sees the game's menu in art's language, lifts ring 5 and drops it on peg 2, and
        closes the window: the game ends with status 0 and says nothing."""
        game.wait_frame(art.menu, "the menu")
        english = Art(ASSETS)
        game.click(*inside(PLAY), then=english.board(start_position()), what="the start board")
        game.click(*inside(PEGS[1]), then=english.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                   what="ring 5 lifted")
        game.click(*inside(PEGS[2]), then=english.board({1: [1, 2, 3, 4], 2: [5], 3: []}),
                   what="ring 5 on peg 2")
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(game.stderr(), "")


class FolderTest(FolderCase):
    def test_one_top_folder_with_the_game_its_sdl_data_and_licences(self):
        with tarfile.open(TARBALL) as archive:
            names = archive.getnames()
            self.assertEqual({name.split("/")[0] for name in names}, {top_folder()})
            self.assertEqual({(m.uid, m.gid) for m in archive.getmembers()}, {(0, 0)})
        self.assertRegex(top_folder(), r"^kelvra-\d+\.\d+\.\d+-linux-(x86_64|arm64)$")
        listed = {os.path.relpath(os.path.join(folder, name), self.folder)
                  for folder, dirs, files in os.walk(self.folder) for name in dirs + files}
        top = {name for name in listed if "/" not in name}
        self.assertEqual(top, {"kelvra", "README.txt", "kelvra.png", APP_ID + ".desktop", "lib",
                               "data", "licenses"})
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "lib"))),
                         ["kelvra", "libSDL2-2.0.so.0", "libSDL2_image-2.0.so.0"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "licenses"))),
                         ["gcc.txt", "kelvra.txt", "libsdl2-image.txt", "libsdl2.txt"])
        for name in xgame.PICTURES + ("lungimi.in",):
            with open(os.path.join(self.folder, "data", name), "rb") as shipped, \
                 open(os.path.join(ASSETS, name), "rb") as committed:
                self.assertEqual(shipped.read(), committed.read(), name)
        self.assertEqual(sorted(d for d in os.listdir(os.path.join(self.folder, "data"))
                                if os.path.isdir(os.path.join(self.folder, "data", d))), LANGUAGES)
        # SDL's licence with the notices of what it carries inside it (Debian's list).
        with open(os.path.join(self.folder, "licenses", "libsdl2.txt")) as copyright:
            self.assertIn("zlib", copyright.read())
        # GCC's, for the C++ runtime linked into the program.
        with open(os.path.join(self.folder, "licenses", "gcc.txt")) as copyright:
            self.assertIn("GCC RUNTIME LIBRARY EXCEPTION", copyright.read())
        for name in ("kelvra", "lib/kelvra"):
            self.assertTrue(os.access(os.path.join(self.folder, name), os.X_OK), name)


class SymbolTest(FolderCase):
    def test_no_program_asks_for_more_than_glibc_2_31_and_gcc_10(self):
        programs = [os.path.join(self.folder, "lib", name) for name in os.listdir(os.path.join(self.folder, "lib"))]
        self.assertEqual(len([p for p in programs if is_elf(p)]), 3)
        for path in programs:
            self.assertEqual(too_new(path), [], os.path.basename(path))

    def test_the_check_finds_a_program_built_on_a_newer_system(self):
        # A program linked here, on a system newer than Debian 11, asks for a newer glibc.
        source = os.path.join(self.scratch, "probe.c")
        with open(source, "w") as probe:
            probe.write("int main(void) { return 0; }\n")
        built = os.path.join(self.scratch, "probe")
        subprocess.run(["cc", "-o", built, source], check=True)
        with open("/proc/self/maps") as maps:
            libc = next(line.split()[-1] for line in maps if "/libc.so" in line or "/libc-" in line)
        glibc = subprocess.run([libc], stdout=subprocess.PIPE).stdout.decode()
        match = re.search(r"version (\d+)\.(\d+)", glibc)
        if match and (int(match.group(1)), int(match.group(2))) <= FLOOR["GLIBC"]:
            self.skipTest("this system's glibc is not newer than 2.31")
        self.assertNotEqual(too_new(built), [])

    def test_sdl_is_taken_from_the_folder_and_nothing_else_of_the_system(self):
        needed, runpath = dynamic(os.path.join(self.folder, "lib", "kelvra"))
        self.assertEqual(runpath, ["$ORIGIN"])
        self.assertLessEqual(needed - SYSTEM_LIBRARIES, {"libSDL2-2.0.so.0", "libSDL2_image-2.0.so.0"})
        needed, _ = dynamic(os.path.join(self.folder, "lib", "libSDL2_image-2.0.so.0"))
        self.assertLessEqual(needed - SYSTEM_LIBRARIES, {"libSDL2-2.0.so.0"})
        needed, _ = dynamic(os.path.join(self.folder, "lib", "libSDL2-2.0.so.0"))
        self.assertLessEqual(needed, SYSTEM_LIBRARIES)


class PlayCase(FolderCase):
    def setUp(self):
        super().setUp()
        ldconfig = subprocess.run(["/sbin/ldconfig", "-p"], stdout=subprocess.PIPE).stdout.decode()
        self.assertNotIn("libSDL2", ldconfig, "this system has an SDL of its own")
        self.game = None
        self.addCleanup(lambda: self.game is not None and self.game.close())

    def play_a_move(self, command, art, env=None):
        """Starts the game by command from another folder and plays a move on it."""
        elsewhere = tempfile.mkdtemp(dir=self.scratch)
        self.game = Game(command, None, cwd=elsewhere, env=env)
        self.menu_then_a_move(self.game, art)


class PlayTest(PlayCase):
    def test_plays_from_a_folder_whose_name_has_a_space(self):
        self.play_a_move([os.path.join(self.folder, "kelvra")], Art(ASSETS))

    def test_plays_in_german_through_a_symbolic_link(self):
        links = os.path.join(self.scratch, "bin")
        os.makedirs(links)
        os.symlink(os.path.join(self.folder, "kelvra"), os.path.join(links, "kelvra"))
        env = dict(os.environ, LANGUAGE="de", LANG="de_DE.UTF-8")
        env.pop("LC_ALL", None)
        env.pop("LC_MESSAGES", None)
        self.play_a_move([os.path.join(links, "kelvra")], Art(os.path.join(ASSETS, "de")), env=env)


class NoDisplayTest(FolderCase):
    def test_says_so_in_one_line_and_ends_with_status_one(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER")}
        env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(dir=self.scratch)
        done = subprocess.run([os.path.join(self.folder, "kelvra")], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        lines = done.stdout.decode(errors="replace").splitlines()
        self.assertEqual(done.returncode, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("kelvra: no window can be shown"), lines)


class QemuPlayTest(FolderCase):
    """The arm64 folder's game under qemu, started in the data folder as its script starts it,
    on the arm64 C library and X libraries in KELVRA_QEMU_ROOT, and on the folder's own SDL."""

    def setUp(self):
        super().setUp()
        self.root = os.environ.get("KELVRA_QEMU_ROOT", "")
        self.assertTrue(os.path.isdir(self.root), "KELVRA_QEMU_ROOT must name an arm64 root: %r" % self.root)
        self.game = None
        self.addCleanup(lambda: self.game is not None and self.game.close())

    def start(self, data):
        program = os.path.join(self.folder, "lib", "kelvra")
        self.game = Game(["qemu-aarch64", "-L", self.root, program], None,
                         cwd=os.path.join(self.folder, "data", data))
        xgame.check_sdl_runtime(self.game.process.pid, [os.path.join(self.folder, "lib", "libSDL2-2.0.so.0")])
        return self.game

    def test_plays_a_move(self):
        self.menu_then_a_move(self.start(""), Art(ASSETS))

    def test_shows_the_german_menu_from_the_german_folder(self):
        game = self.start("de")
        game.wait_frame(Art(os.path.join(ASSETS, "de")).menu, "the German menu")
        game.close_request()
        self.assertEqual(game.wait_exit(), 0)


class MenuEntryTest(FolderCase):
    def test_install_adds_a_valid_entry_that_starts_the_folder_and_uninstall_takes_it_all(self):
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        script = os.path.join(self.folder, "kelvra")
        subprocess.run([script, "--install"], env=env, check=True, stdout=subprocess.DEVNULL)
        entry = os.path.join(home, ".local", "share", "applications", APP_ID + ".desktop")
        icon = os.path.join(home, ".local", "share", "icons", "hicolor", "256x256", "apps", "kelvra.png")
        validated = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        self.assertEqual(validated.returncode, 0, validated.stdout.decode())
        self.assertEqual(validated.stdout.decode(), "")
        with open(entry) as f:
            lines = f.read().splitlines()
        self.assertIn('Exec="%s"' % script, lines)
        self.assertIn("Icon=kelvra", lines)
        with open(icon, "rb") as a, open(os.path.join(self.folder, "kelvra.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        subprocess.run([script, "--uninstall"], env=env, check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(os.listdir(home), [], "left behind: %s" % [
            os.path.relpath(os.path.join(d, n), home) for d, ds, fs in os.walk(home) for n in ds + fs])

    def test_install_and_uninstall_leave_an_entry_they_did_not_write_and_say_so(self):
        home = os.path.join(self.scratch, "home")
        applications = os.path.join(home, ".local", "share", "applications")
        os.makedirs(applications)
        entry = os.path.join(applications, APP_ID + ".desktop")
        own = "[Desktop Entry]\nType=Application\nName=Kelvra\nExec=kelvra\n"
        with open(entry, "w") as f:
            f.write(own)
        # (the option, its exit status): --install refuses, as it added nothing.
        for option, status in (("--install", 1), ("--uninstall", 0)):
            with self.subTest(option):
                done = subprocess.run([os.path.join(self.folder, "kelvra"), option],
                                      env=dict(os.environ, HOME=home), capture_output=True, text=True)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn("%s is an entry --install did not write" % entry, done.stdout + done.stderr)
                with open(entry) as f:
                    self.assertEqual(f.read(), own, "an entry of the player's own kind was changed")
                self.assertEqual(os.listdir(applications), [APP_ID + ".desktop"])
                self.assertFalse(os.path.exists(os.path.join(home, ".local", "share", "icons")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
