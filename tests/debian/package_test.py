#!/usr/bin/python3
"""The game's Debian packages as a Debian games packager takes them: what build-package.sh
made of the source package in a fresh chroot, and what check-package.sh's lintian and
autopkgtest said of it there. The source package is the release's tarball unchanged with the
Debian folder beside it; the program and its pictures are two packages that replace the one
package of 1.1.0; they install into a scratch root, play there and leave nothing when purged.

    KELVRA_PACKAGES=FOLDER KELVRA_ASSETS=assets /usr/bin/python3 package_test.py

FOLDER is what build-package.sh wrote and check-package.sh checked (lintian.txt, autopkgtest/).
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from install_test import (ASSETS, DEBIAN_LAYOUT, Art, InstalledCase, ScratchDpkg,  # noqa: E402
                          control_field, host_state, run)

PACKAGES = os.environ.get("KELVRA_PACKAGES", "")
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEBIAN = os.path.join(ROOT, "platforms", "debian", "debian")

# What lintian may still say, each for want of what only a real upload to Debian has: the bug
# that announces the new package (an ITP, which the first changelog entry closes), or a public
# address for the game (a homepage, a watch file, where bugs go and where the source lives).
# Debian 13's AppStream also fails the AppStream file without a homepage; with one, it passes.
NEEDS_A_BUG = {"initial-upload-closes-no-bugs"}
NEEDS_AN_ADDRESS = {"no-homepage-field", "debian-watch-file-is-missing",
                    "upstream-metadata-missing-bug-tracking", "upstream-metadata-missing-repository",
                    "appstream-metadata-validation-failed"}


def debian_version():
    return run("dpkg-parsechangelog", "-l", os.path.join(DEBIAN, "changelog"), "-S", "Version").strip()


def package_files(deb):
    """The paths a .deb installs, folders left out."""
    return {line.split(" -> ")[0].split()[-1][1:] for line in run("dpkg-deb", "-c", deb).splitlines()
            if not line.split(" -> ")[0].endswith("/")}


class Built(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = debian_version()
        cls.upstream = cls.version.rsplit("-", 1)[0]
        cls.arch = run("dpkg", "--print-architecture").strip()

        def one(name):
            path = os.path.join(PACKAGES, name)
            if not os.path.isfile(path):
                raise AssertionError("%s has no %s" % (PACKAGES, name))
            return path
        cls.game_deb = one("kelvra_%s_%s.deb" % (cls.version, cls.arch))
        cls.data = one("kelvra-data_%s_all.deb" % cls.version)
        cls.dbgsym = one("kelvra-dbgsym_%s_%s.deb" % (cls.version, cls.arch))
        cls.dsc = one("kelvra_%s.dsc" % cls.version)
        cls.orig = one("kelvra_%s.orig.tar.gz" % cls.upstream)
        cls.debian_tar = one("kelvra_%s.debian.tar.xz" % cls.version)


class SourcePackageTest(Built):
    def test_the_upstream_tarball_is_the_releases_unchanged(self):
        scratch = tempfile.mkdtemp(prefix="kelvra-source-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        tarball = os.environ.get("KELVRA_SOURCE_TARBALL") or run(
            os.path.join(ROOT, "tools", "source-tarball.sh"), "HEAD", scratch).strip()
        with open(tarball, "rb") as a, open(self.orig, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the .orig.tar.gz is not the source tarball")
        with open(self.dsc, encoding="utf-8") as f:
            dsc = f.read()
        self.assertRegex(dsc, r"(?m)^Format: 3.0 \(quilt\)$")
        self.assertIn(os.path.basename(self.orig), dsc)

    def test_the_debian_folder_is_the_one_in_the_source_and_patches_nothing(self):
        with tarfile.open(self.debian_tar) as archive:
            packed = {m.name: archive.extractfile(m).read() for m in archive.getmembers() if m.isfile()}
        here = {}
        for top, _, names in os.walk(DEBIAN):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    here["debian/" + os.path.relpath(path, DEBIAN)] = f.read()
        self.assertFalse([name for name in packed if name.startswith("debian/patches/")])
        # The release may add what only it knows (the address, the key); all else is the same.
        added = {"debian/watch", "debian/upstream/signing-key.asc"}
        self.assertEqual(set(packed) - added, set(here))
        for name in set(here) - {"debian/control", "debian/copyright"}:
            self.assertEqual(packed[name], here[name], name)


class LintianTest(Built):
    def test_lintian_says_nothing_but_what_an_upload_to_debian_would_settle(self):
        with open(os.path.join(PACKAGES, "lintian.txt"), encoding="utf-8") as f:
            report = f.read()
        # The package follows the policy of Debian 13, which Debian 12's lintian does not know
        # yet; it may say so, where the version it knows is older than the one declared.
        newer = re.compile(r"^W: kelvra source: newer-standards-version (\S+) \(current is (\S+)\)\n", re.M)
        for declared, known in newer.findall(report):
            self.assertEqual(run("dpkg", "--compare-versions", known, "lt", declared), "")
        tags = re.findall(r"^([EWIPXO]): (\S+?)(?: source)?: (\S+)", newer.sub("", report), re.M)
        self.assertTrue(re.search(r"^W: kelvra: initial-upload-closes-no-bugs", report, re.M), report)
        self.assertEqual([tag for tag in tags if tag[2] not in NEEDS_A_BUG | NEEDS_AN_ADDRESS], [], report)
        with open(self.dsc, encoding="utf-8") as f:
            named = "\nHomepage: " in f.read()
        if named:
            self.assertEqual([tag for tag in tags if tag[2] in NEEDS_AN_ADDRESS - {
                "upstream-metadata-missing-bug-tracking", "upstream-metadata-missing-repository"}], [], report)


class AutopkgtestTest(Built):
    def test_every_runtime_test_passed(self):
        with open(os.path.join(PACKAGES, "autopkgtest", "summary"), encoding="utf-8") as f:
            results = dict(line.split()[:2] for line in f if line.strip())
        self.assertEqual(results, {"menu": "PASS", "play": "PASS"})


class PackagesTest(Built):
    def test_the_program_and_its_pictures_are_two_packages(self):
        game, data = package_files(self.game_deb), package_files(self.data)
        self.assertFalse(game & data)
        share = "/usr/share/games/kelvra/"
        self.assertTrue(all(path.startswith(share) or path.startswith("/usr/share/doc/kelvra-data/")
                            for path in data), data)
        self.assertFalse([path for path in game if path.startswith(share)])
        self.assertIn(share + "lungimi.in", data)
        self.assertIn(share + "ro/background.png", data)
        self.assertIn("/usr/libexec/kelvra/kelvra", game)
        self.assertFalse(glob.glob(os.path.join(PACKAGES, "*.deb.lintian-overrides")))
        for deb in (self.game_deb, self.data):
            self.assertEqual(control_field(deb, "Section"), "games")
            self.assertEqual(control_field(deb, "Version"), self.version)
        self.assertEqual(control_field(self.data, "Architecture"), "all")
        self.assertEqual(control_field(self.data, "Multi-Arch"), "foreign")

    def test_the_two_packages_take_over_from_the_one_of_1_1_0(self):
        depends = [d.strip() for d in control_field(self.game_deb, "Depends").split(",")]
        self.assertIn("kelvra-data (= %s)" % self.version, depends)
        for library in ("libsdl2-2.0-0", "libsdl2-image-2.0-0"):
            self.assertIn(library, [d.split()[0] for d in depends])
        for field in ("Breaks", "Replaces"):
            self.assertEqual(control_field(self.data, field), "kelvra (<< 1.1.0-1~)")
        # dpkg orders the versions so that 1.1.0's package is older than the split, and the
        # split is not older than itself.
        for version, older in (("1.1.0", True), (self.version, False)):
            done = subprocess.run(["dpkg", "--compare-versions", version, "lt", "1.1.0-1~"])
            self.assertEqual(done.returncode == 0, older, version)

    def test_the_program_is_built_with_debians_flags_and_all_its_hardening(self):
        scratch = tempfile.mkdtemp(prefix="kelvra-hardening-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        run("dpkg-deb", "-x", self.game_deb, scratch)
        run("dpkg-deb", "-x", self.dbgsym, scratch)
        program = os.path.join(scratch, "usr", DEBIAN_LAYOUT.program)
        done = subprocess.run(["hardening-check", program], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=180)
        report = done.stdout.decode(errors="replace")
        lines = dict(line.strip().split(": ", 1) for line in report.splitlines()
                     if line.startswith(" ") and ": " in line)
        for check in ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                      "Read-only relocations", "Immediate binding"):
            self.assertRegex(lines.get(check, ""), r"^yes\b", report)
        # The lines hardening-check cannot read from a program without frames of a size known
        # only at run time, or linked with Debian's unmarked start-up objects, are read from the
        # compiler's switches in the debug symbols' package instead.
        [debug] = glob.glob(os.path.join(scratch, "usr", "lib", "debug", ".build-id", "*", "*.debug"))
        info = run("readelf", "--debug-dump=info", debug)
        producers = re.findall(r"DW_AT_producer\s*:.*?: (GNU C\+\+.*)", info)
        self.assertTrue(producers, "no debug information in " + debug)
        protection = {"amd64": "-fcf-protection", "arm64": "-mbranch-protection"}.get(self.arch)
        for producer in producers:
            switches = [word.split("=")[0] for word in producer.split()]
            for switch in ("-O2", "-g", "-fstack-protector-strong", "-fstack-clash-protection", protection):
                if switch:
                    self.assertIn(switch, switches, producer)


class InstalledPackagesTest(Built, InstalledCase):
    def setUp(self):
        # The installed files are compared with the source's; no build folder is needed.
        self.scratch = tempfile.mkdtemp(prefix="kelvra-package-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.art = Art(ASSETS)
        self.game = None
        self.not_started = None

    def test_dpkg_installs_both_in_a_scratch_root_where_they_play_and_purging_leaves_nothing(self):
        before = host_state()
        depends = [d.strip().split()[0] for d in control_field(self.game_deb, "Depends").split(",")
                   if not d.strip().startswith("kelvra-data ")]
        dpkg = ScratchDpkg(os.path.join(self.scratch, "dpkg"), depends, self.arch)
        dpkg("--install", self.data, self.game_deb)
        for package in ("kelvra", "kelvra-data"):
            self.assertEqual(dpkg.query("-W", "-f=${Status}", package).stdout.decode(), "install ok installed")
        usr = os.path.join(dpkg.root, "usr")
        self.check_tree(usr, DEBIAN_LAYOUT)
        for package in ("kelvra", "kelvra-data"):
            with open(os.path.join(usr, "share", "doc", package, "copyright")) as f:
                words = " ".join(f.read().split())
            for needed in ("License: Zlib This software is provided", "Files: assets/*",
                           "Files: platforms/debian/org.kelvra.kelvra.metainfo.xml Copyright: 2026 the "
                           "Kelvra developers License: FSFAP", "SIL Open Font License, Version 1.1"):
                self.assertIn(needed, words)
        doc = os.path.join(usr, "share", "doc", "kelvra")
        self.assertEqual(run("dpkg-parsechangelog", "-l", os.path.join(doc, "changelog.Debian.gz"),
                             "-S", "Version").strip(), self.version)
        # The game's own changes, for players, beside the packaging's.
        self.assertTrue(os.path.isfile(os.path.join(doc, "changelog.gz")))
        self.start_from_elsewhere(os.path.join(usr, DEBIAN_LAYOUT.command), usr)

        dpkg("--purge", "kelvra", "kelvra-data")
        left = [os.path.relpath(os.path.join(top, name), dpkg.root)
                for top, dirs, names in os.walk(dpkg.root) for name in dirs + names]
        self.assertEqual(left, [], "left behind in the scratch root")
        self.assertEqual(host_state(), before, "this machine's own system changed")
        self.skip_if_not_started()


if __name__ == "__main__":
    if not os.path.isdir(PACKAGES):
        sys.exit("KELVRA_PACKAGES: %r is no folder" % PACKAGES)
    unittest.main(verbosity=2)
