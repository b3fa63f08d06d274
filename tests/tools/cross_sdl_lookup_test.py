#!/usr/bin/python3
"""A cross build folder configured again links the SDL of the prefixes it is given now, not the
one an earlier configure found: a new Debian version of SDL is built into a new folder, and the
old folder stays on disk. Stand-in prefixes hold only the two package files.

    /usr/bin/python3 cross_sdl_lookup_test.py
"""

import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CMAKE = os.environ.get("KELVRA_CMAKE", "cmake")

# A cross build whose packages are looked up only under the prefixes given, as the Windows
# toolchain file does it.
TOOLCHAIN = """set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"""

PACKAGE = """if(NOT TARGET {target})
  add_library({target} INTERFACE IMPORTED)
endif()
"""

# (case, the prefixes of each configure in turn, the prefix the last one must link)
CASES = [
    ("the same prefix again", ["old", "old"], "old"),
    ("a new prefix, the old one still there", ["old", "new"], "new"),
    ("back to the first prefix", ["old", "new", "old"], "old"),
]


class CrossSdlLookupTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="kelvra-lookup-")
        self.root = self.scratch.name
        for prefix in ("old", "new"):
            for package, target in (("SDL2", "SDL2::SDL2"), ("SDL2_image", "SDL2_image::SDL2_image")):
                folder = os.path.join(self.root, prefix, "lib", "cmake", package)
                os.makedirs(folder)
                with open(os.path.join(folder, package + "Config.cmake"), "w") as config:
                    config.write(PACKAGE.format(target=target))
        self.toolchain = os.path.join(self.root, "toolchain.cmake")
        with open(self.toolchain, "w") as toolchain:
            toolchain.write(TOOLCHAIN)

    def tearDown(self):
        self.scratch.cleanup()

    def configure(self, build, prefix):
        done = subprocess.run(
            [CMAKE, "-S", SOURCE, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + self.toolchain,
             "-DCMAKE_PREFIX_PATH=" + os.path.join(self.root, prefix), "-DKELVRA_BUILD_TESTS=OFF"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace")[-3000:])

    def cached(self, build, name):
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            found = re.search(r"^%s:PATH=(.*)$" % re.escape(name), cache.read(), re.MULTILINE)
        return found.group(1) if found else None

    def test_each_configure_links_the_prefix_given(self):
        for case, prefixes, linked in CASES:
            with self.subTest(case):
                build = os.path.join(self.root, "build-" + "-".join(prefixes))
                for prefix in prefixes:
                    self.configure(build, prefix)
                for package in ("SDL2", "SDL2_image"):
                    self.assertEqual(self.cached(build, package + "_DIR"),
                                     os.path.join(self.root, linked, "lib", "cmake", package))


if __name__ == "__main__":
    unittest.main()
