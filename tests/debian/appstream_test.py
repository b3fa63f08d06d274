#!/usr/bin/python3
"""The desktop entry and the AppStream file are the same bytes whatever else the building
machine has: the tree is configured and its package files made twice, once as the machine is
and once with appstreamcli gone (in a mount namespace of its own, with an overlay on /usr/bin
that lacks it), and both files must be equal.
With a homepage given, the AppStream file names it; an address that is not one stops the
configure.

    KELVRA_SOURCE=. /usr/bin/python3 tests/debian/appstream_test.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.environ.get("KELVRA_SOURCE",
                                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")))
APP_ID = "org.kelvra.kelvra"
HIDDEN = "appstreamcli"


# In a mount namespace: /usr/bin with appstreamcli taken out of an overlay on it, the rest as
# it is.
HIDE = """scratch=$(mktemp -d) && mkdir "$scratch/upper" "$scratch/work" &&
    mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$scratch/upper,workdir=$scratch/work" /usr/bin &&
    rm /usr/bin/appstreamcli && ! [ -e /usr/bin/appstreamcli ] && exec "$@"
"""


def hidden(command):
    """COMMAND run where appstreamcli is not there, as on a machine without it: CMake looks for
    programs in /usr/bin whatever PATH says."""
    return ["unshare", "--mount", "sh", "-c", HIDE, "hide"] + command


def configure(build, without=False, *options):
    command = ["cmake", "-S", SOURCE, "-B", build, "-DKELVRA_BUILD_TESTS=OFF"] + list(options)
    done = subprocess.run(hidden(command) if without else command, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)
    return done.returncode, done.stdout.decode(errors="replace")


def package_files(build, without=False):
    """The translated desktop entry and AppStream file, as the build makes them."""
    command = ["cmake", "--build", build, "--target", "kelvra_package_files"]
    subprocess.run(hidden(command) if without else command, check=True, stdout=subprocess.DEVNULL, timeout=300)
    found = {}
    for name in (APP_ID + ".desktop", APP_ID + ".metainfo.xml"):
        matches = [os.path.join(where, name) for where, _, names in os.walk(build) for name_ in names
                   if name_ == name and "english" not in where]
        if len(matches) != 1:
            raise AssertionError("%s: %r" % (name, matches))
        with open(matches[0], "rb") as f:
            found[name] = f.read()
    return found


class AppStreamTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which(HIDDEN) or os.geteuid() != 0:
            raise unittest.SkipTest("needs appstreamcli, and root to hide it in a mount namespace")
        cls.scratch = tempfile.mkdtemp(prefix="kelvra-appstream-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def build(self, name, without):
        build = os.path.join(self.scratch, name)
        status, said = configure(build, without)
        self.assertEqual(status, 0, said)
        return package_files(build, without)

    def test_the_files_are_the_same_with_and_without_appstreamcli(self):
        with_tool = self.build("with", False)
        without_tool = self.build("without", True)
        self.assertEqual(with_tool, without_tool)
        # Both ways of naming the developer, for AppStream before and after 1.0.
        text = with_tool[APP_ID + ".metainfo.xml"].decode()
        self.assertIn("<developer_name", text)
        self.assertIn('<developer id="org.kelvra">', text)
        self.assertNotIn('<url type="homepage">', text)

    def test_a_homepage_is_named_and_what_is_not_an_address_stops_the_configure(self):
        for homepage, named in (("https://kelvra.example.org/games/", True),
                                ("javascript:alert(1)", False),
                                ('https://x.example/"><script>', False),
                                ("https://x.example/a b", False)):
            with self.subTest(homepage=homepage):
                build = os.path.join(self.scratch, "homepage")
                shutil.rmtree(build, ignore_errors=True)
                status, said = configure(build, False, "-DKELVRA_HOMEPAGE=" + homepage)
                if not named:
                    self.assertNotEqual(status, 0)
                    self.assertIn("KELVRA_HOMEPAGE must be an http or https address", said)
                    continue
                self.assertEqual(status, 0, said)
                text = package_files(build)[APP_ID + ".metainfo.xml"].decode()
                self.assertIn('<url type="homepage">%s</url>' % homepage, text)


if __name__ == "__main__":
    result = unittest.main(verbosity=2, exit=False).result
    if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)
