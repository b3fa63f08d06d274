#!/usr/bin/python3
"""cmake/version.cmake, the configure's check that every place names project(VERSION)'s version,
run on copies of the four places with one of them changed.

    /usr/bin/python3 version_check_test.py
"""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLACES = ["CHANGELOG.md", "README.md", "platforms/debian/changelog",
          "platforms/debian/org.kelvra.kelvra.metainfo.xml"]
VERSION = "1.0.0"

# (what changes, the file, the text, what it becomes, the place the failure must name)
FAULTS = [
    ("the changelog's newest heading", "CHANGELOG.md", "## 1.0.0,", "## 1.0.1,",
     "CHANGELOG.md's newest version heading says 1.0.1"),
    ("a newer heading above the others", "CHANGELOG.md", "## Not yet released",
     "## 1.1.0, 1 January 2027\n\n- More.\n\n## Not yet released",
     "CHANGELOG.md's newest version heading says 1.1.0"),
    ("the AppStream release", "platforms/debian/org.kelvra.kelvra.metainfo.xml", 'release version="1.0.0"',
     'release version="1.0.2"', "newest <release> says 1.0.2"),
    ("the Debian changelog", "platforms/debian/changelog", "kelvra (1.0.0)", "kelvra (1.1.0)",
     "platforms/debian/changelog's top entry says 1.1.0"),
    ("one file name in the README", "README.md", "kelvra_1.0.0_arm64.deb", "kelvra_1.0_arm64.deb",
     "README.md's file name kelvra_1.0_arm64.deb says 1.0,"),
    ("a tarball's name in the README", "README.md", "kelvra-1.0.0-linux-arm64", "kelvra-0.9.9-linux-arm64",
     "says 0.9.9"),
]


def check(folder, version=VERSION):
    return subprocess.run(["cmake", "-DKELVRA_SOURCE=" + folder, "-DKELVRA_VERSION=" + version,
                           "-P", os.path.join(ROOT, "cmake", "version.cmake")],
                          capture_output=True, text=True)


class OneVersionTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvra-version-")
        self.addCleanup(shutil.rmtree, self.folder)
        for place in PLACES:
            os.makedirs(os.path.dirname(os.path.join(self.folder, place)), exist_ok=True)
            shutil.copy(os.path.join(ROOT, place), os.path.join(self.folder, place))

    def change(self, place, old, new):
        path = os.path.join(self.folder, place)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text, "the fixture's text is gone from %s" % place)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def test_the_sources_name_one_version(self):
        result = check(self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_version_written_differently_in_one_place_fails_naming_both(self):
        for what, place, old, new, named in FAULTS:
            with self.subTest(what):
                self.setUp()
                self.change(place, old, new)
                result = check(self.folder)
                self.assertNotEqual(result.returncode, 0)
                message = " ".join(result.stderr.split())
                self.assertIn(named, message)
                self.assertIn("project(VERSION) in CMakeLists.txt says 1.0.0", message)

    def test_a_section_not_yet_released_may_stand_above_the_newest_version(self):
        self.change("CHANGELOG.md", "## Not yet released", "## Not yet released\n\n- Even more.\n")
        self.assertEqual(check(self.folder).returncode, 0)

    def test_a_new_version_written_everywhere_passes(self):
        for place in PLACES:
            path = os.path.join(self.folder, place)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace("1.0.0", "1.2.3"))
        self.assertEqual(check(self.folder, "1.2.3").returncode, 0)
        self.assertNotEqual(check(self.folder, "1.0.0").returncode, 0)

    def test_a_place_without_any_version_fails(self):
        self.change("platforms/debian/changelog", "kelvra (1.0.0)", "kelvra")
        result = check(self.folder)
        self.assertIn("says no version", " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
