#!/usr/bin/python3
"""tools/debian-chroot.sh mirror: the Debian archive the chroots and piuparts install from is
the one this machine's apt names, in whichever kind of sources file it has, else Debian's own.

    /usr/bin/python3 chroot_mirror_test.py
"""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "debian-chroot.sh")

DEB822 = """Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
"""

# (case, {file under /etc/apt: its text}, the archive printed)
CASES = [
    ("deb822 sources only", {"sources.list.d/debian.sources": DEB822}, "http://mirror.example/debian"),
    # A fresh minimal install has nothing in sources.list.d.
    ("a one-line sources.list only", {"sources.list": "deb http://one.example/debian bookworm main\n"},
     "http://one.example/debian"),
    ("a one-line entry with options and a slash",
     {"sources.list.d/debian.list": "# kept\ndeb [signed-by=/k.gpg arch=amd64] http://opt.example/debian/ trixie main\n"},
     "http://opt.example/debian"),
    ("deb822 of another archive, then a one-line Debian",
     {"sources.list.d/other.sources": "Types: deb\nURIs: https://other.example/apt\nSuites: x\n",
      "sources.list": "deb http://one.example/debian bookworm main\n"},
     "http://one.example/debian"),
    ("no sources at all", {}, "http://deb.debian.org/debian"),
]


class MirrorTest(unittest.TestCase):
    def test_the_archive_is_read_from_either_kind_of_sources_file(self):
        for case, files, archive in CASES:
            with self.subTest(case), tempfile.TemporaryDirectory() as etc:
                os.makedirs(os.path.join(etc, "sources.list.d"))
                for name, text in files.items():
                    with open(os.path.join(etc, name), "w") as f:
                        f.write(text)
                run = subprocess.run([SCRIPT, "mirror"], env=dict(os.environ, KELVRA_APT_ETC=etc),
                                     capture_output=True, text=True, timeout=30)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (0, archive + "\n", ""))


if __name__ == "__main__":
    unittest.main()
