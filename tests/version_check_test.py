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
PLACES = ["CHANGELOG.md", "README.md", "platforms/debian/debian/changelog",
          "platforms/debian/org.kelvra.kelvra.metainfo.xml"]
# The tree's own version, and versions beside it that the places must not say.
VERSION = subprocess.run([os.path.join(ROOT, "tools", "version.sh")], check=True,
                         stdout=subprocess.PIPE, text=True).stdout.strip()
MAJOR, MINOR, PATCH = (int(part) for part in VERSION.split("."))
NEXT_PATCH = "%d.%d.%d" % (MAJOR, MINOR, PATCH + 1)
NEXT_MINOR = "%d.%d.0" % (MAJOR, MINOR + 1)
TWO_NUMBERS = "%d.%d" % (MAJOR, MINOR)
OLDER = "%d.9.9" % (MAJOR - 1)

# (what changes, the file, the text, what it becomes, the place the failure must name)
FAULTS = [
    ("the changelog's newest heading", "CHANGELOG.md", "## %s," % VERSION, "## %s," % NEXT_PATCH,
     "CHANGELOG.md's newest version heading says %s" % NEXT_PATCH),
    ("a newer heading above the others", "CHANGELOG.md", "## Not yet released",
     "## %s, 1 January 2027\n\n- More.\n\n## Not yet released" % NEXT_MINOR,
     "CHANGELOG.md's newest version heading says %s" % NEXT_MINOR),
    ("the AppStream release", "platforms/debian/org.kelvra.kelvra.metainfo.xml",
     'release version="%s"' % VERSION, 'release version="%s"' % NEXT_PATCH,
     "newest <release> says %s" % NEXT_PATCH),
    ("the Debian changelog", "platforms/debian/debian/changelog", "kelvra (%s-1)" % VERSION,
     "kelvra (%s-1)" % NEXT_MINOR, "platforms/debian/debian/changelog's top entry says %s" % NEXT_MINOR),
    ("one file name in the README", "README.md", "kelvra_%s-1_arm64.deb" % VERSION,
     "kelvra_%s-1_arm64.deb" % TWO_NUMBERS,
     "README.md's file name kelvra_%s-1_arm64.deb says %s," % (TWO_NUMBERS, TWO_NUMBERS)),
    ("the pictures' package in the README", "README.md", "kelvra-data_%s-1_all.deb" % VERSION,
     "kelvra-data_%s-1_all.deb" % OLDER, "README.md's file name kelvra-data_%s-1_all.deb says %s," % (OLDER, OLDER)),
    ("a tarball's name in the README", "README.md", "kelvra-%s-linux-arm64" % VERSION,
     "kelvra-%s-linux-arm64" % OLDER, "says %s" % OLDER),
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
                self.assertIn("project(VERSION) in CMakeLists.txt says %s" % VERSION, message)

    def test_a_section_not_yet_released_may_stand_above_the_newest_version(self):
        self.change("CHANGELOG.md", "## Not yet released", "## Not yet released\n\n- Even more.\n")
        self.assertEqual(check(self.folder).returncode, 0)

    def test_a_new_version_written_everywhere_passes(self):
        for place in PLACES:
            path = os.path.join(self.folder, place)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(VERSION, NEXT_MINOR))
        self.assertEqual(check(self.folder, NEXT_MINOR).returncode, 0)
        self.assertNotEqual(check(self.folder, VERSION).returncode, 0)

    def test_a_place_without_any_version_fails(self):
        self.change("platforms/debian/debian/changelog", "kelvra (%s-1)" % VERSION, "kelvra")
        result = check(self.folder)
        self.assertIn("says no version", " ".join(result.stderr.split()))


if __name__ == "__main__":
    unittest.main()
