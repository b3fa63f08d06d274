#!/usr/bin/python3
"""The Windows build under Wine, in Xvfb: every end-to-end case of e2e_test.py played on
kelvra.exe, the zip unpacked into a scratch folder and started from there, and the installer
run silently, its game started as its Start-menu shortcut starts it, then its uninstaller.

    KELVRA_BUILD_DIR=build-windows KELVRA_ASSETS=assets /usr/bin/python3 windows_test.py [TestCase ...]

The whole run shares one Wine prefix, made first in a scratch folder (a new prefix takes
10 to 30 s), and removed at the end.
"""

import codecs
import functools
import gettext
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from locale import windows_locale

from PIL import Image, ImageChops, ImageStat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import wine  # noqa: E402
import xgame  # noqa: E402
from xgame import BACK, HELP, PEGS, PLAY, Art, Game, Xvfb, inside, start_position  # noqa: E402

BUILD = os.path.abspath(os.environ.get("KELVRA_BUILD_DIR", "build-windows"))
ASSETS = os.path.abspath(os.environ.get("KELVRA_ASSETS", "assets"))
FAILURES = os.path.join(os.getcwd(), "e2e-failures")
OBJDUMP = "x86_64-w64-mingw32-objdump"
DATA = ["lungimi.in"] + list(xgame.PICTURES)
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platforms", "debian", "kelvra.png")
PO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "po")
# The languages besides English: each a data folder of its own in assets/, named by its code.
LANGUAGES = sorted(name for name in os.listdir(ASSETS) if os.path.isdir(os.path.join(ASSETS, name)))
# The licences of the game and of everything the zip and the installer carry beside it or link
# into the exe: SDL2, SDL2_image (with stb_image), the MinGW-w64 runtime and GCC's runtime.
LICENSES = ["kelvra.txt", "libsdl2.txt", "libsdl2-image.txt", "mingw-w64.txt", "gcc-mingw-w64.txt"]
SHIPPED = sorted(["kelvra.exe", "SDL2.dll", "SDL2_image.dll", "README.txt", "licenses"] + DATA + LANGUAGES)
# Every file of a folder of the game, as relative paths: the language folders hold real files.
SHIPPED_FILES = sorted([name for name in SHIPPED if name not in LANGUAGES + ["licenses"]]
                       + [code + "/" + name for code in LANGUAGES for name in DATA]
                       + ["licenses/" + name for name in LICENSES])
# What each licence must say of what it covers: the words that show it is the right text.
LICENSE_WORDS = {"kelvra.txt": "the Kelvra developers", "libsdl2.txt": "Sam Lantinga", "libsdl2-image.txt": "stb_image",
                 "mingw-w64.txt": "MinGW-w64", "gcc-mingw-w64.txt": "GCC RUNTIME LIBRARY EXCEPTION",
                 "nsis.txt": "Nullsoft"}
# The installed game has NSIS's too: its uninstaller is NSIS's code.
INSTALLED_LICENSES = LICENSES + ["nsis.txt"]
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


def registry_values(query_output):
    """`reg query` output as {name: (type, text)}."""
    values = {}
    for line in query_output.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def tree(root):
    """Every file and folder under root, as relative paths."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.rstrip("\n").split("=", 1)[1]
    raise AssertionError("no CMAKE_PROJECT_VERSION in %s's cache" % BUILD)


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(path):
    """A Windows program's resources as {type: {id: bytes}}."""
    import pefile
    pe = pefile.PE(path)
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for item in kind.directory.entries:
            for language in item.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                found.setdefault(kind.id, {})[item.id if item.id is not None else str(item.name)] = data
    return found


def icon_groups(path):
    """Each icon group of a Windows program as a list of (width, height, picture bytes)."""
    found = resources(path)
    groups = []
    for group in found.get(RT_GROUP_ICON, {}).values():
        _, _, count = struct.unpack_from("<HHH", group, 0)
        entries = []
        for i in range(count):
            width, height, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            entries.append((width or 256, height or 256, found[RT_ICON][icon_id]))
        groups.append(entries)
    return groups


def version_strings(path):
    import pefile
    pe = pefile.PE(path)
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
               fixed.FileVersionLS & 0xFFFF)
    return strings, numbers


class ResourcesTest(unittest.TestCase):
    """What Explorer shows of kelvra.exe, and what Windows reads before starting it."""

    def test_icon_at_every_size_from_the_games_art(self):
        from PIL import Image, ImageChops, ImageStat
        import io
        groups = icon_groups(os.path.join(BUILD, "kelvra.exe"))
        self.assertEqual(len(groups), 1, "one icon, the game's")
        sizes = sorted((w, h) for w, h, _ in groups[0])
        for size in (16, 24, 32, 48, 256):
            self.assertIn((size, size), sizes)
        # The largest is the picture the Linux desktops get, pixel for pixel.
        [largest] = [data for w, _, data in groups[0] if w == 256]
        with Image.open(io.BytesIO(largest)) as big, Image.open(ICON) as packaged:
            self.assertEqual(big.convert("RGBA").tobytes(), packaged.convert("RGBA").tobytes())

    def test_version_information_names_the_game_and_its_version(self):
        strings, numbers = version_strings(os.path.join(BUILD, "kelvra.exe"))
        version = project_version()
        self.assertEqual(strings.get("FileVersion"), version)
        self.assertEqual(strings.get("ProductVersion"), version)
        self.assertEqual(numbers, tuple(int(n) for n in (version + ".0.0.0").split(".")[:4]))
        self.assertEqual(strings.get("ProductName"), "Kelvra")
        self.assertEqual(strings.get("CompanyName"), "Kelvra developers")
        self.assertEqual(strings.get("OriginalFilename"), "kelvra.exe")
        self.assertIn("zlib", strings.get("LegalCopyright", ""))
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE.txt")) as licence:
            self.assertIn(licence.readline().strip(), strings.get("LegalCopyright", ""))
        self.assertTrue(strings.get("FileDescription"))

    def test_manifest_supported_windows_and_dpi(self):
        [manifest] = resources(os.path.join(BUILD, "kelvra.exe")).get(RT_MANIFEST, {}).values()
        text = manifest.decode("utf-8")
        import xml.etree.ElementTree as ET
        root = ET.fromstring(text)
        supported = {e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")}
        self.assertEqual(supported, {
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
        })
        dpi = [e.text for e in root.iter("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")]
        self.assertEqual(dpi, ["false"], "Windows scales the 800 x 600 window with the display")
        level = [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")]
        self.assertEqual(level, ["asInvoker"])
        [identity] = root.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
        self.assertEqual(identity.get("version"), project_version() + ".0")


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

    def check_folder(self, folder, extra=(), licences=LICENSES):
        """A folder of the game as a player gets it: the exe, the two DLLs, the data, README,
        and the licences."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(SHIPPED + list(extra)))
        for name in DATA + [code + "/" + name for code in LANGUAGES for name in DATA]:
            self.assertFalse(os.path.islink(os.path.join(folder, name)), name)
            with open(os.path.join(folder, name), "rb") as a, open(os.path.join(ASSETS, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        for code in LANGUAGES:
            self.assertEqual(sorted(os.listdir(os.path.join(folder, code))), sorted(DATA), code)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "licenses"))), sorted(licences))
        for name in licences:
            words = LICENSE_WORDS[name]
            with open(os.path.join(folder, "licenses", name), encoding="utf-8", errors="replace") as text:
                self.assertIn(words, text.read(), name)
        exe = os.path.join(folder, "kelvra.exe")
        self.assertEqual(imports(exe) - SYSTEM_DLLS, {"sdl2.dll", "sdl2_image.dll"})
        self.assertEqual(imports(os.path.join(folder, "SDL2_image.dll")) - SYSTEM_DLLS, {"sdl2.dll"})
        self.assertEqual(imports(os.path.join(folder, "SDL2.dll")) - SYSTEM_DLLS, set())
        for name in ("kelvra.exe", "SDL2.dll", "SDL2_image.dll"):
            debug = [s for s in sections(os.path.join(folder, name)) if s.startswith(".debug")]
            self.assertEqual(debug, [], "%s is not stripped" % name)
        out = subprocess.run([OBJDUMP, "-p", exe], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.assertIn("(Windows GUI)", out, "kelvra.exe must be a GUI program, without a console")

    def play(self, command, cwd, what, art=None):
        """Starts the game in cwd, sees its menu (and help, when art is a language's), starts a
        game and closes the window."""
        self.game = Game(command, ASSETS, cwd=cwd, env=self.env, failures_dir=FAILURES,
                         video_driver="windows")
        self.game.wait_frame((art or self.art).menu, "the menu of %s" % what)
        if art is not None:
            self.game.click(*inside(HELP), then=art.help, what="the help of %s" % what)
            self.game.click(*inside(BACK), then=art.menu, what="the menu of %s again" % what)
        self.game.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board of %s" % what)
        self.game.close_request()
        self.assertEqual(self.game.wait_exit(), 0)
        self.assertEqual(self.game.stderr(), "")

    def check_shortcut_and_uninstall(self, link, language, played):
        """The installed Start-menu shortcut starts the game in `language`'s folder (the
        install folder for English), played there when `played`; then the silent uninstaller
        takes the shortcut away."""
        try:
            target, working_dir = read_shortcut(link)
            self.assertEqual(target, r"C:\Program Files\Kelvra\kelvra.exe")
            self.assertEqual(working_dir, "\\".join(filter(None, [r"C:\Program Files\Kelvra", language])))
            if played:
                wine.end_session(self.env)
                self.play(["wine", target], wine.unix_path(self.env, working_dir),
                          "the game installed in %s" % (language or "English"),
                          art=Art(os.path.join(ASSETS, language)))
                self.game.close()
                self.game = None
        finally:
            # In place (_?=), as the installer runs an earlier version's uninstaller: it returns
            # when it has finished, with its own status. The copy of itself it otherwise starts
            # from the temp folder is InstallerTest's; on a loaded machine Wine could fail to
            # start that copy, leaving this game installed under the next case.
            wine.end_session(self.env)
            wine.run(self.env, "wine", r"C:\Program Files\Kelvra\Uninstall.exe", "/S", r"_?=C:\Program Files\Kelvra")
            wine.run(self.env, "wineserver", "--wait")
            # What it may leave: itself, in use while it ran (Wine lets it delete itself).
            folder = wine.unix_path(self.env, r"C:\Program Files\Kelvra")
            if os.path.exists(folder):
                self.assertLessEqual(set(os.listdir(folder)), {"Uninstall.exe"})
                shutil.rmtree(folder)
        self.assertFalse(os.path.exists(link))


class ZipTest(PackageCase):
    def test_zip_unpacked_and_started_from_its_folder(self):
        archive = one("kelvra-*-windows-x86_64.zip")
        top = os.path.basename(archive)[:-len(".zip")]
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(sorted(z.namelist()), sorted(top + "/" + name for name in SHIPPED_FILES))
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

        # /S: no questions; it returns once everything is in place. Windows in English, so the
        # game's shortcut starts it in English.
        wine.run(dict(self.env, **ENGLISH_WINDOWS), "wine", setup, "/S")
        folder = wine.unix_path(self.env, r"C:\Program Files\Kelvra")
        self.check_folder(folder, extra=["Uninstall.exe"], licences=INSTALLED_LICENSES)
        uninstall_key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvra"
        entry = wine.run(self.env, "wine", "reg", "query", uninstall_key)
        self.assertIn(r'"C:\Program Files\Kelvra\Uninstall.exe"', entry)
        # What Settings > Apps shows of the game: its icon, publisher, version and size.
        values = registry_values(entry)
        self.assertEqual(values.get("DisplayIcon"), ("REG_SZ", r"C:\Program Files\Kelvra\kelvra.exe"))
        self.assertEqual(values.get("Publisher"), ("REG_SZ", "Kelvra developers"))
        self.assertEqual(values.get("DisplayVersion"), ("REG_SZ", project_version()))
        kind, size = values.get("EstimatedSize", (None, "0"))
        self.assertEqual(kind, "REG_DWORD")
        # NSIS counts each file's size in whole KiB, rounded up.
        on_disk = sum(-(-os.path.getsize(os.path.join(folder, name)) // 1024)
                      for name in SHIPPED_FILES + ["licenses/nsis.txt"])
        self.assertLessEqual(abs(int(size, 16) - on_disk), 16, "EstimatedSize %s KiB, files %d KiB" % (size, on_disk))
        # The installer and its uninstaller show the game's icon.
        for program in (setup, os.path.join(folder, "Uninstall.exe")):
            groups = icon_groups(program)
            self.assertEqual(len(groups), 1, program)
            self.assertIn((32, 32), [(w, h) for w, h, _ in groups[0]], program)
            self.assertEqual(sorted(w for w, _, _ in groups[0]),
                             sorted(w for w, _, _ in icon_groups(os.path.join(folder, "kelvra.exe"))[0]), program)

        shortcuts = [path for path in tree(drive) - before if path.endswith(".lnk")]
        self.assertEqual(sorted(os.path.basename(path) for path in shortcuts), ["Kelvra.lnk", "Uninstall.lnk"])
        game_link = [path for path in shortcuts if path.endswith("Kelvra.lnk")][0]
        self.assertIn(os.path.join("Start Menu", "Programs"), game_link)
        self.assertEqual(os.path.basename(os.path.dirname(game_link)), "Kelvra", "the Start-menu folder")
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


def windows_in(locale):
    """The environment under which Wine's Windows has locale's language as its display language."""
    return {"LANG": locale, "LC_ALL": locale, "LC_MESSAGES": locale}


ENGLISH_WINDOWS = windows_in("C.UTF-8")


class InstallerLanguageTest(PackageCase):
    """The installer's language: the one it is told, else Windows' own, else English; the game's
    shortcut starts the game in that language's folder."""

    # (Windows' language, the installer's command line, the folder the shortcut starts the game in)
    CASES = [
        ("C.UTF-8", ["/LANG=ro"], "ro"),
        ("C.UTF-8", ["/LANG=RO"], "ro"),
        ("ro_RO.UTF-8", [], "ro"),
        ("ro_MD.UTF-8", [], "ro"),  # a language in another region: the language without one
        ("ro_RO.UTF-8", ["/LANG=en"], ""),
        ("cy_GB.UTF-8", [], ""),  # a language the game lacks: English
        ("C.UTF-8", [], ""),
        # Not one of the game's languages: ignored, whatever folder it names.
        ("ro_RO.UTF-8", ["/LANG=xx"], "ro"),
        ("ro_RO.UTF-8", [r"/LANG=..\..\Windows"], "ro"),
        ("C.UTF-8", ["/LANG=."], ""),
        ("C.UTF-8", ["/LANG="], ""),
        # Locale names and tags, as po/ALIASES takes them apart; the aliases are
        # InstallerChoiceTest's, on installers that have their targets.
        ("C.UTF-8", ["/LANG=pt-BR"], "pt_BR"),
        ("pt_BR.UTF-8", [], "pt_BR"),
        ("ro_RO.UTF-8", ["/LANG=en-GB"], ""),
        ("ro_RO.UTF-8", ["/LANG=C"], "ro"),
        ("ro_RO.UTF-8", ["/LANG=zh-HK"], "zh_TW"),  # an alias, before Windows' language
    ]

    def test_shortcut_starts_the_game_in_the_chosen_language(self):
        self.assertIn("ro", LANGUAGES)
        setup = one("kelvra-*-windows-x86_64-setup.exe")
        link = wine.unix_path(self.env, r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Kelvra\Kelvra.lnk")
        for locale, arguments, language in self.CASES:
            with self.subTest(windows=locale, arguments=arguments):
                wine.end_session(self.env)
                wine.run(dict(self.env, **windows_in(locale)), "wine", setup, "/S", *arguments)
                self.check_shortcut_and_uninstall(link, language, arguments == ["/LANG=ro"])


# The installer's windows read and pressed from inside Wine, by a small program of the test's
# own (probe.c beside this file), built with MinGW: its first line says what it writes.
PROBE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "probe.c")
# The installer's name, as NSIS's texts of its pages name it ($(^Name)).
INSTALLER_NAME = "Kelvra - Morsela si Ivu"
# The language page's texts in English, as platforms/windows/installer_words.py holds them.
PAGE_WORDS = ("Language", "The language of the game's words.", "Choose the language Kelvra speaks.")
# The installer's question over a later version, in English, its versions as placeholders.
LATER_QUESTION = ("Kelvra {installed} is installed, a later version than this installer's {version}.\n\n"
                  "Replace it with Kelvra {version}?")
# The installer's words by their LangString names, in English.
INSTALLER_WORDS = dict(zip(("KelvraLanguageTitle", "KelvraLanguageSubtitle", "KelvraLanguageLabel"), PAGE_WORDS),
                       KelvraLaterInstalled=LATER_QUESTION)
# Languages' own digits, as CLDR gives them, and Latin ones where its readers use those.
OWN_DIGITS = {"fa": "۰۱۲۳۴۵۶۷۸۹", "bn": "০১২৩৪৫৬৭৮৯", "mr": "०१२३४५६७८९", "my": "၀၁၂၃၄၅၆၇၈၉",
              "hi": "0123456789", "ur": "0123456789", "ro": "0123456789"}
# How a LangString's value reads as the words it was written from: NSIS's escapes, its line break,
# and the references the placeholders stand for, filled in at run time.
NSIS_VALUE = r'(?:[^"$]|\$\$|\$\\"|\$\\r\$\\n|\$KelvraInstalledShown|\$KelvraVersionShown)*'
NSIS_TOKENS = {"$$": "$", '$\\"': '"', "$\\r$\\n": "\n", "$KelvraInstalledShown": "{installed}",
               "$KelvraVersionShown": "{version}"}


def nsis_words(value):
    return re.sub("|".join(re.escape(token) for token in NSIS_TOKENS), lambda m: NSIS_TOKENS[m.group(0)], value)


# The controls of NSIS's window that a page's texts are read from: Next, and Modern UI's header,
# its texts and its picture.
NEXT, HEADER_TITLE, HEADER_SUBTITLE, HEADER_IMAGE = 1, 1037, 1038, 1046
# The installer's pictures, drawn by art/icon.py --installer.
WINDOWS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platforms", "windows")
# The game's own translations of NSIS's standard texts, for languages NSIS has no file for.
WINDOWS_PO_DIR = os.path.join(WINDOWS_DIR, "po")


def unlike(shown, name):
    """How far a picture the probe read is from platforms/windows/<name>, scaled to its size (Wine
    stretches a page's picture to its control, which Wine's dialog font makes taller than
    Windows' does): the mean difference of their channels, from 0 to 255."""
    width, height, pixels = shown
    seen = Image.frombytes("RGB", (width, height), pixels, "raw", "BGR")
    with Image.open(os.path.join(WINDOWS_DIR, name)) as picture:
        drawn = picture.convert("RGB").resize((width, height), Image.NEAREST)
    return sum(ImageStat.Stat(ImageChops.difference(seen, drawn)).mean) / 3


@functools.lru_cache()
def nsis_dir():
    out = subprocess.run(["makensis", "-HDRINFO"], stdout=subprocess.PIPE, check=True).stdout.decode()
    return re.search(r"\bNSISDIR=([^,\s]+)", out).group(1)


def nsis_language_file(language, extension):
    return os.path.join(nsis_dir(), "Contrib", "Language files", language + extension)


def nsis_text(language, key):
    """A text of NSIS's own translation into language (a name of MUI_LANGUAGE): a ^ text from its
    .nlf, a Modern UI one from its .nsh, with the installer's name in it. For a language NSIS
    has no file for (a game's code), the game's own translation of NSIS's English text, from
    platforms/windows/po/<code>.po."""
    if os.path.exists(os.path.join(WINDOWS_PO_DIR, language + ".po")):
        with tempfile.TemporaryDirectory() as scratch:
            mo = os.path.join(scratch, language + ".mo")
            subprocess.run(["msgfmt", "--check", "-o", mo, os.path.join(WINDOWS_PO_DIR, language + ".po")], check=True)
            with open(mo, "rb") as f:
                text = gettext.GNUTranslations(f).pgettext(key, nsis_raw_text("English", key))
    else:
        text = nsis_raw_text(language, key)
    return text.replace("$(^NameDA)", INSTALLER_NAME).replace("$(^Name)", INSTALLER_NAME)


def nsis_raw_text(language, key):
    if key.startswith("^"):
        with open(nsis_language_file(language, ".nlf"), encoding="utf-8-sig") as f:
            lines = f.read().splitlines()
        return lines[lines.index("# " + key) + 1]
    with open(nsis_language_file(language, ".nsh"), encoding="utf-8-sig") as f:
        return re.search(r"^\s*\$\{LangFileString\}\s+%s\s+\"(.*)\"\s*$" % key, f.read(), re.M).group(1)


def nsis_language_id(language):
    """NSIS's id of a language, from its .nlf."""
    with open(nsis_language_file(language, ".nlf"), encoding="utf-8-sig") as f:
        lines = [line.strip() for line in f.read().splitlines()]
    return int(next(lines[i + 1] for i, line in enumerate(lines) if line.startswith("# Language ID")))


def catalogue(code, scratch):
    """The game's compiled catalogue of a language; for English (""), none."""
    if not code:
        return gettext.NullTranslations()
    mo = os.path.join(scratch, code + ".mo")
    subprocess.run(["msgfmt", "--check", "-o", mo, os.path.join(PO_DIR, code + ".po")], check=True)
    with open(mo, "rb") as f:
        return gettext.GNUTranslations(f)


def unescape(field):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), field)


class Shown:
    """What the probe read of the installer's window: its caption, its own controls (Next, the
    header) and those of the page shown in it, by control id, the items of a list box, and the
    pictures shown, by control id: (width, height, pixels as blue, green, red from the top)."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        self.state = lines[0]
        self.caption = None
        self.outer, self.page, self.items, self.bitmaps = {}, [], [], {}
        for line in filter(None, lines[1:]):
            where, number, kind, text = [unescape(field) for field in line.split("\t")]
            if where == "window":
                self.caption = text
            elif where == "outer":
                self.outer[int(number)] = text
            elif where == "page":
                self.page.append((int(number), kind, text))
            elif where == "item":
                self.items.append(text)
            elif where == "bitmap":
                width, height = map(int, kind.split("x"))
                self.bitmaps[int(number)] = (width, height, bytes.fromhex(text))

    def __repr__(self):
        return "Shown(%r, %r, outer=%r, page=%r, items=%r, pictures=%r)" % (
            self.state, self.caption, self.outer, self.page, self.items[:3],
            {i: b[:2] for i, b in self.bitmaps.items()})


class InstallerPagesTest(PackageCase):
    """The installer run as a player runs it, page by page, with Next: it speaks the language the
    game is to speak, in NSIS's own translation or, where NSIS has none, in the game's; in a
    language the game lacks, NSIS's own pick from Windows' display language; its language
    page's words come from the game's catalogues, English where the game has none for the
    installer's language. Then the shortcut starts the game there."""

    # (Windows' language, the installer's command line, NSIS's language of the pages, the
    # language of the game and of its page's words, and so of the shortcut's folder)
    CASES = [
        ("C.UTF-8", ["/LANG=zh_TW"], "TradChinese", "zh_TW"),
        ("C.UTF-8", [], "English", ""),
        ("zh_TW.UTF-8", ["/LANG=en"], "English", ""),
        # NSIS alone takes Hong Kong's Chinese for Chinese of any region, which its tables have
        # as Simplified; the game, and so the installer, Traditional.
        ("zh_HK.UTF-8", [], "TradChinese", "zh_TW"),
        # No Welsh words in the game: NSIS's Welsh pages, English words on the game's page.
        ("cy_GB.UTF-8", [], "Welsh", ""),
        # Languages NSIS has no file for: the game's own translations of NSIS's pages, chosen
        # on the command line and by Windows' display language.
        ("C.UTF-8", ["/LANG=am"], "am", "am"),
        ("my_MM.UTF-8", [], "my", "my"),
    ]
    # The row whose game is played from its shortcut.
    PLAYED = ("C.UTF-8", ["/LANG=zh_TW"])

    def build_probe(self):
        probe = os.path.join(self.scratch, "probe.exe")
        subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-O2", "-Wall", "-Werror", "-o", probe, PROBE_SOURCE,
                        "-lgdi32"], check=True)
        return probe

    def probe(self, command):
        """Runs the probe; its output is written into a file, and Wine's own programs, which a
        program may start and which outlive it, get no pipe of the test's to hold open."""
        out, windows_out = self.probe_out
        if os.path.exists(out):
            os.remove(out)
        done = subprocess.run(["wine", self.probe_exe, command, windows_out], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(done.returncode, 0, "the probe found no page to press Next on")
        shown = Shown(out)
        self.assertIn(shown.state, ("up", "gone"), "no page came up: %r" % shown)
        return shown

    def test_pages_in_the_language_chosen(self):
        setup = one("kelvra-*-windows-x86_64-setup.exe")
        self.probe_exe = self.build_probe()
        out = os.path.join(self.scratch, "shown.txt")
        self.probe_out = out, wine.run(self.env, "winepath", "--windows", out).strip()
        link = wine.unix_path(self.env, r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Kelvra\Kelvra.lnk")
        for locale, arguments, pages, language in self.CASES:
            with self.subTest(windows=locale, arguments=arguments):
                words = catalogue(language, self.scratch)
                expected = [words.gettext(text) for text in PAGE_WORDS]
                if language:
                    self.assertNotIn(expected[0], PAGE_WORDS, "%s.po lacks the page's title" % language)
                wine.end_session(self.env)
                installer = subprocess.Popen(["wine", setup] + arguments, env=dict(self.env, **windows_in(locale)),
                                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
                try:
                    welcome = self.probe("show")
                    self.assertEqual(welcome.state, "up")
                    # The board and its rings beside the welcome, as art/icon.py drew them.
                    pictures = [b for i, b in welcome.bitmaps.items() if i != HEADER_IMAGE]
                    self.assertEqual(len(pictures), 1, welcome)
                    self.assertLess(unlike(pictures[0], "welcome.bmp"), 2,
                                    "the welcome page's picture is not the game's")
                    self.assertEqual(welcome.caption, nsis_text(pages, "^SetupCaption"), welcome)
                    self.assertEqual(welcome.outer.get(NEXT), nsis_text(pages, "^NextBtn"), welcome)
                    licence = self.probe("next")
                    self.assertEqual(licence.outer.get(HEADER_TITLE), nsis_text(pages, "MUI_TEXT_LICENSE_TITLE"), licence)
                    self.assertIn(HEADER_IMAGE, licence.bitmaps, licence)
                    self.assertLess(unlike(licence.bitmaps[HEADER_IMAGE], "header.bmp"), 2,
                                    "the header's picture is not the game's icon")
                    page = self.probe("next")
                    self.assertEqual(page.outer.get(HEADER_TITLE), expected[0], page)
                    self.assertEqual(page.outer.get(HEADER_SUBTITLE), expected[1], page)
                    self.assertIn(expected[2], [text for _, kind, text in page.page if kind == "Static"], page)
                    self.assertEqual(page.outer.get(NEXT), nsis_text(pages, "^NextBtn"), page)
                    # The game's language first, by its own name as its catalogue writes it,
                    # chosen: Next takes it.
                    self.assertEqual(page.items[0], words.gettext("English"), page)
                    folder = self.probe("next")
                    self.assertEqual(folder.outer.get(HEADER_TITLE), nsis_text(pages, "MUI_TEXT_DIRECTORY_TITLE"), folder)
                    menu = self.probe("next")
                    self.assertEqual(menu.outer.get(HEADER_TITLE), nsis_text(pages, "MUI_TEXT_STARTMENU_TITLE"), menu)
                    finish = self.probe("next")  # installs, then the last page
                    self.assertEqual(finish.outer.get(NEXT), nsis_text(pages, "MUI_BUTTONTEXT_FINISH"), finish)
                    pictures = [b for i, b in finish.bitmaps.items() if i != HEADER_IMAGE]
                    self.assertEqual(len(pictures), 1, finish)
                    self.assertLess(unlike(pictures[0], "welcome.bmp"), 2,
                                    "the finish page's picture is not the game's")
                    self.assertEqual(self.probe("next").state, "gone")
                    self.assertEqual(installer.wait(timeout=120), 0)
                finally:
                    xgame.stop(installer)
                self.check_shortcut_and_uninstall(link, language, (locale, arguments) == self.PLAYED)


class InstallerWordsTest(unittest.TestCase):
    """The language page's words as the installer is built with them: in each language the
    installer has, under NSIS's own id of it, from the game's catalogue for it."""

    def test_every_language_of_the_installer_has_the_pages_words(self):
        with open(os.path.join(BUILD, "_CPack_Packages", "win64", "NSIS", "project.nsi"), encoding="utf-8-sig") as f:
            script = f.read()
        # The installer settles its language before any page.
        self.assertRegex(script, r"\nFunction \.onInit\n  Call KelvraInstallerLanguage\n")
        # Its version is defined before the words that name it, and the question over a later
        # version installed is theirs.
        self.assertLess(script.index("!define KELVRA_VERSION '"), script.index("languages.nsh'"))
        with open(os.path.join(BUILD, "upgrade.nsh"), encoding="utf-8") as f:
            self.assertRegex(f.read(), r'\n\s*MessageBox MB_YESNO\S* "\$\(KelvraLaterInstalled\)"')
        loaded = re.findall(r'^\s*!insertmacro MUI_LANGUAGE "([^"]+)"', script, re.M)
        self.assertIn("TradChinese", loaded)
        # After the template's languages, the game's others: NSIS's Hindi, and the game's own
        # language files for those NSIS has none for, each named after the game's code.
        self.assertRegex(script, r'MUI_LANGUAGE "Welsh"\n\n*  !include \'.*installer-languages\.nsh\'')
        with open(os.path.join(BUILD, "installer-languages.nsh"), encoding="utf-8-sig") as f:
            added = f.read()
        # In its order: NSIS's name of a language it has, or the game's own file and code.
        added = re.findall(r'^(?:!insertmacro MUI_LANGUAGE "([^"]+)"|LoadLanguageFile "(.*Kelvra_(\w+)\.nlf)")',
                           added, re.M)
        self.assertIn("Hindi", [name for name, _, _ in added])
        self.assertIn("am", [code for _, _, code in added])
        with open(os.path.join(BUILD, "installer-words.nsh"), "rb") as f:
            data = f.read()
        # makensis reads a file without a byte order mark in its input charset, not as UTF-8.
        self.assertTrue(data.startswith(codecs.BOM_UTF8))
        text = data.decode("utf-8-sig")
        defined = {}
        for key, number, value in re.findall(r'^LangString (\w+) (\d+) "(%s)"' % NSIS_VALUE, text, re.M):
            self.assertNotIn((key, int(number)), defined)
            defined[key, int(number)] = nsis_words(value)
        with tempfile.TemporaryDirectory() as scratch:
            expected, spoken = {}, []
            for name, nlf, own in [(name, "", "") for name in loaded] + added:
                if name:
                    number = nsis_language_id(name)
                    # The game's language for it, as Windows names the language of that id; but
                    # NSIS gives Luxembourgish the id of German as Luxembourg writes it.
                    windows = windows_locale.get(number, "") if name != "Luxembourgish" else "lb_LU"
                    code = next((c for c in ("_".join(windows.split("_")[:2]), windows.split("_")[0])
                                 if c in LANGUAGES), "")
                else:
                    with open(nlf, encoding="utf-8-sig") as f:
                        lines = f.read().splitlines()
                    number, code = int(lines[lines.index("# Language ID") + 1]), own
                if code:
                    spoken.append("%d %s" % (number, code))
                for key, english in INSTALLER_WORDS.items():
                    expected[key, number] = catalogue(code, scratch).gettext(english)
        for (key, number), words in expected.items():
            english = INSTALLER_WORDS[key]
            if any(entry.startswith("%d " % number) for entry in spoken):
                self.assertNotEqual(words, english, "language %d lacks %r" % (number, english))
        digits = {number: value for (key, number), value in defined.items() if key == "KelvraDigits"}
        defined = {entry: value for entry, value in defined.items() if entry[0] != "KelvraDigits"}
        self.assertEqual(defined, expected)
        # The versions in the question, in each language's own digits, as CLDR has them.
        self.assertEqual(set(digits), {number for _, number in expected})
        for code, own in OWN_DIGITS.items():
            with self.subTest(digits=code):
                numbers = [int(entry.split()[0]) for entry in spoken if entry.split()[1] == code]
                self.assertTrue(numbers, "the installer does not speak %s" % code)
                self.assertEqual({digits[number] for number in numbers}, {own})
        # Every language of the game speaks in its own installer, whether NSIS has it or not.
        self.assertEqual(sorted({entry.split()[1] for entry in spoken}), LANGUAGES)
        listed = re.search(r"!macro KELVRA_FOR_EACH_INSTALLER_LANGUAGE MACRO\n(.*?)!macroend", text, re.S).group(1)
        self.assertEqual(re.findall(r"\$\{MACRO\} (\d+ \S+)", listed), spoken)


class InstallerWordsWriterTest(unittest.TestCase):
    """platforms/windows/installer_words.py's strings: a translation's "$" and quotes stay
    themselves, its line breaks are Windows', and its placeholders, in whatever order it puts
    them, become what they stand for; a translation with other placeholders is refused."""

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, WINDOWS_DIR)
        import installer_words
        cls.words = installer_words

    def test_strings_as_nsis_reads_them(self):
        # (a translated text, the string NSIS is given for it)
        cases = [
            ("Kelvra {installed}, {version}.", '"Kelvra $KelvraInstalledShown, $KelvraVersionShown."'),
            ("{version} {installed} {version}", '"$KelvraVersionShown $KelvraInstalledShown $KelvraVersionShown"'),
            ("100$ {version}", '"100$$ $KelvraVersionShown"'),
            ("$KelvraPreviousVersion $(x) $0", '"$$KelvraPreviousVersion $$(x) $$0"'),
            ('Say "yes".\n\nOr no.', '"Say $\\"yes$\\".$\\r$\\n$\\r$\\nOr no."'),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.words.nsis_string(text), expected)
                self.assertEqual(nsis_words(expected[1:-1]), text)
        for text in ("Kelvra {other}", "one\rtwo"):
            with self.subTest(text=text):
                self.assertRaises(ValueError, self.words.nsis_string, text)

    def test_a_translation_without_the_placeholders_is_refused(self):
        english = dict(self.words.WORDS)["KelvraLaterInstalled"]
        po = 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgid "%s"\nmsgstr "%s"\n'
        with tempfile.TemporaryDirectory() as folder:
            for translated, refused in ((english.replace("{installed}", "{version}"), True),
                                        (english.replace("Kelvra {installed}", "{installed} Kelvra"), False)):
                with self.subTest(translated=translated):
                    with open(os.path.join(folder, "ro.po"), "w", encoding="utf-8") as f:
                        f.write(po % (english.replace("\n", "\\n"), translated.replace("\n", "\\n")))
                    if refused:
                        self.assertRaises(SystemExit, self.words.nsh, ["English", "Romanian"], folder)
                    else:
                        self.assertIn('LangString KelvraLaterInstalled 1048 "$KelvraInstalledShown Kelvra is',
                                      self.words.nsh(["English", "Romanian"], folder))


class NsisLanguageFileTest(unittest.TestCase):
    """The installer's standard pages in a language NSIS has no file for: NSIS's language files
    written from the game's catalogue of NSIS's texts, every text translated, or the build stops
    naming the language and what it lacks."""

    SHOWN = {"MUI_WELCOMEPAGE", "MUI_FINISHPAGE", "MUI_ABORTWARNING"}

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, WINDOWS_DIR)
        import installer_words
        import nsis_language
        cls.words, cls.nsis = installer_words, nsis_language

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvra-nsis-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.po_dir, self.own_dir = os.path.join(self.folder, "po"), os.path.join(self.folder, "own")
        os.makedirs(self.po_dir)
        os.makedirs(self.own_dir)
        # The game's languages: Romanian, which NSIS has, and two it has not.
        with open(os.path.join(self.po_dir, "LINGUAS"), "w", encoding="utf-8") as f:
            f.write("am\nro\nur\n")
        with open(os.path.join(self.po_dir, "scripts.tsv"), "w", encoding="utf-8") as f:
            f.write("lang\tam\tltr\tnewline\tX\nlang\tro\tltr\tnewline\tX\nlang\tur\trtl\tnewline\tX\n")
        for code, name in (("am", "አማርኛ"), ("ro", "Română"), ("ur", "اردو")):
            self.write_po(os.path.join(self.po_dir, code + ".po"), [(None, "English", name)])

    def write_po(self, path, entries):
        with open(path, "w", encoding="utf-8") as f:
            f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n')
            for context, english, text in entries:
                f.write("\n%smsgid %s\nmsgstr %s\n" % ("msgctxt %s\n" % self.nsis.po_string(context) if context else "",
                                                     self.nsis.po_string(english), self.nsis.po_string(text)))

    def translated(self, code, leave_out=None):
        """A catalogue of every NSIS text, each the English one in brackets, but leave_out's."""
        self.write_po(os.path.join(self.own_dir, code + ".po"),
                      [(name, english, "[%s]" % english) for _, name, english in self.nsis.texts(self.SHOWN)
                       if english and name != leave_out])

    def added(self):
        with tempfile.TemporaryDirectory() as tmp:
            return self.words.added_languages(["English", "Romanian"], self.po_dir, self.own_dir,
                                              os.path.join(self.folder, "out"), self.SHOWN, tmp)

    def test_every_text_from_the_catalogue(self):
        self.translated("am")
        self.translated("ur")
        added = self.added()
        self.assertEqual([(name, code) for name, _, code, _ in added], [("Kelvra_am", "am"), ("Kelvra_ur", "ur")])
        # Windows' ids of Amharic (Ethiopia) and Urdu (Pakistan), from CLDR through ICU.
        self.assertEqual([number for _, number, _, _ in added], [0x045E, 0x0420])
        out = os.path.join(self.folder, "out")
        with open(os.path.join(out, "Kelvra_ur.nlf"), encoding="utf-8-sig") as f:
            nlf = f.read().splitlines()
        self.assertEqual(nlf[nlf.index("# Language ID") + 1], "1056")
        self.assertEqual(nlf[nlf.index("# RTL - anything else than RTL means LTR") + 1], "RTL")
        self.assertEqual(nlf[nlf.index("# ^NextBtn") + 1], '"[&Next >]"')
        self.assertEqual(nlf[nlf.index("# ^SpaceAvailable") + 1], '"[Space available: ]"')
        self.assertEqual(nlf[nlf.index("# ^UnDirSubText") + 1], '""')
        with open(os.path.join(out, "Kelvra_am.nsh"), encoding="utf-8-sig") as f:
            nsh = f.read()
        self.assertIn('!insertmacro LANGFILE "Kelvra_am" "Amharic" "አማርኛ" "Kelvra_am"', nsh)
        self.assertIn('${LangFileString} MUI_TEXT_FINISH_INFO_TEXT "[$(^NameDA) has been installed on your '
                      'computer.$\\r$\\n$\\r$\\nClick Finish to close Setup.]"', nsh)
        # Only the texts of the pages the installer shows.
        self.assertNotIn("MUI_TEXT_COMPONENTS_TITLE", nsh)

    def test_a_language_without_installer_words_stops_the_build(self):
        self.translated("am")
        with self.assertRaises(SystemExit) as stop:
            self.added()
        self.assertIn("no words for ur", str(stop.exception.code))

    def test_a_text_left_untranslated_stops_the_build(self):
        self.translated("am", leave_out="^CancelBtn")
        self.translated("ur")
        with self.assertRaises(SystemExit) as stop:
            self.added()
        self.assertIn("am.po", str(stop.exception.code))
        self.assertIn("'Cancel'", str(stop.exception.code))

    def test_a_translation_without_the_references_is_refused(self):
        self.translated("ur")
        english = dict((name, text) for _, name, text in self.nsis.texts(self.SHOWN))["^SetupCaption"]
        self.write_po(os.path.join(self.own_dir, "am.po"),
                      [(name, text, "[%s]" % text) for _, name, text in self.nsis.texts(self.SHOWN)
                       if text and name != "^SetupCaption"] + [("^SetupCaption", english, "Kelvra Setup")])
        with self.assertRaises(SystemExit) as stop:
            self.added()
        self.assertIn("references", str(stop.exception.code))


# An installer of the language page alone, built from the build's languages.nsh with a list of
# languages of the test's own: it writes the language it settled on, /S or not, and ends.
CHOICE_INSTALLER = r"""Unicode true
Target amd64-unicode
!include MUI2.nsh
!include "%(languages)s"
Name "Kelvra language choice"
OutFile "%(out)s"
RequestExecutionLevel user
SilentInstall silent
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE English
Section
  Call KelvraSettle
  FileOpen $0 "$EXEDIR\choice.txt" w
  FileWrite $0 "[$KelvraLanguage]"
  FileClose $0
SectionEnd
"""
LANGUAGE_LIST = re.compile(r"(!macro KELVRA_FOR_EACH_LANGUAGE MACRO\n).*?(!macroend)", re.S)


class InstallerChoiceTest(PackageCase):
    """The installer's choice through po/ALIASES, for languages the built installer may lack: the
    build's own languages.nsh (its algorithm and its table of aliases), given other languages."""

    # (the installer's languages, Windows' language, the command line, the language settled on)
    ALL = ("pt", "pt_BR", "ro", "zh_CN", "zh_TW", "he", "id", "fil", "nb", "sr", "sr@latin")
    FEW = ("ro", "zh_CN")
    CASES = [
        (ALL, "C.UTF-8", ["/LANG=zh-HK"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=zh_HK"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=ZH-hk"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=zh-MO"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=zh-Hant"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=zh-TW"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=zh-Hans"], "zh_CN"),
        (ALL, "C.UTF-8", ["/LANG=zh-SG"], "zh_CN"),
        (ALL, "C.UTF-8", ["/LANG=zh"], "zh_CN"),
        # The script before the region.
        (ALL, "C.UTF-8", ["/LANG=zh-Hant-CN"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=zh-hans-hk"], "zh_CN"),
        (ALL, "C.UTF-8", ["/LANG=zh_Hant_TW"], "zh_TW"),
        (ALL, "C.UTF-8", ["/LANG=iw"], "he"),
        (ALL, "C.UTF-8", ["/LANG=in-ID"], "id"),
        (ALL, "C.UTF-8", ["/LANG=tl"], "fil"),
        (ALL, "C.UTF-8", ["/LANG=no"], "nb"),
        (ALL, "C.UTF-8", ["/LANG=pt-BR"], "pt_BR"),
        (ALL, "C.UTF-8", ["/LANG=pt_PT.UTF-8"], "pt"),
        (ALL, "C.UTF-8", ["/LANG=sr_RS@latin"], "sr@latin"),
        (ALL, "C.UTF-8", ["/LANG=sr-Latn-RS"], "sr"),
        # Windows' own language, by its locale name.
        (ALL, "zh_HK.UTF-8", [], "zh_TW"),
        (ALL, "zh_TW.UTF-8", [], "zh_TW"),
        (ALL, "zh_SG.UTF-8", [], "zh_CN"),
        (ALL, "zh_CN.UTF-8", [], "zh_CN"),
        (ALL, "he_IL.UTF-8", [], "he"),
        (ALL, "nb_NO.UTF-8", [], "nb"),
        (ALL, "pt_BR.UTF-8", [], "pt_BR"),
        (ALL, "pt_PT.UTF-8", [], "pt"),
        (ALL, "en_US.UTF-8", [], ""),
        (ALL, "ja_JP.UTF-8", [], ""),
        # No language: Windows' then.
        (ALL, "zh_HK.UTF-8", ["/LANG=C"], "zh_TW"),
        (ALL, "zh_HK.UTF-8", ["/LANG=POSIX"], "zh_TW"),
        (ALL, "zh_HK.UTF-8", ["/LANG="], "zh_TW"),
        (ALL, "he_IL.UTF-8", ["/LANG=xx"], "he"),
        (ALL, "he_IL.UTF-8", ["/LANG=en-GB"], ""),
        (ALL, "C.UTF-8", [r"/LANG=..\zh_TW"], ""),
        (ALL, "C.UTF-8", [r"/LANG=zh_HK\..\.."], ""),
        # A "/" starts the installer's next option, as NSIS reads a command line: this is
        # /LANG=zh_HK, then an option "/../..".
        (ALL, "C.UTF-8", ["/LANG=zh_HK/../.."], "zh_TW"),
        (ALL, "C.UTF-8", [r"/LANG=C:\Windows"], ""),
        (ALL, "C.UTF-8", ["/LANG=zh__TW"], ""),
        (ALL, "C.UTF-8", ["/LANG=zh-"], ""),
        # An alias leads only to a language the installer has.
        (FEW, "C.UTF-8", ["/LANG=iw"], ""),
        (FEW, "he_IL.UTF-8", ["/LANG=iw"], ""),
        (FEW, "ro_RO.UTF-8", ["/LANG=no"], "ro"),
        (FEW, "zh_HK.UTF-8", [], "zh_CN"),  # no Traditional Chinese: zh, then Simplified
        (FEW, "C.UTF-8", ["/LANG=zh-Hant-TW"], "zh_CN"),
    ]

    def build(self, languages):
        with open(os.path.join(BUILD, "languages.nsh"), encoding="utf-8") as f:
            text = f.read()
        listed = "".join("  !insertmacro ${MACRO} %s %d\n" % (code, i) for i, code in enumerate(languages, 1))
        text, found = LANGUAGE_LIST.subn(lambda m: m.group(1) + listed + m.group(2), text)
        self.assertEqual(found, 1, "no language list in languages.nsh")
        folder = os.path.join(self.scratch, "-".join(languages).replace("@", "."))
        os.makedirs(folder)
        with open(os.path.join(folder, "languages.nsh"), "w", encoding="utf-8") as f:
            f.write(text)
        script = os.path.join(folder, "choice.nsi")
        with open(script, "w", encoding="utf-8") as f:
            f.write(CHOICE_INSTALLER % {"languages": os.path.join(folder, "languages.nsh"),
                                        "out": os.path.join(folder, "choice.exe")})
        subprocess.run(["makensis", "-V2", script], check=True, stdout=subprocess.DEVNULL)
        return os.path.join(folder, "choice.exe")

    def test_each_language_and_command_line(self):
        installers = {}
        for languages, locale, arguments, language in self.CASES:
            with self.subTest(languages=len(languages), windows=locale, arguments=arguments):
                if languages not in installers:
                    installers[languages] = self.build(languages)
                setup = installers[languages]
                said = os.path.join(os.path.dirname(setup), "choice.txt")
                if os.path.exists(said):
                    os.remove(said)
                wine.end_session(self.env)
                wine.run(dict(self.env, **windows_in(locale)), "wine", setup, "/S", *arguments)
                with open(said, encoding="ascii") as f:
                    self.assertEqual(f.read(), "[%s]" % language)


# Lines of SDL's event log (SDL_EVENT_LOGGING=2, which names pointer motion too) on the game's
# stderr: the game is the active window, it is no longer, and a press reached it.
FOCUS_GAINED = "SDL_WINDOWEVENT_FOCUS_GAINED"
FOCUS_LOST = "SDL_WINDOWEVENT_FOCUS_LOST"
BUTTON_DOWN = "SDL_MOUSEBUTTONDOWN"
# How many times the swallowed press is tried before SDL is held never to swallow it.
ACTIVATION_TRIES = 3


class SigningTest(PackageCase):
    """A build signed with a certificate of the test's own (platforms/windows/sign.sh): kelvra.exe,
    the uninstaller and the installer pass osslsigncode's check against it; the files before
    signing are those of the build without one; and the signatures alone, attached to a build
    without the key, make the same signed zip and installer again."""

    def cpack(self, folder, **signing):
        env = dict(os.environ, **signing)
        for generator in ("ZIP", "NSIS"):
            subprocess.run(["cpack", "-G", generator, "-B", folder], cwd=BUILD, env=env, check=True,
                           stdout=subprocess.DEVNULL)
        return {name: os.path.join(folder, name) for name in os.listdir(folder) if name.startswith("kelvra-")}

    def verify(self, path, certificate):
        done = subprocess.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(done.returncode, 0, "%s: %s" % (path, done.stdout.decode(errors="replace")))

    def installed(self, setup, folder, names):
        """The files a silent install of setup into folder put there, read, then uninstalled."""
        wine.end_session(self.env)
        wine.run(dict(self.env, **ENGLISH_WINDOWS), "wine", setup, "/S", "/D=" + folder)
        read = {}
        for name in names:
            with open(os.path.join(wine.unix_path(self.env, folder), name), "rb") as f:
                read[name] = f.read()
        wine.end_session(self.env)
        wine.run(self.env, "wine", folder + r"\Uninstall.exe", "/S")
        wine.run(self.env, "wineserver", "--wait")
        return read

    def test_signed_files_and_the_same_again_from_their_signatures(self):
        keys = os.path.join(self.scratch, "keys")
        os.makedirs(keys)
        certificate, key = os.path.join(keys, "certificate.pem"), os.path.join(keys, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Kelvra test signer", "-addext", "extendedKeyUsage=codeSigning", "-keyout", key,
                        "-out", certificate], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        signed_folder = os.path.join(self.scratch, "signed")
        signed = self.cpack(signed_folder, WINDOWS_SIGN_CERT=certificate, WINDOWS_SIGN_KEY=key)
        unsigned = {os.path.basename(path): path for path in (one("kelvra-*-windows-x86_64.zip"),
                                                              one("kelvra-*-windows-x86_64-setup.exe"))}
        self.assertEqual(sorted(signed), sorted(unsigned))
        setup = [path for name, path in signed.items() if name.endswith("-setup.exe")][0]
        archive = [path for name, path in signed.items() if name.endswith(".zip")][0]

        # Signed: the installer, the exe in the zip, and the exe and uninstaller it installs.
        self.verify(setup, certificate)
        with zipfile.ZipFile(archive) as z:
            exe = [name for name in z.namelist() if name.endswith("/kelvra.exe")][0]
            zipped_exe = z.read(exe)
        with zipfile.ZipFile(unsigned[os.path.basename(archive)]) as z:
            unsigned_exe = z.read(exe)
        shown = os.path.join(self.scratch, "kelvra.exe")
        with open(shown, "wb") as f:
            f.write(zipped_exe)
        self.verify(shown, certificate)
        files = self.installed(setup, r"C:\Signed", ["kelvra.exe", "Uninstall.exe"])
        self.assertEqual(files["kelvra.exe"], zipped_exe, "the installer's exe is signed otherwise than the zip's")
        for name, data in files.items():
            path = os.path.join(self.scratch, "installed-" + name)
            with open(path, "wb") as f:
                f.write(data)
            self.verify(path, certificate)

        # Before signing, the files are those of the build without a certificate.
        with open(os.path.join(signed_folder, "unsigned", "kelvra.exe"), "rb") as f:
            self.assertEqual(f.read(), unsigned_exe, "the exe before signing is not the unsigned build's")
        self.assertNotEqual(zipped_exe, unsigned_exe)
        plain = self.installed(unsigned[os.path.basename(setup)], r"C:\Unsigned", ["Uninstall.exe"])
        with open(os.path.join(signed_folder, "unsigned", "Uninstall.exe"), "rb") as f:
            self.assertEqual(f.read(), plain["Uninstall.exe"], "the uninstaller before signing is not the unsigned one")
        signatures = os.path.join(signed_folder, "signatures")
        self.assertEqual(sorted(os.listdir(signatures)),
                         sorted(["kelvra.exe.sig", "Uninstall.exe.sig", "unsigned.sha256",
                                 os.path.basename(setup) + ".sig"]))

        # The signatures alone, without the key, on another build of the same tree: the same bytes.
        # and the files before signing, the sums the signed build wrote of its own.
        again_folder = os.path.join(self.scratch, "again")
        again = self.cpack(again_folder, WINDOWS_SIGN_SIGNATURES=signatures, WINDOWS_SIGN_CAFILE=certificate)
        for name, path in signed.items():
            with open(path, "rb") as a, open(again[name], "rb") as b:
                self.assertEqual(a.read(), b.read(), "%s again from its signatures is not the signed one" % name)
        with open(os.path.join(signatures, "unsigned.sha256")) as f:
            self.assertEqual(sorted(line.split()[1] for line in f), sorted(["kelvra.exe", "Uninstall.exe",
                                                                            os.path.basename(setup)]))
        subprocess.run(["sha256sum", "--quiet", "-c", os.path.join(signatures, "unsigned.sha256")],
                       cwd=os.path.join(again_folder, "unsigned"), check=True)


class FocusClickTest(PackageCase):
    """The press that brings the game's window back to the front acts, as any press does.

    Wine shows a window well before it makes it the active one, and it takes the activation
    away from the game a while after another window is shown: each step waits for what SDL's
    event log says the game was told, not for time."""

    def test_press_on_an_inactive_window_acts(self):
        # (what the player set, whether the press acts): with SDL's own default, the press that
        # activates a window is swallowed; the game's default lets it through.
        cases = [({}, True), ({"SDL_MOUSE_FOCUS_CLICKTHROUGH": "0"}, False)]
        for settings, acts in cases:
            with self.subTest(settings=settings):
                try:
                    self.press_after_another_window(settings, acts)
                finally:
                    # A case that failed must not leave its game and session to the next one.
                    if self.game is not None:
                        self.game.close()
                        self.game = None
                    wine.end_session(self.env)

    def press_after_another_window(self, settings, acts):
        folder = os.path.join(self.scratch, "game")
        if not os.path.isdir(folder):
            os.makedirs(folder)
            for name in DATA:
                shutil.copy(os.path.join(ASSETS, name), folder)
        self.game = Game(["wine", os.path.join(BUILD, "kelvra.exe")], ASSETS, cwd=folder,
                         env=dict(self.env, SDL_EVENT_LOGGING="2", **settings),
                         failures_dir=FAILURES, video_driver="windows")
        game = self.game
        game.wait_frame(self.art.menu, "the menu")
        # A press on a window not yet active would be the activating one: Play waits for it.
        game.wait_stderr(FOCUS_GAINED, 0, "the game made the active window")
        start = self.art.board(start_position())
        game.click(*inside(PLAY), then=start, what="the start board")
        # The pointer goes over peg 1 now, before the other window comes, and stays there. On a
        # busy machine the other window's process may hand Wine its pointer news late, at the
        # place the pointer had when that window opened, and the game asks Wine where the pointer
        # is as it becomes the active window: with the pointer still, both answers are peg 1.
        peg = inside(PEGS[1])
        game.move(*peg)
        lifted = self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1))
        others = []
        try:
            for attempt in range(1, ACTIVATION_TRIES + 1):
                before_other = len(game.stderr())
                others.append(self.show_other_window(game, start, before_other))
                before_press = len(game.stderr())
                game.press(*peg)
                activated = game.wait_stderr(FOCUS_GAINED, before_press, "the game made active by the press")
                try:
                    if acts:
                        game.wait_frame(lifted, "ring 5 lifted by the press that activates the game")
                        game.release()
                        break
                    game.release()
                    # A step of the pointer after the release: SDL passes on what came before it
                    # first, and a motion leaves a press in place, so the log up to it says whether
                    # the press got through, whatever the game does with it.
                    game.move(peg[0] + 1, peg[1])
                    marker = game.wait_stderr("x=%d y=%d xrel" % (peg[0] + 1, peg[1]), before_press,
                                              "the pointer's step after the release")
                    if BUTTON_DOWN not in game.stderr()[before_press:marker]:
                        game.click(*peg, then=lifted, what="ring 5 lifted by a second press")
                        break
                    # SDL let the activating press through: on a busy machine Wine can tell SDL of
                    # the button only after the activation, and SDL then takes the press for any
                    # other. Such a press shows nothing: the ring goes back, another window takes
                    # the activation, and the press is made again.
                    self.assertLess(attempt, ACTIVATION_TRIES, "SDL let the activating press through "
                                    "every time:\n%s" % game.stderr()[before_press:])
                    game.wait_frame(lifted, "ring 5 lifted by a press SDL let through")
                    game.click(*peg, then=start, what="ring 5 put back")
                except xgame.FrameTimeout as missed:
                    raise AssertionError("%s\nwhat the game was told since the other window was shown:\n%s"
                                         % (missed, game.stderr()[before_other:])) from None
            # Exactly one press reached the game, after its activation: the swallowed one never did.
            since = game.stderr()[before_press:]
            self.assertEqual(since.count(BUTTON_DOWN), 1, since)
            self.assertGreater(before_press + since.index(BUTTON_DOWN), activated - len(FOCUS_GAINED), since)
        finally:
            for other in others:
                xgame.stop(other)

    def show_other_window(self, game, start, before):
        """Another window of the same Wine session is shown, and Windows makes it the active one.
        Without a window manager it opens over the game: it is moved aside, so that the game's
        pixels stay in view and the press lands on the game. Returns its process."""
        seen = len(game.mapped)
        env = dict(self.env, DISPLAY=game.xvfb.name)
        other = subprocess.Popen(["wine", "notepad"], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + xgame.FRAME_TIMEOUT
            aside = dict(x=xgame.SCREEN_W - 190, y=10, width=180, height=120)
            notepad = None
            where = None
            while True:
                game._note_events()
                for wid in game.mapped[seen:] if notepad is None else ():
                    window = game.d.create_resource_object("window", wid)
                    if "Notepad" in (game.title_of(window) or ""):
                        notepad = window
                if notepad is not None:
                    g = notepad.get_geometry()
                    where = (g.x, g.y, g.width, g.height)
                    if where == tuple(aside.values()):
                        break
                    # Again until it holds: Wine may still be placing the window itself.
                    notepad.configure(**aside)
                    game.d.sync()
                self.assertLess(time.monotonic(), deadline, "the other window was not shown" if notepad is None
                                else "the other window stayed at %r, not moved aside" % (where,))
                time.sleep(0.02)
            game.wait_stderr(FOCUS_LOST, before, "the game no longer the active window")
            game.wait_frame(start, "the start board, with the other window aside")
        except BaseException:
            xgame.stop(other)
            raise
        return other


def stopped(signum, _frame):
    # A run stopped from outside (CI's time limit, a closed terminal) ends as Ctrl-C does:
    # main's finally still ends the Wine session and removes its prefix, some 700 MB.
    raise KeyboardInterrupt("stopped by signal %d" % signum)


def main():
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stopped)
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
