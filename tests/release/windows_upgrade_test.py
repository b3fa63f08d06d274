"""The release's two Windows installers, this version's and the next one's, run one over the other
under Wine, in one prefix for the whole file: the next over this one, silently and by its pages,
leaves one game, the next, as the player had it; this one over the next keeps the next; the
uninstaller then leaves nothing behind.

Run with the release's suite (tests/release/release_test.py), which makes both versions' sites.
"""

import os
import shutil
import subprocess
import sys
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("KELVRA_ASSETS", os.path.join(ROOT, "assets"))
import sites  # noqa: E402
import wine  # noqa: E402
import windows_test  # noqa: E402
import xgame  # noqa: E402
from windows_test import ASSETS, Shown, read_shortcut, registry_values, tree  # noqa: E402
from xgame import Art, Game, Xvfb  # noqa: E402

UNINSTALL_KEYS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
# The game's key, as reg names it.
GAME_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvra"
SETTINGS_KEYS = (r"HKLM\Software\Kelvra developers", r"HKCU\Software\Kelvra developers")
PROGRAMS = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs"
# Where the player put the game, away from the installer's own choice: the next version goes there.
FOLDER = r"C:\Kelvra"
LANGUAGE = "ro"


def installer(folder, version):
    return os.path.join(folder, version, "kelvra-%s-windows-x86_64-setup.exe" % version)


def entries(env):
    """Settings > Apps' entries of the game: {key: its values}."""
    out = wine.run(env, "wine", "reg", "query", UNINSTALL_KEYS, "/s")
    found, key, lines = {}, None, []
    for line in out.splitlines() + ["HKEY_END"]:
        if line.startswith("HKEY_"):
            if key is not None:
                values = registry_values("\n".join(lines))
                if "Kelvra" in values.get("DisplayName", ("", ""))[1]:
                    found[key] = values
            key, lines = line.strip(), []
        else:
            lines.append(line)
    return found


def shipped(setup):
    """The files of the zip beside a version's installer, as relative paths to their bytes: those
    the installer installs, but for the uninstaller and NSIS's licence."""
    archive = setup.replace("-setup.exe", ".zip")
    with zipfile.ZipFile(archive) as z:
        top = os.path.basename(archive)[:-len(".zip")] + "/"
        return {name[len(top):]: z.read(name) for name in z.namelist() if not name.endswith("/")}


class WindowsUpgradeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = os.path.join(sites.SCRATCH, "windows-upgrade")
        shutil.rmtree(cls.scratch, ignore_errors=True)
        os.makedirs(cls.scratch)
        cls.first = installer(os.path.dirname(sites.first()), sites.VERSION)
        cls.next = installer(sites.next_site(), sites.next_version())
        cls.prefix = os.path.join(cls.scratch, "prefix")
        cls.xvfb = Xvfb()
        cls.env = dict(wine.environment(cls.prefix), DISPLAY=cls.xvfb.name)
        wine.make_prefix(cls.prefix, cls.xvfb.name)
        cls.probe_exe = os.path.join(cls.scratch, "probe.exe")
        subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-O2", "-Wall", "-Werror", "-o", cls.probe_exe,
                        windows_test.PROBE_SOURCE, "-lgdi32"], check=True)
        cls.probe_out = os.path.join(cls.scratch, "shown.txt")
        cls.drive = os.path.join(cls.prefix, "drive_c")

    @classmethod
    def tearDownClass(cls):
        wine.remove_prefix(cls.prefix)
        cls.xvfb.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.game = None
        wine.end_session(self.env)
        self.before = tree(self.drive)

    def tearDown(self):
        if self.game is not None:
            self.game.close()
        wine.end_session(self.env)

    def probe(self, command):
        if os.path.exists(self.probe_out):
            os.remove(self.probe_out)
        done = subprocess.run(["wine", self.probe_exe, command, "Z:" + self.probe_out.replace("/", "\\")],
                              env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(done.returncode, 0, "the probe found no window to press on")
        shown = Shown(self.probe_out)
        self.assertIn(shown.state, ("up", "gone"), "no window came up: %r" % shown)
        return shown

    def start(self, setup, *arguments):
        wine.end_session(self.env)
        return subprocess.Popen(["wine", setup] + list(arguments), env=dict(self.env, **windows_test.ENGLISH_WINDOWS),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def by_pages(self, setup):
        """The installer run as a player runs it, Next on every page: the pages, as shown."""
        process = self.start(setup)
        try:
            pages = [self.probe("show")]
            while pages[-1].state == "up":
                pages.append(self.probe("next"))
            self.assertEqual(process.wait(timeout=120), 0)
        finally:
            xgame.stop(process)
        wine.run(self.env, "wineserver", "--wait")
        return pages[:-1]

    def silently(self, setup, *arguments, check=True):
        wine.end_session(self.env)
        done = subprocess.run(["wine", setup, "/S"] + list(arguments),
                              env=dict(self.env, **windows_test.ENGLISH_WINDOWS), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        wine.run(self.env, "wineserver", "--wait")
        if check:
            self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
        return done

    def shortcuts(self):
        return sorted(path for path in tree(self.drive) - self.before if path.endswith(".lnk"))

    def check_installed(self, setup, version, folder=FOLDER):
        """One game in Settings > Apps, this version, in folder, with this version's files only,
        and its Start-menu shortcut starting it in LANGUAGE."""
        windows_folder = folder
        found = entries(self.env)
        self.assertEqual(list(found), [GAME_KEY], found)
        values = found[GAME_KEY]
        self.assertEqual(values["DisplayVersion"], ("REG_SZ", version))
        self.assertEqual(values["UninstallString"], ("REG_SZ", '"%s\\Uninstall.exe"' % windows_folder))
        folder = wine.unix_path(self.env, windows_folder)
        files = shipped(setup)
        self.assertEqual(sorted(name for name in tree(folder) if os.path.isfile(os.path.join(folder, name))),
                         sorted(list(files) + ["Uninstall.exe", "licenses/nsis.txt"]))
        for name in ("kelvra.exe", LANGUAGE + "/help.png"):
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), files[name], "%s is not %s's" % (name, version))
        self.assertFalse(os.path.exists(wine.unix_path(self.env, r"C:\Program Files\Kelvra")))
        links = self.shortcuts()
        self.assertEqual([os.path.basename(path) for path in links], ["Kelvra.lnk", "Uninstall.lnk"])
        self.assertEqual(os.path.dirname(links[0]), os.path.join("ProgramData", "Microsoft", "Windows", "Start Menu",
                                                                 "Programs", "Kelvra"))
        target, working_dir = read_shortcut(os.path.join(self.drive, links[0]))
        self.assertEqual((target, working_dir), (windows_folder + r"\kelvra.exe", windows_folder + "\\" + LANGUAGE))
        return target, working_dir

    def uninstall(self):
        """The uninstaller of the game installed, as Settings > Apps starts it, leaves nothing of
        it: no file but its own copy in the temp folder, which Windows deletes at the next
        restart, and no key."""
        wine.end_session(self.env)
        for values in entries(self.env).values():
            wine.run(self.env, "wine", values["UninstallString"][1].strip('"'), "/S")
        wine.run(self.env, "wineserver", "--wait")
        with open(os.path.join(self.prefix, "system.reg"), encoding="utf-8", errors="replace") as registry:
            pending = "".join(line for line in registry if "PendingFileRenameOperations" in line)
        for path in sorted(tree(self.drive) - self.before):
            self.assertIn("C:\\\\" + path.replace(os.sep, "\\\\"), pending, "the uninstaller left %s behind" % path)
            self.assertIn(os.sep + "Temp" + os.sep, os.sep + path, "the uninstaller left %s behind" % path)
        self.assertEqual(entries(self.env), {})
        for key in SETTINGS_KEYS:
            self.assertFalse(wine.key_exists(self.env, key), "the uninstaller left %s behind" % key)

    def test_next_version_silently_over_this_one_then_this_one_over_it(self):
        self.silently(self.first, "/LANG=" + LANGUAGE, "/D=" + FOLDER)
        self.check_installed(self.first, sites.VERSION)
        try:
            # Silent, without /LANG= or /D=: the folder and the language stay as the player chose.
            self.silently(self.next)
            target, working_dir = self.check_installed(self.next, sites.next_version())
            # The file this version had and the next has under another name is gone.
            old_name, new_name = sites.WINDOWS_README
            self.assertEqual((old_name in shipped(self.first), old_name in shipped(self.next)), (True, False))
            folder = wine.unix_path(self.env, FOLDER)
            self.assertFalse(os.path.exists(os.path.join(folder, old_name)), "the first version's %s stayed" % old_name)
            self.assertTrue(os.path.isfile(os.path.join(folder, new_name)))
            # What the shortcut starts: the game, in Romanian.
            wine.end_session(self.env)
            self.game = Game(["wine", target], ASSETS, cwd=wine.unix_path(self.env, working_dir), env=self.env,
                             failures_dir=os.path.join(self.scratch, "failures"), video_driver="windows")
            self.game.wait_frame(Art(os.path.join(ASSETS, LANGUAGE)).menu, "the upgraded game's menu in Romanian")
            self.game.close_request()
            self.assertEqual(self.game.wait_exit(), 0)
            self.game.close()
            self.game = None

            # This version over the next, silently: refused, naming both, and nothing changed.
            wine.end_session(self.env)
            installed = {path: os.path.getmtime(os.path.join(self.drive, path)) for path in tree(self.drive)
                         if path.startswith("Kelvra" + os.sep)}
            done = self.silently(self.first, check=False)
            said = done.stdout.decode(errors="replace")
            self.assertNotEqual(done.returncode, 0, said)
            self.assertIn("Kelvra %s is installed" % sites.next_version(), said)
            self.assertIn(sites.VERSION, said.replace(sites.next_version(), ""))
            self.assertEqual({path: os.path.getmtime(os.path.join(self.drive, path)) for path in tree(self.drive)
                              if path.startswith("Kelvra" + os.sep)}, installed)
            self.check_installed(self.next, sites.next_version())
        finally:
            self.uninstall()

    def test_next_version_into_another_folder(self):
        # /D= names another folder: the one before is left with nothing of the game, not even
        # the folder, though the next version's files are all in the new one.
        self.silently(self.first, "/LANG=" + LANGUAGE, "/D=" + FOLDER)
        other = FOLDER + "2"
        try:
            self.silently(self.next, "/D=" + other)
            self.check_installed(self.next, sites.next_version(), other)
            self.assertFalse(os.path.exists(wine.unix_path(self.env, FOLDER)))
        finally:
            self.uninstall()

    def test_next_version_by_its_pages_over_this_one_then_this_one_over_it(self):
        self.silently(self.first, "/LANG=" + LANGUAGE, "/D=" + FOLDER)
        try:
            pages = self.by_pages(self.next)
            # The language page starts from the game's language, the folder page from its folder.
            language_page = [page for page in pages if "English" in page.items]
            self.assertEqual(len(language_page), 1, pages)
            self.assertEqual(language_page[0].items[0], "Română", language_page[0])
            self.assertIn(FOLDER, [text for page in pages for _, _, text in page.page], pages)
            self.check_installed(self.next, sites.next_version())

            # This version over the next, by its pages: it asks first, in the language the game
            # was installed with, naming both; No keeps the next.
            process = self.start(self.first)
            try:
                box = self.probe("no")
                self.assertEqual(process.wait(timeout=120), 2)
            finally:
                xgame.stop(process)
            wine.run(self.env, "wineserver", "--wait")
            said = " ".join(text for _, _, text in box.page) + " " + " ".join(box.outer.values())
            question = windows_test.catalogue(LANGUAGE, self.scratch).gettext(windows_test.LATER_QUESTION)
            self.assertNotEqual(question, windows_test.LATER_QUESTION)
            question = question.format(installed=sites.next_version(), version=sites.VERSION)
            # The box breaks its lines as Windows does (\r\n).
            self.assertIn(" ".join(question.split()), " ".join(said.split()), box)
            self.check_installed(self.next, sites.next_version())
        finally:
            self.uninstall()


if __name__ == "__main__":
    sys.exit("run with tests/release/release_test.py")
