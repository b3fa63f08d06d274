#!/usr/bin/python3
"""The game installed like a desktop game: by `cmake --install` into a prefix, and from its
.deb, installed with dpkg into a scratch root of its own. Each copy is started through its
launcher from an unrelated folder, under Xvfb, and must show its menu.

    KELVRA_BUILD_DIR=build KELVRA_ASSETS=assets KELVRA_CMAKE=cmake KELVRA_CPACK=cpack \\
        /usr/bin/python3 install_test.py [InstallTest|DebTest|MaintainerTest]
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
CPACK = os.environ.get("KELVRA_CPACK", "cpack")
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


def appstream_tags(report):
    """The tags of an appstreamcli report, in its text form or its YAML (or JSON) form."""
    return re.findall(r"^[A-Z]: \S+ (\S+)|^\W*tag\W*: \W*([\w-]+)", report, re.M)


def appstream_findings(*command):
    """The tags appstreamcli reports, besides the missing homepage, and its whole report."""
    done = subprocess.run(["appstreamcli"] + list(command) + ["--no-net"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    report = done.stdout.decode(errors="replace")
    tags = [text or yaml for text, yaml in appstream_tags(report)]
    return [tag for tag in tags if tag != NO_HOMEPAGE], report


def cache_value(build, name, default=None):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    if default is not None:
        return default
    raise AssertionError("%s is not in %s's cache" % (name, build))


def build_deb(build, out, env=None, umask=-1):
    run(CPACK, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out,
        env=env, umask=umask)
    debs = glob.glob(os.path.join(out, "*.deb"))
    assert len(debs) == 1, debs
    return debs[0]


def built_hardened(build):
    """Whether the build takes the hardening flags: the sanitized build keeps its own."""
    return (cache_value(build, "KELVRA_HARDEN"), cache_value(build, "KELVRA_SANITIZE"),
            cache_value(build, "KELVRA_BUILD_FUZZ")) == ("ON", "OFF", "OFF")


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
            # Newer gettext writes a language tag (pt-BR, zh-Hans-CN) where older wrote pt_BR.
            language, _, region = code.partition("_")
            spelled = "%s(?:[-_][A-Z][a-z]{3})?[-_]%s" % (language, region) if region else code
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


class DebTest(InstalledCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="kelvra-deb-")
        cls.deb = build_deb(BUILD, cls.out)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_control_fields(self):
        self.assertEqual(control_field(self.deb, "Package"), "kelvra")
        self.assertEqual(control_field(self.deb, "Section"), "games")
        self.assertEqual(control_field(self.deb, "Maintainer"),
                         cache_value(BUILD, "CPACK_DEBIAN_PACKAGE_MAINTAINER"))
        depends = [d.strip().split()[0] for d in control_field(self.deb, "Depends").split(",")]
        for library in ("libsdl2-2.0-0", "libsdl2-image-2.0-0"):
            self.assertIn(library, depends)
        description = control_field(self.deb, "Description").splitlines()
        self.assertGreater(len(description), 2)
        self.assertEqual([line for line in description if len(line) > 81], [])

    def test_lintian_reports_nothing_even_pedantic(self):
        # Tags go to the standard output; the standard error holds only lintian's own notes,
        # such as that it runs as root. A build without the hardening flags has only the
        # hardening it lacks to hear about.
        done = subprocess.run(["lintian", "--no-cfg", "-I", "--pedantic", "--fail-on",
                               "error,warning,info,pedantic", self.deb],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        report = done.stdout.decode(errors="replace")
        homepage_tag = "W: kelvra: appstream-metadata-validation-failed"
        if report.startswith(homepage_tag):
            # lintian's own run of the validator, on the package's files, must find nothing but
            # the missing homepage.
            tree = os.path.join(self.out, "lintian-tree")
            run("dpkg-deb", "-x", self.deb, tree)
            findings, validated = appstream_findings("validate-tree", "--format=yaml", tree)
            self.assertEqual(findings, [], validated)
            self.assertIn(NO_HOMEPAGE, validated)
            report = report.split("\n", 1)[1]
        elif built_hardened(BUILD):
            self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        if built_hardened(BUILD):
            self.assertEqual(report, "")
        else:
            tags = {line.split()[2] for line in report.splitlines()}
            self.assertLessEqual(tags, {"hardening-no-bindnow", "hardening-no-fortify-functions"}, report)

    def test_hardening_check_passes_the_packaged_program(self):
        if not built_hardened(BUILD):
            self.skipTest("built without the hardening flags")
        tree = os.path.join(self.scratch, "unpacked")
        run("dpkg-deb", "-x", self.deb, tree)
        program = os.path.join(tree, "usr", DEBIAN_LAYOUT.program)
        # Its exit status counts every line, those that cannot apply here too, so each line is
        # read on its own. Its findings are the indented lines; on a foreign program the host's
        # objdump adds a line of its own before them.
        done = subprocess.run(["hardening-check", program], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=180)
        report = done.stdout.decode(errors="replace")
        lines = dict(line.strip().split(": ", 1) for line in report.splitlines()
                     if line.startswith(" ") and ": " in line)
        checks = ["Position Independent Executable", "Stack protected", "Fortify Source functions",
                  "Read-only relocations", "Immediate binding"]
        # Lines that cannot be read from this program, checked from the compiler's switches in
        # the next test instead:
        # - Control flow integrity (x86's CET mark): the linker keeps the mark only when every
        #   object has it, and Debian's own start-up objects (crt1.o, crti.o) carry none.
        # - Stack clash protection: it finds only the probe loops of variable-sized frames,
        #   which the game has none of.
        # - Branch Protection (AArch64's BTI and PAC marks), which Debian 13's hardening-check
        #   asks on every architecture: only an arm64 program can have it.
        if "AArch64" in run("readelf", "--file-header", program) and "Branch Protection" in lines:
            checks.append("Branch Protection")
        for check in checks:
            self.assertRegex(lines.get(check, ""), r"^yes\b", report)

    def test_every_part_of_the_program_is_compiled_with_stack_and_control_flow_protection(self):
        # The packaged program is this one stripped; its debug information records each
        # compilation's switches.
        if not built_hardened(BUILD):
            self.skipTest("built without the hardening flags")
        program = os.environ["KELVRA_GAME"]
        header = run("readelf", "--file-header", program)
        protection = "-mbranch-protection=standard" if "AArch64" in header else "-fcf-protection"
        info = run("readelf", "--debug-dump=info", program)
        producers = re.findall(r"DW_AT_producer\s*:.*?: (GNU C\+\+.*)", info)
        self.assertTrue(producers, "no debug information in " + program)
        for producer in producers:
            switches = [word.split("=")[0] for word in producer.split()]
            for switch in ("-fstack-protector-strong", "-fstack-clash-protection", protection.split("=")[0]):
                self.assertIn(switch, switches, producer)

    def test_dpkg_installs_it_in_a_scratch_root_runs_it_and_removes_all_of_it(self):
        before = host_state()
        depends = [d.strip().split()[0] for d in control_field(self.deb, "Depends").split(",")]
        dpkg = ScratchDpkg(os.path.join(self.scratch, "dpkg"), depends,
                           control_field(self.deb, "Architecture"), DEPENDS_ADMINDIR)
        listed = [line.split(" -> ")[0].split()[-1][1:]
                  for line in run("dpkg-deb", "-c", self.deb).splitlines()]
        files = [path for path in listed if not path.endswith("/")]

        dpkg("--install", self.deb)
        self.assertEqual(dpkg.query("-W", "-f=${Status}", "kelvra").stdout.decode(),
                         "install ok installed")
        for path in files:
            self.assertTrue(os.path.isfile(os.path.join(dpkg.root, path.lstrip("/"))), path)
        usr = os.path.join(dpkg.root, "usr")
        self.check_tree(usr, DEBIAN_LAYOUT)
        doc = os.path.join(usr, "share", "doc", "kelvra")
        with open(os.path.join(doc, "copyright")) as copyright:
            text = copyright.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        words = " ".join(text.split())
        for needed in ("License: Zlib This software is provided", "Files: assets/*",
                       "Comfortaa", "SIL Open Font License, Version 1.1"):
            self.assertIn(needed, words)
        changes = run("dpkg-parsechangelog", "-l", os.path.join(doc, "changelog.gz"), "-S", "Version")
        self.assertEqual(changes.strip(), control_field(self.deb, "Version"))
        self.start_from_elsewhere(os.path.join(usr, DEBIAN_LAYOUT.command), usr)
        self.start_from_elsewhere(os.path.join(usr, DEBIAN_LAYOUT.command),
                                  locale={"LANGUAGE": "ro:de", "LANG": "de_DE.UTF-8"},
                                  art=Art(os.path.join(ASSETS, "ro")))

        dpkg("--purge", "kelvra")
        self.assertNotEqual(dpkg.query("-W", "kelvra").returncode, 0)
        left = [os.path.relpath(os.path.join(top, name), dpkg.root)
                for top, dirs, names in os.walk(dpkg.root) for name in dirs + names]
        self.assertEqual(left, [], "left behind in the scratch root")
        self.assertEqual(glob.glob(os.path.join(dpkg.admin, "info", "kelvra*")), [])
        self.assertEqual(host_state(), before, "this machine's own system changed")
        self.skip_if_not_started()


class MaintainerTest(unittest.TestCase):
    """The maintainer field is set when the build is configured."""

    def test_maintainer_set_at_configure_time(self):
        scratch = tempfile.mkdtemp(prefix="kelvra-maintainer-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        build = os.path.join(scratch, "build")
        maintainer = "Jane Packager <jane@packages.example.org>"
        # A cross build's toolchain too, so the package is built as the tested build's is.
        cross = ["-D%s=%s" % (name, cache_value(BUILD, name, ""))
                 for name in ("CMAKE_TOOLCHAIN_FILE", "KELVRA_SYSROOT") if cache_value(BUILD, name, "")]
        run(CMAKE, "-S", cache_value(BUILD, "CMAKE_HOME_DIRECTORY"), "-B", build,
            "-G", cache_value(BUILD, "CMAKE_GENERATOR"), "-DKELVRA_BUILD_TESTS=OFF",
            "-DCMAKE_BUILD_TYPE=Release", "-DCPACK_DEBIAN_PACKAGE_MAINTAINER=" + maintainer, *cross)
        run(CMAKE, "--build", build, "-j", str(os.cpu_count() or 2))
        deb = build_deb(build, os.path.join(scratch, "out"))
        self.assertEqual(control_field(deb, "Maintainer"), maintainer)


# The status ctest reads as skipped (SKIP_RETURN_CODE): a run with a test that could not play
# the installed game reports so, though everything else in it passed.
SKIPPED_STATUS = 77

if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if outcome.skipped else 0)
