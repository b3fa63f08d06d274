#!/usr/bin/python3
"""The game installed like a desktop game, by `cmake --install` into a prefix, started through
its launcher from an unrelated folder, under Xvfb, where it must show its menu. The helpers here
serve the Debian packages' test too (package_test.py), which installs them in a scratch root.

    KELVRA_BUILD_DIR=build KELVRA_ASSETS=assets KELVRA_CMAKE=cmake \\
        /usr/bin/python3 install_test.py [InstallTest]
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xgame  # noqa: E402
from xgame import APP_ID, BACK, HELP, PEGS, PLAY, Art, Game, inside, start_position  # noqa: E402

BUILD = os.environ.get("KELVRA_BUILD_DIR", "")
ASSETS = os.environ.get("KELVRA_ASSETS", "")
CMAKE = os.environ.get("KELVRA_CMAKE", "cmake")
# A cross build's .deb: the dpkg database that records its dependencies for its architecture
# (the sysroot's, tools/debian-sysroot.sh), where this machine's own has them for its own.
DEPENDS_ADMINDIR = os.environ.get("KELVRA_DEPENDS_ADMINDIR", "")
# Set when the build's programs start only through an emulator (qemu without binfmt_misc): the
# installed launcher, which starts the program itself, cannot start them then.
LAUNCHER = os.environ.get("KELVRA_LAUNCHER", "")
DATA = ["lungimi.in"] + list(xgame.PICTURES)
# The pictures with words, which each language's folder holds itself; it links the others.
WORDED = ("background.png", "help.png", "game_over.png")
LANGUAGES = sorted(name for name in os.listdir(ASSETS) if os.path.isdir(os.path.join(ASSETS, name))) \
    if ASSETS else []
LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")
# dpkg, ldconfig and the rest of Debian's tools, whatever PATH the test was given.
TOOLS_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


class Layout:
    """Where one kind of install puts the command, the program and the data, under its prefix."""

    def __init__(self, command, program, data, man_data):
        self.command, self.program, self.data, self.man_data = command, program, data, man_data


# What `cmake --install` puts under any prefix, and Debian's layout for games, in the .deb.
PREFIX_LAYOUT = Layout("bin/kelvra", "libexec/kelvra/kelvra", "share/kelvra", "PREFIX/share/kelvra")
DEBIAN_LAYOUT = Layout("games/kelvra", "libexec/kelvra/kelvra", "share/games/kelvra",
                       "/usr/share/games/kelvra")


def run(*command, cwd=None, env=None, umask=-1):
    done = subprocess.run(command, cwd=cwd, env=env, umask=umask, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=180)
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s" % (" ".join(command), done.returncode, output))
    return output


# AppStream 1.0 and later (Debian 13 on) warn when a description links to no homepage. The game
# has none, and no address is made up to hush the warning: it is the one finding allowed, and on
# Debian 13 the one reason lintian may give for the tag it turns that warning into.
NO_HOMEPAGE = "url-homepage-missing"
# The metainfo names its developer both ways, for AppStream before 1.0 (developer_name) and from
# 1.0 on (developer): each version reports, as information, the form it does not use.
TWO_DEVELOPER_FORMS = re.compile(r"^I: \S+ (unknown-tag developer|developer-name-tag-deprecated)\b.*\n?", re.M)


def appstream_tags(report):
    """The tags of an appstreamcli report, in its text form or its YAML (or JSON) form."""
    return re.findall(r"^[A-Z]: \S+ (\S+)|^\W*tag\W*: \W*([\w-]+)", report, re.M)


def appstream_findings(*command):
    """The tags appstreamcli reports, besides the missing homepage and the two developer forms,
    and its whole report."""
    done = subprocess.run(["appstreamcli"] + list(command) + ["--no-net"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    report = done.stdout.decode(errors="replace")
    tags = [text or yaml for text, yaml in appstream_tags(TWO_DEVELOPER_FORMS.sub("", report))]
    return [tag for tag in tags if tag != NO_HOMEPAGE], report


def cache_value(build, name, default=None):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    if default is not None:
        return default
    raise AssertionError("%s is not in %s's cache" % (name, build))


def control_field(deb, name):
    return run("dpkg-deb", "-f", deb, name).rstrip("\n")


class InstalledCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(os.path.join(BUILD, "CMakeCache.txt")), "KELVRA_BUILD_DIR: %r" % BUILD)
        self.scratch = tempfile.mkdtemp(prefix="kelvra-install-")
        self.art = Art(ASSETS)
        self.game = None
        self.not_started = None

    def tearDown(self):
        if self.game is not None:
            self.game.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def check_tree(self, prefix, layout):
        """The files of an installed game under prefix, each where a desktop looks for it."""
        for name in DATA:
            installed = os.path.join(prefix, layout.data, name)
            with open(installed, "rb") as a, open(os.path.join(ASSETS, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), installed)
        self.assertGreaterEqual(len(LANGUAGES), 12)
        for code in LANGUAGES:
            folder = os.path.join(prefix, layout.data, code)
            self.assertEqual(sorted(os.listdir(folder)), sorted(DATA), folder)
            for name in DATA:
                installed = os.path.join(folder, name)
                if name in WORDED:
                    self.assertFalse(os.path.islink(installed), installed)
                    with open(installed, "rb") as a, open(os.path.join(ASSETS, code, name), "rb") as b:
                        self.assertEqual(a.read(), b.read(), installed)
                else:
                    # One copy of what has no words, shared by every language.
                    self.assertEqual(os.readlink(installed), "../" + name, installed)
        self.assertTrue(os.access(os.path.join(prefix, layout.command), os.X_OK))
        self.assertTrue(os.access(os.path.join(prefix, layout.program), os.X_OK))
        desktop = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        metainfo = os.path.join(prefix, "share", "metainfo", APP_ID + ".metainfo.xml")
        icon = os.path.join(prefix, "share", "icons", "hicolor", "256x256", "apps", "kelvra.png")
        # Both tools print hints and notes but still end with 0: clean means they print none.
        self.assertEqual(run("desktop-file-validate", desktop), "")
        findings, report = appstream_findings("validate", "--pedantic", metainfo)
        self.assertEqual(findings, [], report)
        self.assertRegex(report, r"Validation (was successful|failed: warnings: 1)\b")
        with open(desktop, encoding="utf-8") as entry:
            lines = entry.read().splitlines()
        self.assertIn("Categories=Game;LogicGame;", lines)
        self.assertIn("Exec=kelvra", lines)
        self.assertIn("Icon=kelvra", lines)
        with open(metainfo, encoding="utf-8") as description:
            text = description.read()
        # Every language's name, comment and keywords, summary and description.
        for code in LANGUAGES:
            for key in ("GenericName", "Comment", "Keywords"):
                self.assertEqual(len([ln for ln in lines if ln.startswith("%s[%s]=" % (key, code))]), 1,
                                 (key, code))
            # Newer gettext writes a language tag (pt-BR, zh-Hans-CN, ha-Latn) where older wrote
            # pt_BR, with the script where a language has more than one.
            language, _, region = code.partition("_")
            spelled = "%s(?:[-_][A-Z][a-z]{3})?%s" % (language, "[-_]" + region if region else "")
            for tag in ("summary", "p"):
                self.assertRegex(text, '<%s xml:lang="%s">' % (tag, spelled), (tag, code))
        self.assertIn('Comment[ro]=Mută cinci inele de pe primul țăruș pe altul, câte unul', lines)
        for needed in ("<project_license>Zlib</project_license>",
                       '<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID,
                       '<content_rating type="oars-1.1"/>', '<release version="'):
            self.assertIn(needed, text)
        from PIL import Image
        with Image.open(icon) as picture:
            self.assertEqual((picture.format, picture.size), ("PNG", (256, 256)))
        self.check_manual(os.path.join(prefix, "share", "man"), layout)

    def check_manual(self, mandir, layout):
        """man finds kelvra(6) in the tree, renders it without a warning, and it names the files
        of this layout."""
        page = os.path.join(mandir, "man6", "kelvra.6.gz")
        with gzip.open(page) as source:
            self.assertTrue(source.read().startswith(b".TH KELVRA 6 "))
        env = dict(os.environ, MANPATH=mandir, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1")
        env.pop("MANPAGER", None)
        done = subprocess.run(["man", "--warnings", "-P", "cat", "6", "kelvra"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
        text = done.stdout.decode()
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertRegex(text, r"(?m)^%s$" % heading)
        self.assertRegex(text, r"(?m)^\s+kelvra - ")
        for needed in (layout.man_data + "/lungimi.in", "SDL_VIDEODRIVER", "SDL_FRAMEBUFFER_ACCELERATION"):
            self.assertIn(needed, text)

    def check_desktop_identity(self, game, prefix):
        """The running window names itself by the installed desktop file's id, and carries
        the installed icon, pixel for pixel."""
        [desktop] = glob.glob(os.path.join(prefix, "share", "applications", "*.desktop"))
        desktop_id = os.path.basename(desktop)[:-len(".desktop")]
        self.assertEqual(game.wm_class(), desktop_id)
        from PIL import Image
        [icon_file] = glob.glob(os.path.join(prefix, "share", "icons", "hicolor", "*", "apps", "kelvra.png"))
        with Image.open(icon_file) as picture:
            installed = picture.convert("RGBA")
        icons = game.wm_icons()
        self.assertEqual([icon.size for icon in icons], [installed.size])
        self.assertGreaterEqual(installed.size, (64, 64))
        self.assertEqual(icons[0].tobytes(), installed.tobytes(), "the window's icon differs from %s" % icon_file)

    def start_from_elsewhere(self, command, prefix=None, locale=None, art=None):
        """Starts the installed command from an empty folder, with the locale variables
        given (English when none), and plays into the game."""
        if LAUNCHER:
            self.not_started = ("not started: the installed launcher starts the program itself, "
                                "which runs here only through %s" % LAUNCHER)
            return
        art = art or self.art
        elsewhere = os.path.join(self.scratch, "somewhere", "else")
        os.makedirs(elsewhere, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
        env.update(locale or {"LANG": "C.UTF-8"})
        self.game = Game([command], ASSETS, cwd=elsewhere, env=env,
                         failures_dir=os.path.join(os.getcwd(), "e2e-failures"))
        self.game.wait_frame(art.menu, "the menu of the installed game")
        if prefix is not None:
            self.check_desktop_identity(self.game, prefix)
        if locale is not None:
            self.game.click(*inside(HELP), then=art.help, what="its help")
            self.game.click(*inside(BACK), then=art.menu, what="its menu again")
        self.game.click(*inside(PLAY), then=art.board(start_position()), what="its start board")
        self.game.click(*inside(PEGS[1]), then=art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                        what="ring 5 lifted")
        self.game.click(*inside(PEGS[3]), then=art.board({1: [1, 2, 3, 4], 2: [], 3: [5]}),
                        what="ring 5 on peg 3")
        self.game.close_request()
        self.assertEqual(self.game.wait_exit(), 0)
        self.assertEqual(self.game.stderr(), "")
        self.assertEqual(os.listdir(elsewhere), [], "the game wrote into the folder it was started from")
        self.game.close()
        self.game = None

    def skip_if_not_started(self):
        """Called last: everything else was checked, but the game was not played."""
        if self.not_started:
            self.skipTest(self.not_started)


class InstallTest(InstalledCase):
    def test_cmake_install_into_a_prefix(self):
        prefix = os.path.join(self.scratch, "prefix")
        run(CMAKE, "--install", BUILD, "--prefix", prefix)
        self.check_tree(prefix, PREFIX_LAYOUT)
        with open(os.path.join(prefix, "share", "doc", "kelvra", "LICENSE.txt")) as licence:
            self.assertIn("the Kelvra developers", licence.readline())
        # Debian's layout is only for the package.
        for absent in ("games", os.path.join("share", "games")):
            self.assertFalse(os.path.exists(os.path.join(prefix, absent)), absent)
        self.start_from_elsewhere(os.path.join(prefix, PREFIX_LAYOUT.command), prefix)
        self.skip_if_not_started()
        # Under a locale the launcher starts it in that language's folder: Latin, Japanese's and
        # Arabic's script (right to left).
        for locale, code in (("ro_RO.UTF-8", "ro"), ("ja_JP.UTF-8", "ja"), ("ar_EG.UTF-8", "ar")):
            with self.subTest(locale):
                self.start_from_elsewhere(os.path.join(prefix, PREFIX_LAYOUT.command),
                                          locale={"LANG": locale},
                                          art=Art(os.path.join(prefix, PREFIX_LAYOUT.data, code)))
                self.assertNotEqual(Art(os.path.join(ASSETS, code)).menu.tobytes(),
                                    self.art.menu.tobytes())
        # The bare program from the build folder, started by hand, names itself the same.
        self.game = Game([os.path.join(BUILD, "kelvra")], ASSETS)
        self.game.wait_frame(self.art.menu, "the menu of the program in the build folder")
        self.check_desktop_identity(self.game, prefix)


class ScratchDpkg:
    """dpkg with a root and a database of its own, so nothing it does reaches this machine's
    system. The packages the game depends on are entered in that database as this machine has
    them (the game runs on this machine's libraries), with no files in the scratch root.

    A package for another architecture (a cross build's) is installed as dpkg installs a
    foreign one: that architecture is added to the database's list, and the dependencies are
    entered as the database in `depends_admindir` records them for it."""

    def __init__(self, folder, depends, arch=None, depends_admindir=None):
        self.root = os.path.join(folder, "root")
        self.admin = os.path.join(folder, "dpkg")
        self.log = os.path.join(folder, "dpkg.log")
        os.makedirs(self.root)
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.admin, sub))
        self.env = dict(os.environ, PATH=TOOLS_PATH)
        query = ["dpkg-query"]
        native = run("dpkg", "--print-architecture", env=self.env).strip()
        if arch not in (None, "all", native):
            if not depends_admindir:
                raise AssertionError("a %s package on %s needs KELVRA_DEPENDS_ADMINDIR, the dpkg "
                                     "database of its dependencies" % (arch, native))
            with open(os.path.join(self.admin, "arch"), "w") as arches:
                arches.write("%s\n%s\n" % (native, arch))
            # The layout that names a Multi-Arch: same package's files NAME:ARCH.list.
            with open(os.path.join(self.admin, "info", "format"), "w") as layout:
                layout.write("1\n")
            query.append("--admindir=" + depends_admindir)
            depends = ["%s:%s" % (package, arch) for package in depends]
        with open(os.path.join(self.admin, "status"), "w") as status:
            for package in depends:
                status.write(run(*query, "-s", package).rstrip("\n") + "\n\n")
                name = run(*query, "-W", "-f=${binary:Package}", package)
                open(os.path.join(self.admin, "info", name + ".list"), "w").close()

    def __call__(self, *arguments):
        # --path-include undoes a path-exclude in this machine's dpkg configuration (Debian's
        # container images leave out manual pages and documents that way).
        return run("dpkg", "--instdir=" + self.root, "--admindir=" + self.admin, "--log=" + self.log,
                   "--force-not-root", "--path-include=/*", *arguments, env=self.env)

    def query(self, *arguments):
        return subprocess.run(["dpkg-query", "--admindir=" + self.admin] + list(arguments),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)


def host_state():
    """What this machine's own system says about the game: its dpkg record and the paths the
    package would take."""
    record = subprocess.run(["dpkg-query", "-W", "kelvra"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL).stdout
    paths = ["/usr/games/kelvra", "/usr/libexec/kelvra", "/usr/share/games/kelvra",
             "/usr/share/man/man6/kelvra.6.gz", "/usr/share/doc/kelvra"]
    return record, {path: os.path.lexists(path) for path in paths}


# The status ctest reads as skipped (SKIP_RETURN_CODE): a run with a test that could not play
# the installed game reports so, though everything else in it passed.
SKIPPED_STATUS = 77

if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if outcome.skipped else 0)
