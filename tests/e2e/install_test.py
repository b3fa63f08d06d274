#!/usr/bin/python3
"""The game installed like a desktop game: by `cmake --install` into a prefix, and from its
.deb unpacked with `dpkg -x`. Each copy is started through its launcher from an unrelated
folder, under Xvfb, and must show its menu.

    KELVRA_BUILD_DIR=build KELVRA_ASSETS=assets KELVRA_CMAKE=cmake KELVRA_CPACK=cpack \\
        /usr/bin/python3 install_test.py [InstallTest|DebTest]
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xgame  # noqa: E402
from xgame import PLAY, Art, Game, inside, start_position  # noqa: E402

BUILD = os.environ.get("KELVRA_BUILD_DIR", "")
ASSETS = os.environ.get("KELVRA_ASSETS", "")
CMAKE = os.environ.get("KELVRA_CMAKE", "cmake")
CPACK = os.environ.get("KELVRA_CPACK", "cpack")
APP_ID = "org.kelvra.Kelvra"
DATA = ["lungimi.in"] + list(xgame.PICTURES)


def run(*command, cwd=None):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=180)
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s" % (" ".join(command), done.returncode, output))
    return output


class InstalledCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(os.path.join(BUILD, "CMakeCache.txt")), "KELVRA_BUILD_DIR: %r" % BUILD)
        self.scratch = tempfile.mkdtemp(prefix="kelvra-install-")
        self.art = Art(ASSETS)
        self.game = None

    def tearDown(self):
        if self.game is not None:
            self.game.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def check_tree(self, prefix):
        """The files of an installed game under prefix, each where a desktop looks for it."""
        for name in DATA:
            installed = os.path.join(prefix, "share", "kelvra", name)
            with open(installed, "rb") as a, open(os.path.join(ASSETS, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), installed)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "kelvra"), os.X_OK))
        self.assertTrue(os.access(os.path.join(prefix, "libexec", "kelvra", "kelvra"), os.X_OK))
        desktop = os.path.join(prefix, "share", "applications", APP_ID + ".desktop")
        metainfo = os.path.join(prefix, "share", "metainfo", APP_ID + ".metainfo.xml")
        icon = os.path.join(prefix, "share", "icons", "hicolor", "256x256", "apps", "kelvra.png")
        run("desktop-file-validate", desktop)
        run("appstreamcli", "validate", "--no-net", metainfo)
        with open(desktop) as entry:
            lines = entry.read().splitlines()
        self.assertIn("Categories=Game;LogicGame;", lines)
        self.assertIn("Exec=kelvra", lines)
        self.assertIn("Icon=kelvra", lines)
        from PIL import Image
        with Image.open(icon) as picture:
            self.assertEqual((picture.format, picture.size), ("PNG", (256, 256)))

    def start_from_elsewhere(self, prefix):
        """Starts bin/kelvra from an empty folder, and plays into the game."""
        elsewhere = os.path.join(self.scratch, "somewhere", "else")
        os.makedirs(elsewhere)
        self.game = Game([os.path.join(prefix, "bin", "kelvra")], ASSETS, cwd=elsewhere,
                         failures_dir=os.path.join(os.getcwd(), "e2e-failures"))
        self.game.wait_frame(self.art.menu, "the menu of the installed game")
        self.game.click(*inside(PLAY), then=self.art.board(start_position()), what="its start board")
        self.game.close_request()
        self.assertEqual(self.game.wait_exit(), 0)
        self.assertEqual(self.game.stderr(), "")
        self.assertEqual(os.listdir(elsewhere), [], "the game wrote into the folder it was started from")


class InstallTest(InstalledCase):
    def test_cmake_install_into_a_prefix(self):
        prefix = os.path.join(self.scratch, "prefix")
        run(CMAKE, "--install", BUILD, "--prefix", prefix)
        self.check_tree(prefix)
        self.start_from_elsewhere(prefix)


class DebTest(InstalledCase):
    def test_deb_depends_on_sdl_and_runs_unpacked(self):
        out = os.path.join(self.scratch, "deb")
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out)
        debs = glob.glob(os.path.join(out, "*.deb"))
        self.assertEqual(len(debs), 1, debs)
        fields = {name: run("dpkg-deb", "-f", debs[0], name).strip() for name in ("Package", "Depends")}
        self.assertEqual(fields["Package"], "kelvra")
        depends = [d.strip().split()[0] for d in fields["Depends"].split(",")]
        for library in ("libsdl2-2.0-0", "libsdl2-image-2.0-0"):
            self.assertIn(library, depends, fields["Depends"])
        root = os.path.join(self.scratch, "root")
        run("dpkg", "-x", debs[0], root)
        self.check_tree(os.path.join(root, "usr"))
        self.start_from_elsewhere(os.path.join(root, "usr"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
